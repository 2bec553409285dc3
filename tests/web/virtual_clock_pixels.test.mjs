// On the virtual clock a scripted run in the browser shows exactly the frames of the same
// run headless in build/release: the canvas, read back at each snapshot, and the page's
// own snapshot PNG both equal the native snapshot, pixel for pixel.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  canvasPixels, decodeIndexedPng, firstDifference, openPanel, pageAndBrowser, pngToRgba, readTimerPanel,
  requireBrowser, runNative, snapshotBytes, waitForExit,
} from './support.mjs';

const chromium = await requireBrowser();
const web = pageAndBrowser(chromium);

const RUNS = [
  {
    program: 'zeltavin', args: ['-limit', '2'],
    input: 'wait:100 snap:start.png key:i wait:700 snap:counting.png wait:2000 snap:timeup.png key:q',
    snapshots: ['start.png', 'counting.png', 'timeup.png'],
  },
  {
    program: 'morvisk', args: [],
    input: 'wait:100 snap:start.png key:space wait:1200 snap:show.png wait:2000 snap:end.png key:x',
    snapshots: ['start.png', 'show.png', 'end.png'],
  },
];

for (const run of RUNS) {
  test(`${run.program}: the browser's frames are the native headless frames`, async () => {
    const native = runNative(run.program, run);
    assert.equal(native.status, 0, native.output);
    const { page, context, errors } = await openPanel(web.browser, web.server.url({
      program: run.program, args: run.args.join(' '), PC98_CLOCK: 'virtual', PC98_INPUT: run.input,
    }));
    try {
      assert.equal(await waitForExit(page), 0);
      for (const name of run.snapshots) {
        const expected = decodeIndexedPng(native.snapshots[name]);
        const canvas = await canvasPixels(page, name);
        assert.ok(canvas, `no canvas read at ${name}`);
        assert.equal(firstDifference(canvas, pngToRgba(expected)), null, `canvas at ${name}`);
        const own = decodeIndexedPng(await snapshotBytes(page, name));
        assert.deepEqual(own.palette, expected.palette, `palette of the page's ${name}`);
        assert.ok(Buffer.from(own.indices).equals(Buffer.from(expected.indices)), `indices of the page's ${name}`);
      }
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
    // The frames compared are the moments named: a panel that showed nothing would
    // match an empty native run too.
    if (run.program === 'zeltavin') {
      const at = (name) => readTimerPanel(pngToRgba(decodeIndexedPng(native.snapshots[name])), decodeIndexedPng(native.snapshots[name]).palette);
      assert.equal(at('start.png').time, '8:88.88');
      assert.equal(at('counting.png').counting, true);
      assert.equal(at('timeup.png').timeUp, true);
      assert.equal(at('timeup.png').time, '0:00.00');
    }
  });
}
