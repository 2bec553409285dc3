// An input script that runs out ends the run in the page as in a native headless run:
// 5 s after its last event (on the program's clock), "input script exhausted" and status
// 124, for the timer that polls its keys as for the sequence that waits for one, on
// either clock. Without a script nobody is timed out: the page waits for its person.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { openPanel, pageAndBrowser, requireBrowser, runNative, waitForExit } from './support.mjs';

const chromium = await requireBrowser();
const web = pageAndBrowser(chromium);

const INPUT = 'wait:100';
const RUNS = [
  { program: 'zeltavin', clock: 'virtual' },
  { program: 'morvisk', clock: 'virtual' },
  { program: 'zeltavin', clock: 'real' },
  { program: 'morvisk', clock: 'real' },
];

for (const { program, clock } of RUNS) {
  test(`${program} on the ${clock} clock ends a spent script with 124, as headless`, async () => {
    assert.equal(runNative(program, { input: INPUT, clock }).status, 124, 'the native headless run');
    const { page, context, errors } = await openPanel(web.browser, web.server.url({ program, PC98_CLOCK: clock, PC98_INPUT: INPUT }));
    try {
      await page.waitForFunction(() => document.body.dataset.state === 'running');
      const started = Date.now();
      assert.equal(await waitForExit(page, 20000), 124);
      if (clock === 'real') assert.ok(Date.now() - started >= 4500, `ended after ${Date.now() - started} ms, before the 5 s`);
      assert.equal(await page.textContent('#status'), `${program} ended (status 124): input script exhausted`);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
}

test('without a script the page keeps waiting for its person', async () => {
  const { page, context, errors } = await openPanel(web.browser, web.server.url({ program: 'zeltavin' }));
  try {
    await page.waitForFunction(() => document.body.dataset.state === 'running');
    await page.waitForTimeout(6000);
    assert.equal(await page.evaluate(() => window.lampPanel.exitStatus), null);
    await page.keyboard.press('q');
    assert.equal(await waitForExit(page, 5000), 0);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
