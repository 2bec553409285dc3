// Figures of the panel studio, measured in the browser figures' run:
//   - the studio's download, raw and gzip-compressed (its page, its scripts and libraries,
//     and the engine's JS, wasm and packed scenes);
//   - the time from a click on the picture to the outlined region: the press handler puts
//     the seed, the engine grows the lamps the change touches and checks them, and the
//     outlines and seeds are drawn; measured to the handler's end and to the next
//     animation frame, for a small lamp (a segment of the shipped timer) and for the
//     largest region of the shipped scenes, in turns;
//   - one more seed on crowded works (20,000 seeds; some 14,000 areas of lamp colour in
//     no lamp).
// The crowded works can be measured alone, for this build and another build's page
// (LAMPPANEL_WEB_BEFORE=FOLDER) in turns, ROUNDS times (3 unless told):
//   node bench/web/studio_figures.mjs [--rounds=ROUNDS]
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { gzipSync } from 'node:zlib';

import { launchBrowser, pageDir, requireBrowser, servePage, sourceDir } from '../../tests/web/support.mjs';

const STUDIO_FILES = ['studio.html', 'studio.css', 'studio.js', 'studio_picture.js', 'studio_engine_api.js',
  'studio_files.js', 'studio_archive_worker.js', 'storage.js', 'image-q.mjs', 'fflate.mjs', 'studio_engine.js', 'studio_engine.wasm',
  'studio_engine.data'];

export function studioSizes(report) {
  const kib = (n) => `${(n / 1024).toFixed(0)} KiB`;
  let raw = 0, gzip = 0;
  const parts = [];
  for (const name of STUDIO_FILES) {
    const bytes = readFileSync(join(pageDir, name));
    const packed = gzipSync(bytes, { level: 9 }).length;
    raw += bytes.length;
    gzip += packed;
    if (/engine|image-q|fflate/.test(name)) parts.push(`${name} ${kib(packed)}`);
  }
  report('studio: page, scripts, libraries and engine, raw / gzip', `${kib(raw)} / ${kib(gzip)}`, `gzip: ${parts.join(', ')}`);
}

// One timed click: the lamp's seed is taken away, the lamp chosen in the list, and the
// picture pressed where the seed was.
const CLICK = async ({ number, x, y }) => {
  window.lampStudio.unseed(number, x, y);
  document.querySelector(`#lamp-list button[data-number="${number}"]`).click();
  const box = document.getElementById('stage').getBoundingClientRect();
  const event = new PointerEvent('pointerdown', {
    bubbles: true, cancelable: true, pointerId: 1, isPrimary: true,
    clientX: box.left + (x + 0.5) * (box.width / 640), clientY: box.top + (y + 0.5) * (box.height / 400),
  });
  const start = performance.now();
  document.getElementById('stage').dispatchEvent(event);
  const handled = performance.now();
  await new Promise((resolve) => requestAnimationFrame(resolve));
  const shown = performance.now();
  document.getElementById('stage').dispatchEvent(new PointerEvent('pointerup', { bubbles: true, pointerId: 1 }));
  if (!window.lampStudio.seeds().some((s) => s.number === number && s.x === x && s.y === y)) throw new Error('the click put no seed');
  return [handled - start, shown - start];
};

