// What the studio's browser tests share: the studio opened in a fresh context, a picture
// for it drawn by the browser itself (shapes in two lamp colours and anti-aliased
// labels), the studio's exported files brought out of the page, and native lamptool.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import assert from 'node:assert/strict';

import { decodeIndexedPng, pageBytes, runNative, sourceDir } from './support.mjs';

export async function openStudio(browser, server, { context = null, viewport = { width: 1280, height: 800 } } = {}) {
  const ctx = context || (await browser.newContext({ viewport }));
  const page = await ctx.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(server.url({}, 'studio.html'));
  await page.waitForFunction(() => window.lampStudio && window.lampStudio.ready, null, { timeout: 20000 });
  return { page, context: ctx, errors };
}

// The timer's panel drawn plainly: five seven-segment digits in red, the seven indicators
// as green boxes, white anti-aliased labels under the boxes and a title. Segments of one
// digit are 2 pixels apart, so that each is a lamp of its own.
const SEGMENTS = {  // [x, y, width, height] from the digit's top left corner
  a: [12, 0, 46, 10], b: [60, 12, 10, 46], c: [60, 72, 10, 46], d: [12, 120, 46, 10],
  e: [0, 72, 10, 46], f: [0, 12, 10, 46], g: [12, 60, 46, 10],
};
const INDICATORS = ['INTERNAL', 'EXTERNAL', 'TIME UP', 'SPARE', 'STANDBY', 'COUNTING', 'LAST MINUTE'];
export const RED = [255, 0, 0];
export const GREEN = [0, 255, 0];

function timerRects() {
  const rects = new Map();
  for (let digit = 0; digit < 5; ++digit) {
    for (const [segment, [x, y, w, h]] of Object.entries(SEGMENTS)) {
      rects.set(`digit ${digit + 1} segment ${segment}`, { colour: RED, rect: [30 + 115 * digit + x, 40 + y, w, h] });
    }
  }
  INDICATORS.forEach((name, i) => rects.set(name, { colour: GREEN, rect: [20 + 88 * i, 230, 70, 40], label: name }));
  return rects;
}
export const TIMER_PICTURE = timerRects();

// The centre of a lamp of TIMER_PICTURE, by its catalogue name.
export function centreOf(name) {
  const { rect: [x, y, w, h] } = TIMER_PICTURE.get(name);
  return [x + Math.floor(w / 2), y + Math.floor(h / 2)];
}

// Draws `shapes` ([{colour, rect, label}]) on black in the page, with `title` as large
// text, as a PNG, and opens it in the studio.
export async function openDrawnPicture(page, shapes, title) {
  await page.evaluate(async ([items, text]) => {
    const canvas = new OffscreenCanvas(640, 400);
    const context = canvas.getContext('2d');
    context.fillStyle = '#000';
    context.fillRect(0, 0, 640, 400);
    for (const { colour, rect, label } of items) {
      context.fillStyle = `rgb(${colour.join(',')})`;
      context.fillRect(...rect);
      if (label) {
        context.fillStyle = '#fff';
        context.font = '11px sans-serif';
        context.textAlign = 'center';
        context.fillText(label, rect[0] + rect[2] / 2, rect[1] + rect[3] + 16);
      }
    }
    context.fillStyle = '#ddd';
    context.font = 'italic 30px serif';
    context.textAlign = 'center';
    context.fillText(text, 320, 360);
    const blob = await canvas.convertToBlob({ type: 'image/png' });
    await window.lampStudio.open(new Uint8Array(await blob.arrayBuffer()), 'drawn.png');
  }, [shapes, title]);
}

// The files of lampStudio.exportFiles(base), as Buffers.
export async function exportedFiles(page, base) {
  await page.evaluate(async (name) => { window.exportedForTest = await window.lampStudio.exportFiles(name); }, base);
  const files = {};
  for (const ext of ['mag', 'hsp', 'msk']) files[ext] = Buffer.from(await pageBytes(page, 'return window.exportedForTest[which];', ext));
  return files;
}

// Runs native lamptool COMMAND on BASE in a folder holding `files` (name -> bytes):
// its status, its output, and the files named in `collect` as they are afterwards.
export function lamptool(command, base, files, collect = []) {
  const binary = process.env.LAMPTOOL_PROGRAM || join(sourceDir, 'build', 'release', 'tools', 'lamptool', 'lamptool');
  const folder = mkdtempSync(join(tmpdir(), 'lamp-studio-test-'));
  try {
    for (const [name, bytes] of Object.entries(files)) writeFileSync(join(folder, name), bytes);
    let status = 0;
    let output;
    try {
      output = execFileSync(binary, [command, base], { cwd: folder, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
    } catch (error) {
      status = error.status;
      output = `${error.stdout}${error.stderr}`;
    }
    const collected = {};
    for (const name of collect) {
      try { collected[name] = readFileSync(join(folder, name)); } catch (e) { collected[name] = null; }
    }
    return { status, output, files: collected };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// The accepted lines of a hot-spot file ("number x y" and anything after), in order.
export function hotSpotLamps(bytes) {
  const lamps = [];
  for (const line of Buffer.from(bytes).toString('latin1').split('\n')) {
    const words = line.trim().split(/\s+/).slice(0, 3).map(Number);
    if (words.length === 3 && words.every(Number.isInteger)) lamps.push(words.join(' '));
  }
  return lamps;
}

// Where the panel's pixel (x, y) is on the screen: the middle of its place in the stage.
export const screenPoint = (page, [x, y]) => page.evaluate(([px, py]) => {
  const box = document.getElementById('stage').getBoundingClientRect();
  return [box.left + (px + 0.5) * (box.width / 640), box.top + (py + 0.5) * (box.height / 400)];
}, [x, y]);

// Runs the native headless timer on `scene` (name -> bytes) and the studio's own run of
// its work with the same `input` on the virtual clock, and asserts that each of
// `snapshots` is the same frame in both. The native snapshots, by name.
export async function sameRunInStudioAndNatively(page, scene, input, snapshots, args = ['-limit', '2']) {
  const native = runNative('zeltavin', { args, input, snapshots, files: scene });
  assert.equal(native.status, 0, native.output);
  await page.evaluate(([line, text]) => window.lampStudio.tryIt({ args: line, PC98_CLOCK: 'virtual', PC98_INPUT: text }), [args.join(' '), input]);
  const frame = page.frames().find((f) => f.url().includes('scene=studio-trial'));
  assert.ok(frame, 'the panel runs in the studio');
  await frame.waitForFunction(() => window.lampPanel && window.lampPanel.exitStatus !== null, null, { timeout: 30000 });
  assert.equal(await frame.evaluate(() => window.lampPanel.exitStatus), 0);
  for (const name of snapshots) {
    const expected = decodeIndexedPng(native.snapshots[name]);
    const own = decodeIndexedPng(await pageBytes(frame, 'return window.lampPanel.snapshots[which];', name));
    assert.deepEqual(own.palette, expected.palette, `palette of ${name}`);
    assert.ok(Buffer.from(own.indices).equals(Buffer.from(expected.indices)), `pixels of ${name}`);
  }
  return native.snapshots;
}
