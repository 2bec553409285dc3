// A character outside ASCII typed into the page is one key 0 for the program, whatever
// its Shift_JIS bytes would be: a full-width 'Ｒ' (82 71, and 71 is 'q') does not quit the
// timer, and 'あ' is the one key that starts the sequence's show, not also the key that
// ends it afterwards. Keys go in as the browser's own key events (as a keyboard with
// such a layout sends them); what the page hands the program is read off its messages.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { openPanel, pageAndBrowser, requireBrowser, timerPanelWhen, waitForExit } from './support.mjs';

const chromium = await requireBrowser();
const web = pageAndBrowser(chromium, { timerPalette: true });

// Characters and the codes the program is given for each.
const KEYS = [
  { key: 'Ｒ', codes: [0] },   // full-width: Shift_JIS 82 71
  { key: 'あ', codes: [0] },   // hiragana: 82 A0
  { key: 'ｱ', codes: [0] },    // half-width katakana: one byte, B1
  { key: 'é', codes: [0] },
  { key: 'ß', codes: [0] },
  { key: '€', codes: [0] },
  { key: '😀', codes: [0] },   // outside the first plane: two UTF-16 units, one key
  { key: 'x', codes: [120] },  // ASCII as itself: the same path reaches the program
];

// The codes of every keys message the page sends to the program's Worker.
function recordKeys() {
  window.keysSent = [];
  const post = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function (message, ...rest) {
    if (message && message.type === 'keys') window.keysSent.push([...message.codes]);
    return post.call(this, message, ...rest);
  };
}

async function openRecorded(query) {
  const context = await web.browser.newContext();
  await context.addInitScript(recordKeys);
  const opened = await openPanel(web.browser, web.server.url(query), { context });
  const cdp = await context.newCDPSession(opened.page);
  const type = async (key) => {
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', key, text: key, unmodifiedText: key });
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key });
  };
  return { ...opened, type };
}

test('each character outside ASCII is one key 0, and the timer takes none as a command', async () => {
  const { page, context, errors, type } = await openRecorded({ program: 'zeltavin' });
  try {
    await timerPanelWhen(page, web.palette, (p) => p.external);
    for (const { key, codes } of KEYS) {
      const before = await page.evaluate(() => window.keysSent.length);
      await type(key);
      assert.deepEqual(await page.evaluate((from) => window.keysSent.slice(from), before), [codes], key);
    }
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => window.lampPanel.exitStatus), null, 'no key quit the timer');
    const panel = await timerPanelWhen(page, web.palette, () => true);
    assert.deepEqual([panel.external, panel.counting], [true, false], 'nor started it');
    await type('q');
    assert.equal(await waitForExit(page, 5000), 0);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("'あ' starts the sequence's show and leaves its end to the next key", async () => {
  const { page, context, errors, type } = await openRecorded({ program: 'morvisk' });
  try {
    await page.waitForFunction(() => window.lampPanel.text.includes('hit any key'));
    await type('あ');
    await page.waitForTimeout(6000);  // the show takes about 3 s
    assert.equal(await page.evaluate(() => window.lampPanel.exitStatus), null, 'one key: the show ran, the program waits');
    await type('é');
    assert.equal(await waitForExit(page, 5000), 0);
    assert.deepEqual(await page.evaluate(() => window.keysSent), [[0], [0]]);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
