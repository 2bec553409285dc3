// What the page takes from its address: the program, its command line and the settings
// that mean something in a browser; and what it says when one of them is wrong.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  canvasPixels, openPanel, pageAndBrowser, readTimerPanel, requireBrowser, waitForExit,
} from './support.mjs';

const chromium = await requireBrowser();
const web = pageAndBrowser(chromium, { timerPalette: true });

async function withPage(query, check) {
  const { page, context, errors } = await openPanel(web.browser, web.server.url(query));
  try {
    await check(page);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
}

const text = (page) => page.evaluate(() => window.lampPanel.text);

test('a setting that is not understood ends the program with status 2 and says why', async () => {
  await withPage({ program: 'zeltavin', PC98_CLOCK: 'sometimes' }, async (page) => {
    assert.equal(await waitForExit(page), 2);
    assert.match(await text(page), /PC98_CLOCK: unknown value 'sometimes'/);
    assert.match(await page.textContent('#status'), /zeltavin ended \(status 2\): PC98_CLOCK: unknown value 'sometimes'/);
  });
});

test('an unknown program is refused by name', async () => {
  await withPage({ program: 'nonesuch' }, async (page) => {
    assert.equal(await waitForExit(page), 2);
    assert.match(await page.textContent('#status'), /unknown program 'nonesuch'/);
  });
});

test('-note on battery counts by itself, and -off asks for the power-off once at time-up', async () => {
  await withPage({ program: 'zeltavin', args: '-note -off -limit 1', PC98_POWER: 'battery' }, async (page) => {
    await page.waitForFunction(() => window.lampPanel.text.includes('power-off requested'), null, { timeout: 10000 });
    // The frame that shows it comes at the next animation frame.
    let panel;
    for (const until = Date.now() + 2000; Date.now() < until;) {
      panel = readTimerPanel(await canvasPixels(page), web.palette);
      if (panel.timeUp) break;
    }
    assert.equal(panel.timeUp, true);
    assert.equal(panel.time, '0:00.00');
    assert.equal((await text(page)).split('power-off requested').length, 2, 'requested once');
    assert.equal(await page.evaluate(() => window.lampPanel.exitStatus), null, 'the page keeps running');
  });
});
