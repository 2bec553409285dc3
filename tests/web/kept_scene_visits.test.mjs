// A timer scene kept through the studio ("Use on this device") brings its own mask file:
// every visit of index.html?scene=NAME reads it, none grows the lamps, and the file kept
// in the working folder stays the studio's. After a clean end what the program printed
// is folded away under "Start again"; after a failure it shows.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import {
  decodeIndexedPng, openPanel, pageAndBrowser, pageBytes, requireBrowser, runNative, snapshotBytes, sourceDir,
  waitForExit,
} from './support.mjs';
import { exportedFiles, openStudio } from './studio_support.mjs';

const chromium = await requireBrowser();
const web = pageAndBrowser(chromium);

// What the scene loader prints when it has to grow the lamps (Shift_JIS decoded).
const GROWING = [/cannot open as read/, /mask ファイルが無いので生成します/];
const INPUT = 'wait:100 snap:start.png key:q';

function assertNoGrowing(text, visit) {
  for (const message of GROWING) assert.doesNotMatch(text, message, `${visit} grew the lamps:\n${text}`);
}

// The working folder's mask file as the page keeps it in IndexedDB.
const keptMask = (page) => pageBytes(page, `return lampStorage.load('/panel').then(({ files }) => {
  const file = files && files.get('zeltavin.msk');
  return file ? file.contents : null;
});`);

test('a kept timer scene reads its own mask file on every visit', async () => {
  const { page: studio, context, errors } = await openStudio(web.browser, web.server);
  try {
    // The shipped timer without its last-minute lamp: a scene that is not the shipped one.
    const hsp = readFileSync(join(sourceDir, 'assets', 'zeltavin.hsp'), 'latin1').split('\n').filter((line) => !/^9\s/.test(line)).join('\n');
    await studio.evaluate(async ([mag, text]) => {
      await window.lampStudio.open(Uint8Array.from(mag), 'zeltavin.mag');
      await window.lampStudio.open(new TextEncoder().encode(text), 'zeltavin.hsp');
      window.lampStudio.program('zeltavin');
      return window.lampStudio.useOnThisDevice('desk');
    }, [[...readFileSync(join(sourceDir, 'assets', 'zeltavin.mag'))], hsp]);
    const files = await exportedFiles(studio, 'desk');
    const native = runNative('zeltavin', {
      input: INPUT, snapshots: ['start.png'],
      files: { 'zeltavin.mag': files.mag, 'zeltavin.hsp': files.hsp, 'zeltavin.msk': files.msk },
    });

    for (const visit of ['the first visit', 'the second visit']) {
      const { page, errors: pageErrors } = await openPanel(web.browser, web.server.url({ scene: 'desk', PC98_CLOCK: 'virtual', PC98_INPUT: INPUT }), { context });
      assert.equal(await waitForExit(page), 0, visit);
      await page.waitForFunction(() => window.lampPanel.saved);
      assertNoGrowing(await page.evaluate(() => window.lampPanel.text), visit);
      const own = decodeIndexedPng(await snapshotBytes(page, 'start.png'));
      assert.ok(Buffer.from(own.indices).equals(Buffer.from(decodeIndexedPng(native.snapshots['start.png']).indices)), `pixels of ${visit}`);
      assert.ok(Buffer.from(await keptMask(page)).equals(files.msk), `${visit} keeps the studio's mask file`);
      assert.deepEqual(pageErrors, []);
      await page.close();
    }
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// How the end looks: the program's words folded after a clean end, shown after a failure.
const ENDS = [
  { how: 'q on a first visit, which grows the lamps', input: 'wait:100 key:q', status: 0, open: false, printed: GROWING[1] },
  { how: 'a script that runs out', input: 'wait:100', status: 124, open: true, printed: /input script exhausted/ },
];

for (const { how, input, status, open, printed } of ENDS) {
  test(`after ${how} the page shows "Start again" with the printed words ${open ? 'open' : 'folded'}`, async () => {
    const { page, context, errors } = await openPanel(web.browser, web.server.url({ program: 'zeltavin', PC98_CLOCK: 'virtual', PC98_INPUT: input }));
    try {
      assert.equal(await waitForExit(page), status);
      assert.equal(await page.isVisible('#start-again'), true);
      assert.equal(await page.isVisible('#printed-box summary'), true);
      assert.equal(await page.textContent('#printed-box summary'), 'What zeltavin printed');
      assert.equal(await page.isVisible('#printed'), open);
      assert.match(await page.textContent('#printed'), printed);
      await page.click('#printed-box summary');
      assert.equal(await page.isVisible('#printed'), !open, 'a click unfolds or folds it');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
}
