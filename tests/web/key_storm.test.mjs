// A storm of keys during the sequence show: the page's main thread goes on answering and
// the show shows its states, as without the keys; the queued keys then end the program.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { openPanel, pageAndBrowser, requireBrowser, waitForExit } from './support.mjs';

const chromium = await requireBrowser();
const web = pageAndBrowser(chromium);

// Runs the show after a tap, with `keysPerBurst` keys sent every 5 ms while it runs, and
// returns the frames it showed and the longest the main thread was unresponsive.
async function show(keysPerBurst) {
  const { page, context, errors } = await openPanel(web.browser, web.server.url({ program: 'morvisk' }));
  try {
    await page.waitForFunction(() => window.lampPanel.text.includes('hit any key'), null, { timeout: 15000 });
    await page.waitForTimeout(300);
    await page.evaluate(async (burst) => {
      window.longestGap = 0;
      let last = performance.now();
      const watch = setInterval(() => {
        const now = performance.now();
        window.longestGap = Math.max(window.longestGap, now - last);
        last = now;
      }, 10);
      window.framesAtTap = await window.lampPanel.framesShown();
      document.getElementById('panel').dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
      const storm = setInterval(() => {
        for (let i = 0; i < burst; ++i) document.dispatchEvent(new KeyboardEvent('keydown', { key: 'a', bubbles: true }));
      }, 5);
      setTimeout(() => clearInterval(storm), 2500);
      window.stopWatch = () => clearInterval(watch);
    }, keysPerBurst);
    if (keysPerBurst === 0) {
      await page.waitForTimeout(4000);
      await page.keyboard.press('x');
    }
    assert.equal(await waitForExit(page, 20000), 0);
    await page.evaluate(async () => { window.framesAtEnd = await window.lampPanel.framesShown(); });
    const result = await page.evaluate(() => {
      window.stopWatch();
      return { frames: window.framesAtEnd - window.framesAtTap, longestGap: window.longestGap };
    });
    assert.deepEqual(errors, []);
    return result;
  } finally {
    await context.close();
  }
}

test('a key storm during the show neither freezes the page nor cuts the show short', async () => {
  const quiet = await show(0);
  const storm = await show(5);
  assert.ok(quiet.frames >= 20, `the show without keys showed only ${quiet.frames} frames`);
  assert.ok(storm.frames >= quiet.frames * 0.8, `under the storm the show showed ${storm.frames} frames, without it ${quiet.frames}`);
  assert.ok(storm.longestGap < 500, `the page did not answer for ${storm.longestGap.toFixed(0)} ms`);
});
