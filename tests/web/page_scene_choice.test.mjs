// A scene stays chosen: the page's Settings list the shipped panel and the scenes kept on
// this device, and the one chosen stays through Start, Start again, the address and the
// next visit; the studio shows the "Kept on this device" link whenever a scene of the
// name in its Name field is kept, and its trial run takes the page's last Settings.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { pageAndBrowser, requireBrowser, sourceDir } from './support.mjs';
import { openStudio } from './studio_support.mjs';

const chromium = await requireBrowser();
const web = pageAndBrowser(chromium);

const asset = (name) => [...readFileSync(join(sourceDir, 'assets', name))];

// Keeps the shipped timer's files as the scene `name` through the studio's own button.
async function keepTimerScene(page, name) {
  await page.evaluate(async ([mag, hsp]) => {
    await window.lampStudio.open(Uint8Array.from(mag), 'zeltavin.mag');
    await window.lampStudio.open(Uint8Array.from(hsp), 'zeltavin.hsp');
    window.lampStudio.program('zeltavin');
  }, [asset('zeltavin.mag'), asset('zeltavin.hsp')]);
  await page.locator('#base').fill(name);
  await page.locator('#base').dispatchEvent('change');
  await page.locator('#use-here').click();
  await page.locator('#use-link a').waitFor();
}

const running = (page) => page.waitForFunction(() => window.lampPanel && window.lampPanel.runs > 0, null, { timeout: 20000 });

test('index.html?scene=NAME, Settings, Start keeps NAME, and so do Start again and the next visit', async () => {
  const { page, context, errors } = await openStudio(web.browser, web.server);
  try {
    await keepTimerScene(page, 'talk');
    await keepTimerScene(page, 'other');
    const panel = await context.newPage();
    await panel.goto(web.server.url({ program: 'zeltavin', scene: 'talk' }));
    await running(panel);
    await panel.locator('#settings-open').click();
    const scenes = panel.locator('#settings-form select[name=scene]');
    await panel.waitForFunction(() => document.querySelectorAll('#settings-form select[name=scene] option').length === 3);
    assert.deepEqual(await scenes.locator('option').allTextContents(), [
      "the program's own (shipped)", 'other (zeltavin, kept on this device)', 'talk (zeltavin, kept on this device)',
    ]);
    assert.equal(await scenes.inputValue(), 'talk');
    await panel.locator('[data-limit="3:00"]').click();
    await panel.locator('#settings-form button[type=submit]').click();
    await panel.waitForURL(/args=/);
    const address = new URL(panel.url()).searchParams;
    assert.equal(address.get('scene'), 'talk');
    assert.equal(address.get('program'), 'zeltavin');
    assert.equal(address.get('args'), '-limit 180');
    await running(panel);
    assert.equal(await panel.evaluate(() => window.lampPanel.scene), 'talk');

    // The next visit, without an address of its own, runs the scene chosen last.
    await panel.goto(web.server.url({}));
    await running(panel);
    assert.deepEqual(await panel.evaluate(() => [window.lampPanel.scene, window.lampPanel.args, window.lampPanel.exitStatus]),
      ['talk', ['-limit', '180'], null]);

    // Choosing the shipped panel again drops the scene from the address.
    await panel.locator('#settings-open').click();
    await panel.waitForFunction(() => document.querySelectorAll('#settings-form select[name=scene] option').length === 3);
    await scenes.selectOption('');
    await panel.locator('#settings-form button[type=submit]').click();
    await panel.waitForURL((url) => url.searchParams.get('program') === 'zeltavin' && !url.searchParams.has('scene'));
    await running(panel);
    assert.equal(await panel.evaluate(() => window.lampPanel.scene), null);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a visit that only remembers a scene no longer kept runs the shipped panel and says so', async () => {
  const context = await web.browser.newContext();
  const page = await context.newPage();
  try {
    await page.goto(web.server.url({ program: 'zeltavin' }));
    await running(page);
    // What the Settings' Start leaves behind, for a scene since removed.
    await page.evaluate(() => localStorage.setItem('lamp-panel-settings', JSON.stringify({ program: 'zeltavin', args: [], scene: 'gone' })));
    await page.goto(web.server.url({}));
    await running(page);
    const state = await page.evaluate(() => [window.lampPanel.scene, window.lampPanel.exitStatus, window.lampPanel.warnings]);
    assert.equal(state[0], null);
    assert.equal(state[1], null);
    assert.deepEqual(state[2], ["the scene 'gone' chosen last is no longer kept on this device; the program's own panel runs"]);
    // Asked for by its address, the same scene is still refused.
    await page.goto(web.server.url({ scene: 'gone' }));
    await page.waitForFunction(() => window.lampPanel && window.lampPanel.exitStatus !== null, null, { timeout: 20000 });
    assert.notEqual(await page.evaluate(() => window.lampPanel.exitStatus), 0);
  } finally {
    await context.close();
  }
});

test('the studio shows the kept link whenever the named scene is kept, and its trial takes the last Settings', async () => {
  const { page, context, errors } = await openStudio(web.browser, web.server);
  try {
    await keepTimerScene(page, 'kept-one');
    await page.locator('#base').fill('never-kept');
    await page.locator('#base').dispatchEvent('change');
    await page.waitForFunction(() => document.getElementById('use-link').textContent === '');
    await page.locator('#base').fill('kept-one');
    await page.locator('#base').dispatchEvent('change');
    await page.locator('#use-link a').waitFor();
    assert.equal(await page.locator('#use-link').textContent(), 'Kept on this device: index.html?program=zeltavin&scene=kept-one');

    // The next visit shows it at once, the work's name being kept.
    await page.evaluate(() => window.lampStudio.keep());
    await page.reload();
    await page.waitForFunction(() => window.lampStudio && window.lampStudio.ready);
    assert.equal(await page.locator('#use-link').textContent(), 'Kept on this device: index.html?program=zeltavin&scene=kept-one');

    await page.evaluate(() => localStorage.setItem('lamp-panel-settings', JSON.stringify({ program: 'zeltavin', args: ['-limit', '90', '-chime'] })));
    await page.locator('#run').click();
    const frame = page.frameLocator('#trial-frame');
    await frame.locator('body').waitFor();
    const trial = page.frames().find((f) => f.url().includes('scene=studio-trial'));
    assert.ok(trial, 'the trial frame');
    assert.equal(new URL(trial.url()).searchParams.get('args'), '-limit 90 -chime');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