export async function clickToOutline(browser, server, report, { rounds }) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  try {
    const page = await context.newPage();
    await page.goto(server.url({}, 'studio.html'));
    await page.waitForFunction(() => window.lampStudio && window.lampStudio.ready);
    // The largest region of the shipped scenes, by tiles, from the studio's own lamps.
    let largest = null;
    for (const scene of ['zeltavin', 'morvisk']) {
      await page.click(`[data-shipped="${scene}"]`);
      const regions = await page.evaluate(() => window.lampStudio.regions());
      regions.forEach((region, i) => {
        if (!largest || region.tiles > largest.tiles) largest = { scene, ...region, i };
      });
    }
    const cases = [
      { what: 'a small lamp (timer segment 401)', scene: 'zeltavin', pick: (seeds) => seeds.find((s) => s.number === 401) },
      { what: `the largest region of the shipped scenes (${largest.scene} lamp ${largest.number}, ${largest.tiles} tiles)`,
        scene: largest.scene, pick: (seeds) => seeds[largest.i] },
    ];
    const times = cases.map(() => ({ handled: [], shown: [] }));
    for (let round = 0; round < rounds; ++round) {
      for (const [k, c] of cases.entries()) {  // in turns, so that both see the same machine
        await page.click(`[data-shipped="${c.scene}"]`);
        const seed = c.pick(await page.evaluate(() => window.lampStudio.seeds()));
        const [handled, shown] = await page.evaluate(CLICK, seed);
        times[k].handled.push(handled);
        times[k].shown.push(shown);
      }
    }
    const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
    for (const [k, c] of cases.entries()) {
      report(`studio: click to outlined region, ${c.what}`, `${median(times[k].handled).toFixed(1)} ms`,
        `median of ${rounds}; ${median(times[k].shown).toFixed(1)} ms to the next animation frame`);
    }
  } finally {
    await context.close();
  }
}

// One more seed on a work of 20,000 seeds (a hot-spot file of 20,000 lines over the
// shipped timer's picture, most of them off the lamps): the time of the seed's change to
// the handler's end and to the next animation frame, and how many buttons the page holds
// then (its lists are bounded to what a person reads).
export async function crowdedSeeds(browser, server, report, { rounds, build = '' }) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  try {
    const page = await context.newPage();
    await page.goto(server.url({}, 'studio.html'));
    await page.waitForFunction(() => window.lampStudio && window.lampStudio.ready);
    let lines = '';
    for (let i = 0; i < 20000; ++i) lines += `${1000 + (i % 500)} ${(i * 7) % 640} ${(i * 13) % 400}\n`;
    const mag = [...readFileSync(join(sourceDir, 'assets', 'zeltavin.mag'))];
    const figures = await page.evaluate(async ([m, h, n]) => {
      await window.lampStudio.open(Uint8Array.from(m), 'zeltavin.mag');
      await window.lampStudio.open(new TextEncoder().encode(h), 'zeltavin.hsp');
      const handled = [], shown = [];
      for (let k = 0; k < n; ++k) {
        const start = performance.now();
        window.lampStudio.seed(5, 100 + k, 240);
        handled.push(performance.now() - start);
        await new Promise((resolve) => requestAnimationFrame(resolve));
        shown.push(performance.now() - start);
      }
      return { handled, shown, buttons: document.querySelectorAll('button').length };
    }, [mag, lines, rounds]);
    const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
    report(`studio${build}: one more seed on 20,000`, `${median(figures.handled).toFixed(0)} ms`,
      `median of ${rounds}; ${median(figures.shown).toFixed(0)} ms to the next animation frame; ${figures.buttons} buttons on the page`);
  } finally {
    await context.close();
  }
}

