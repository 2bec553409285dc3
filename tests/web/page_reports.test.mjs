// What the page reports of a run: every way the program ends reaches lampPanel.exitStatus
// and the status line, and a snapshot is kept under its name whatever the name is.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { decodeIndexedPng, openPanel, pageAndBrowser, requireBrowser, snapshotBytes, waitForExit } from './support.mjs';

const chromium = await requireBrowser();
const web = pageAndBrowser(chromium);

async function withPage(query, check) {
  const { page, context, errors } = await openPanel(web.browser, web.server.url(query));
  try {
    await check(page);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
}

const EXITS = [
  // exit() while the program is resumed from a wait, where the runtime counts as alive
  { how: 'exit() inside a wait', program: 'morvisk', input: 'wait:100', status: 124, line: /morvisk ended \(status 124\): input script exhausted/ },
  { how: 'main returning', program: 'zeltavin', input: 'wait:100 key:q', status: 0, line: /zeltavin ended \(status 0\)$/ },
];

for (const { how, program, input, status, line } of EXITS) {
  test(`an end by ${how} reaches the page`, async () => {
    await withPage({ program, PC98_CLOCK: 'virtual', PC98_INPUT: input }, async (page) => {
      assert.equal(await waitForExit(page, 15000), status);
      assert.match(await page.textContent('#status'), line);
    });
  });
}

test('a snapshot named like an object property is only a key', async () => {
  await withPage({ program: 'zeltavin', PC98_CLOCK: 'virtual', PC98_INPUT: 'wait:100 snap:__proto__ snap:constructor key:q' }, async (page) => {
    assert.equal(await waitForExit(page, 15000), 0);
    assert.deepEqual(await page.evaluate(() => Object.keys(window.lampPanel.snapshots).sort()), ['__proto__', 'constructor']);
    for (const name of ['__proto__', 'constructor']) assert.equal(decodeIndexedPng(await snapshotBytes(page, name)).width, 640);
  });
});
