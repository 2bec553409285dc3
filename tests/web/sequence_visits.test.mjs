// The sequence panel in a real browser on the real clock: a tap on the panel runs the
// show to its end, an arrow key ends it, and the mask file made on the first visit is
// read on the second (kept in IndexedDB) instead of growing the lamps again.
import assert from 'node:assert/strict';
import { before, test } from 'node:test';

import {
  canvasPixels, decodeIndexedPng, firstDifference, openPanel, pageAndBrowser, pngToRgba, requireBrowser,
  runNative, waitForExit,
} from './support.mjs';

const chromium = await requireBrowser();
// Shift_JIS "mask ファイルが無いので生成します", as the page decodes it.
const GENERATING = 'mask ファイルが無いので生成します';
const web = pageAndBrowser(chromium);
let native;
before(() => {
  native = runNative('morvisk', {
    input: 'wait:100 snap:start.png key:space wait:3000 snap:end.png key:x', snapshots: ['start.png', 'end.png'],
  });
});

async function canvasBecomes(page, expected, timeout) {
  const until = Date.now() + timeout;
  let difference;
  do {
    difference = firstDifference(await canvasPixels(page), expected);
    if (difference === null) return;
    await page.waitForTimeout(100);
  } while (Date.now() < until);
  assert.fail(`the canvas never showed the expected frame: ${difference}`);
}

test('a tap runs the show, and the second visit is a warm start', async () => {
  const start = pngToRgba(decodeIndexedPng(native.snapshots['start.png']));
  const end = pngToRgba(decodeIndexedPng(native.snapshots['end.png']));
  assert.notEqual(firstDifference(start, end), null, 'the show changes the panel');
  const context = await web.browser.newContext();
  try {
    const first = await openPanel(web.browser, web.server.url({ program: 'morvisk' }), { context });
    await first.page.waitForFunction(() => window.lampPanel.text.includes('hit any key'));
    const firstText = await first.page.evaluate(() => window.lampPanel.text);
    assert.ok(firstText.includes(GENERATING), 'the first visit grows the lamps');
    assert.ok(!firstText.includes('cannot be written'), firstText);
    await canvasBecomes(first.page, start, 2000);

    await first.page.click('#panel');
    await canvasBecomes(first.page, end, 6000);
    await first.page.keyboard.press('ArrowDown');  // a key without a character is a key too
    assert.equal(await waitForExit(first.page, 5000), 0);
    await first.page.waitForFunction(() => window.lampPanel.saved);
    await first.page.close();

    const second = await openPanel(web.browser, web.server.url({ program: 'morvisk' }), { context });
    await second.page.waitForFunction(() => window.lampPanel.text.includes('hit any key'));
    const text = await second.page.evaluate(() => window.lampPanel.text);
    assert.ok(!text.includes(GENERATING), `the second visit grew the lamps again:\n${text}`);
    assert.ok(!text.includes('cannot'), text);
    await canvasBecomes(second.page, start, 2000);
    assert.deepEqual([...first.errors, ...second.errors], []);
  } finally {
    await context.close();
  }
});
