// Light on the battery: an idle timer sleeps until something happens instead of looking
// again every 20 ms, and what it sleeps through wakes it: a key, or the tablet's power
// source changing (with -note the count starts when the plug is pulled).
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { openPanel, pageAndBrowser, requireBrowser, timerPanelWhen } from './support.mjs';

const chromium = await requireBrowser();
const web = pageAndBrowser(chromium, { timerPalette: true });

const panelWhen = (page, wanted, timeout) => timerPanelWhen(page, web.palette, wanted, timeout);

// How often the program's Worker was woken from its sleeps over `ms`.
async function wakeUps(page, ms) {
  const worker = page.workers()[0];
  await worker.evaluate(() => {
    self.sleepsCounted = 0;
    const { lampPage } = self.Module;
    const sleep = lampPage.sleep;
    lampPage.sleep = function (...args) { self.sleepsCounted += 1; return sleep.apply(this, args); };
  });
  await page.waitForTimeout(ms);
  return worker.evaluate(() => self.sleepsCounted);
}

// A battery the test plugs and unplugs.
function fakeBattery() {
  const battery = new EventTarget();
  battery.charging = true;
  navigator.getBattery = () => Promise.resolve(battery);
  window.setCharging = (charging) => {
    battery.charging = charging;
    battery.dispatchEvent(new Event('chargingchange'));
  };
}

test('an idle timer sleeps until a key, and the key still works at once', async () => {
  const { page, context, errors } = await openPanel(web.browser, web.server.url({ program: 'zeltavin' }));
  try {
    await panelWhen(page, (p) => p.external, 10000);
    await page.waitForTimeout(500);
    const idle = await wakeUps(page, 2000);
    assert.ok(idle <= 2, `the idle program woke ${idle} times in 2 s`);
    await page.keyboard.press('i');
    await panelWhen(page, (p) => p.counting, 1000);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('with -note the count starts when the plug is pulled and stops when it is back', async () => {
  const context = await web.browser.newContext();
  await context.addInitScript(fakeBattery);
  try {
    const { page, errors } = await openPanel(web.browser, web.server.url({ program: 'zeltavin', args: '-note -limit 90' }), { context });
    await panelWhen(page, (p) => p.external, 10000);
    await page.waitForTimeout(500);
    await page.evaluate(() => window.setCharging(false));
    await panelWhen(page, (p) => p.counting && p.internal, 1000);
    await page.evaluate(() => window.setCharging(true));
    await panelWhen(page, (p) => p.external && !p.counting, 1000);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
