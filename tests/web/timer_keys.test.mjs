// The timer panel in a real browser on the real clock, driven by the keyboard and by the
// page's buttons: it starts at 8:88.88 in external mode, 'i' counts down, 'e' stops in
// external mode, 'q' ends it.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  canvasPixels, hundredths, openPanel, pageAndBrowser, readTimerPanel, requireBrowser, waitForExit,
} from './support.mjs';

const chromium = await requireBrowser();
const web = pageAndBrowser(chromium, { timerPalette: true });

async function panelNow(page) {
  return readTimerPanel(await canvasPixels(page), web.palette);
}

async function panelWhen(page, wanted, timeout = 10000) {
  const until = Date.now() + timeout;
  let seen;
  while (Date.now() < until) {
    try {
      seen = await panelNow(page);
    } catch (error) {
      seen = error.message;  // not the panel yet: the empty page shown while it loads
    }
    if (typeof seen === 'object' && wanted(seen)) return seen;
    await page.waitForTimeout(50);
  }
  assert.fail(`the panel never showed what was wanted; last seen ${JSON.stringify(seen)}`);
}

test('the keys start, stop and end the count as in the window', async () => {
  const { page, context, errors } = await openPanel(web.browser, web.server.url({ program: 'zeltavin', args: '-limit 90' }));
  try {
    const start = await panelWhen(page, (p) => p.external);
    assert.deepEqual(start, {
      time: '8:88.88', internal: false, external: true, timeUp: false, standby: true, counting: false, lastMinute: false,
    });

    await page.keyboard.press('i');
    const counting = await panelWhen(page, (p) => p.counting && hundredths(p.time) < 8950);
    assert.equal(counting.internal, true);
    assert.equal(counting.external, false);
    await page.waitForTimeout(500);
    const later = await panelNow(page);
    assert.ok(hundredths(later.time) < hundredths(counting.time), `${later.time} after ${counting.time}`);

    await page.keyboard.press('e');
    const stopped = await panelWhen(page, (p) => p.external && !p.counting);
    assert.equal(stopped.internal, false);
    await page.waitForTimeout(300);
    assert.equal((await panelNow(page)).time, stopped.time, 'the count stands still in external mode');

    await page.keyboard.press('q');
    assert.equal(await waitForExit(page, 5000), 0);
    assert.match(await page.textContent('#status'), /zeltavin ended \(status 0\)/);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('on a device without a keyboard the Start, Stop and Quit buttons are the keys', async () => {
  const { page, context, errors } = await openPanel(web.browser, web.server.url({ program: 'zeltavin' }));
  try {
    await panelWhen(page, (p) => p.external);
    await page.click('#keys button[data-key="i"]');
    await panelWhen(page, (p) => p.counting && p.internal);
    await page.click('#keys button[data-key="e"]');
    await panelWhen(page, (p) => p.external && !p.counting);
    // Quit is guarded: the first press only asks for a second one.
    await page.click('#keys button[data-key="q"]');
    await page.click('#keys button[data-key="q"]');
    assert.equal(await waitForExit(page, 5000), 0);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