// One more seed on a picture of some 14,000 areas of lamp colour in no lamp: six red
// fields a pixel apart, each within the tile limit, pierced by a grid of black rings
// around one red pixel; a seed in each field. Timed: one more seed in a field (its lamp's region, so no
// area changes), then one in a hole after another (each hole becomes a lamp).
export async function crowdedHoles(browser, server, report, { rounds, build = '' }) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  try {
    const page = await context.newPage();
    await page.goto(server.url({}, 'studio.html'));
    await page.waitForFunction(() => window.lampStudio && window.lampStudio.ready);
    const figures = await page.evaluate(async (n) => {
      const canvas = new OffscreenCanvas(640, 400);
      const context2d = canvas.getContext('2d');
      context2d.fillStyle = '#000';
      context2d.fillRect(0, 0, 640, 400);
      const fields = [];
      for (let row = 0; row < 2; ++row) for (let column = 0; column < 3; ++column) fields.push([8 + 208 * column, 8 + 192 * row]);
      for (const [left, top] of fields) {
        context2d.fillStyle = '#f00';
        context2d.fillRect(left, top, 207, 191);  // a dark pixel between fields: six lamps, not one over the limit
        for (let y = top + 1; y + 3 < top + 191; y += 4) {
          for (let x = left + 1; x + 3 < left + 207; x += 4) {
            context2d.fillStyle = '#000';
            context2d.fillRect(x, y, 3, 3);
            context2d.fillStyle = '#f00';
            context2d.fillRect(x + 1, y + 1, 1, 1);
          }
        }
      }
      const blob = await canvas.convertToBlob({ type: 'image/png' });
      await window.lampStudio.open(new Uint8Array(await blob.arrayBuffer()), 'holes.png');
      window.lampStudio.lampColourAt(8, 8);
      window.lampStudio.program('morvisk');
      // A picture opened from PNG gets its specks seeded; its MAG file, opened as it is,
      // keeps every hole.
      window.lampStudio.seed(1, 8, 8);
      const { mag } = await window.lampStudio.exportFiles();
      await window.lampStudio.open(mag, 'holes.mag');
      fields.forEach(([left, top], i) => window.lampStudio.seed(i + 1, left, top));
      const areas = window.lampStudio.warnings().filter((w) => w.kind === 'hole' || w.kind === 'stray').length;
      const timed = async (put) => {
        const handled = [], shown = [];
        for (let k = 0; k < n; ++k) {
          const start = performance.now();
          put(k);
          handled.push(performance.now() - start);
          await new Promise((resolve) => requestAnimationFrame(resolve));
          shown.push(performance.now() - start);
        }
        return { handled, shown };
      };
      // In a field's lamp, where it changes no lamp's tiles; then each in a hole of the
      // first field, which makes the hole a lamp of its own.
      const inLamp = await timed((k) => window.lampStudio.seed(7, 8 + k, 390));
      const buttons = document.querySelectorAll('button').length;
      const inHole = await timed((k) => window.lampStudio.seed(1, 10 + 4 * k, 10));
      return { areas, inLamp, inHole, buttons };
    }, rounds);
    const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
    report(`studio${build}: one more seed on ${figures.areas} areas of lamp colour in no lamp`, `${median(figures.inLamp.handled).toFixed(0)} ms`,
      `median of ${rounds}; ${median(figures.inLamp.shown).toFixed(0)} ms to the next animation frame; ${figures.buttons} buttons on the page`);
    report(`studio${build}: a seed in one of the holes`, `${median(figures.inHole.handled).toFixed(0)} ms`,
      `median of ${rounds}; ${median(figures.inHole.shown).toFixed(0)} ms to the next animation frame`);
  } finally {
    await context.close();
  }
}

// The crowded works alone, this build's page and the one before in turns, so that both
// see the same machine.
async function crowdedInTurns() {
  const turns = Number((process.argv.find((a) => a.startsWith('--rounds=')) || '').slice(9)) || 3;
  const builds = [{ name: '', server: await servePage() }];
  if (process.env.LAMPPANEL_WEB_BEFORE) builds.push({ name: ' (before)', server: await servePage({ folder: process.env.LAMPPANEL_WEB_BEFORE }) });
  const browser = await launchBrowser(await requireBrowser());
  const report = (what, value, note = '') => console.log(`${what}: ${value}${note ? ` (${note})` : ''}`);
  try {
    for (let turn = 0; turn < turns; ++turn) {
      const order = turn % 2 === 0 ? builds : [...builds].reverse();
      for (const { name, server } of order) {
        await crowdedSeeds(browser, server, report, { rounds: 9, build: name });
        await crowdedHoles(browser, server, report, { rounds: 9, build: name });
      }
    }
  } finally {
    await browser.close();
    for (const { server } of builds) await server.close();
  }
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) await crowdedInTurns();
