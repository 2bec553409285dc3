// The timer's mode-change flicker reaches the screen on the real clock. A key start
// shows internal mode, external once more for 10 ms, then internal again (a key stop the
// other way round): 20 ms in all, shorter than two display frames. Every frame the page
// draws is recorded in the program's Worker (the indicator lamps it shows, and when); each
// of 20 starts and 20 stops must show the mode it leaves, then the new one, the old one
// again and the new one to stay, in frames of their own.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { lampLit, lampSeeds, openPanel, pageAndBrowser, requireBrowser, timerPanelWhen, waitForExit } from './support.mjs';

const chromium = await requireBrowser();
const web = pageAndBrowser(chromium, { timerPalette: true });

const ROUNDS = 20;
const HOLD_MS = 600;  // between one key and the next: the 350 ms pause after a start, and room

// Runs in the Worker: every frame drawn on the panel's canvas, with its time and the
// colours at the two mode lamps' seeds, taken from the frame's own pixels.
function recordFrames([internal, external]) {
  self.framesDrawn = [];
  const page = self.Module.lampPage;
  const show = page.show.bind(page);
  let inFrame = false;
  page.show = (canvas, pixels, ...rest) => {
    show(canvas, pixels, ...rest);
    if (canvas !== 0 || inFrame) return;
    inFrame = true;
    queueMicrotask(() => { inFrame = false; });
    const colour = ([x, y]) => Array.from(pixels.data.subarray(4 * (y * 640 + x), 4 * (y * 640 + x) + 3));
    self.framesDrawn.push({ at: performance.now(), internal: colour(internal), external: colour(external) });
  };
}

// 'I' or 'E' for each drawn frame, and the runs of equal modes in a stretch of frames.
function modeOf(frame, palette) {
  const internal = lampLit(frame.internal, palette, [0, 0]);
  const external = lampLit(frame.external, palette, [0, 0]);
  assert.notEqual(internal, external, 'one mode lamp is lit at a time');
  return internal ? 'I' : 'E';
}
const asPixel = (rgb) => Uint8Array.from([...rgb, 255]);
function runs(modes) {
  return modes.filter((mode, i) => i === 0 || mode !== modes[i - 1]).join('');
}

test('every start and stop shows its flicker in drawn frames', async () => {
  const { page, context, errors } = await openPanel(web.browser, web.server.url({ program: 'zeltavin', args: '-limit 500' }));
  try {
    await timerPanelWhen(page, web.palette, (p) => p.external);
    const worker = page.workers()[0];
    const seeds = lampSeeds('zeltavin');
    await worker.evaluate(recordFrames, [seeds.get(1), seeds.get(2)]);
    const pressedAt = [];
    for (let round = 0; round < ROUNDS; ++round) {
      for (const key of ['i', 'e']) {
        pressedAt.push(await worker.evaluate(() => performance.now()));
        await page.keyboard.press(key);
        await page.waitForTimeout(HOLD_MS);
      }
    }
    const frames = await worker.evaluate(() => self.framesDrawn);
    await page.keyboard.press('q');
    assert.equal(await waitForExit(page, 5000), 0);

    // The frames after each key, until the next: the mode it left, then new, old, new.
    const lost = [];
    pressedAt.forEach((at, i) => {
      const until = pressedAt[i + 1] ?? Infinity;
      const left = i % 2 === 0 ? 'E' : 'I';
      const entered = left === 'E' ? 'I' : 'E';
      const modes = [left, ...frames.filter((f) => f.at >= at && f.at < until).map((f) => modeOf({
        internal: asPixel(f.internal), external: asPixel(f.external),
      }, web.palette))];
      const shown = runs(modes);
      if (shown !== `${left}${entered}${left}${entered}`) lost.push(`${i % 2 === 0 ? 'start' : 'stop'} ${Math.floor(i / 2) + 1}: ${shown}`);
    });
    console.log(`# ${2 * ROUNDS - lost.length} of ${2 * ROUNDS} flickers drawn; ${frames.length} frames`);
    assert.deepEqual(lost, [], 'every flicker drawn');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
