// The studio's live checks: seeds of two numbers in one area, and lamp colour cut off
// inside a lamp with no seed of its own, each give their warning where they are, in the
// studio and in native lamptool check on the exported files; a seed in the hole and the
// second seed's removal leave no warning.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { pageAndBrowser, requireBrowser } from './support.mjs';
import { GREEN, RED, exportedFiles, lamptool, openDrawnPicture, openStudio, screenPoint } from './studio_support.mjs';

const chromium = await requireBrowser();
const web = pageAndBrowser(chromium);

const BLACK = [0, 0, 0];
const SHAPES = [
  { colour: RED, rect: [100, 100, 120, 120] },
  // A black frame inside the red square: the red within it is cut off from the rest.
  { colour: BLACK, rect: [130, 130, 60, 4] }, { colour: BLACK, rect: [130, 186, 60, 4] },
  { colour: BLACK, rect: [130, 130, 4, 60] }, { colour: BLACK, rect: [186, 130, 4, 60] },
  { colour: GREEN, rect: [300, 100, 100, 60] },
];

const warnings = (page) => page.evaluate(() => window.lampStudio.warnings().map(({ kind, lamps, x, y }) => ({ kind, lamps, x, y })));

test('a merged region and a hole without a seed are warned about, and go when mended', async () => {
  const { page, context, errors } = await openStudio(web.browser, web.server);
  try {
    await openDrawnPicture(page, SHAPES, 'Checks');
    await page.evaluate(() => {
      const studio = window.lampStudio;
      studio.lampColourAt(110, 110);
      studio.lampColourAt(310, 110);
      studio.program('morvisk');
      studio.seed(1, 105, 105);
      studio.seed(2, 310, 110);
      studio.seed(3, 390, 150);
    });
    assert.deepEqual(await warnings(page), [
      { kind: 'merged', lamps: [2, 3], x: 310, y: 110 },
      { kind: 'hole', lamps: [1], x: 134, y: 134 },
    ]);
    const files = await exportedFiles(page, 'checks');
    const check = lamptool('check', 'checks', { 'checks.mag': files.mag, 'checks.hsp': files.hsp, 'checks.msk': files.msk });
    assert.equal(check.status, 1, check.output);
    assert.match(check.output, /checks\.hsp:2,3: lamps 2 and 3 got the same region/);
    assert.match(check.output, /lamp 1: a hole of 2704 lamp-coloured pixels, box \(134,134\)-\(185,185\)/);
    assert.match(check.output, /2 warnings/);

    await page.evaluate(() => {
      window.lampStudio.seed(1, 160, 160);
      if (!window.lampStudio.unseed(3, 391, 151)) throw new Error('no seed of 3 near (391, 151)');
    });
    assert.deepEqual(await warnings(page), []);
    const mended = await exportedFiles(page, 'checks');
    const again = lamptool('check', 'checks', { 'checks.mag': mended.mag, 'checks.hsp': mended.hsp, 'checks.msk': mended.msk });
    assert.equal(again.status, 0, again.output);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// A small ring inside a lamp, its hole a few pixels from the lamp's seed: a click in the
// hole puts a seed there, instead of picking up the seed beside it.
const RING = [
  { colour: RED, rect: [100, 100, 120, 120] },
  { colour: BLACK, rect: [140, 140, 12, 2] }, { colour: BLACK, rect: [140, 150, 12, 2] },
  { colour: BLACK, rect: [140, 140, 2, 12] }, { colour: BLACK, rect: [150, 140, 2, 12] },
];

test('a click in a hole beside a seed seeds the hole', async () => {
  const { page, context, errors } = await openStudio(web.browser, web.server);
  try {
    await openDrawnPicture(page, RING, 'Ring');
    await page.evaluate(() => {
      const studio = window.lampStudio;
      studio.lampColourAt(110, 110);
      studio.program('morvisk');
      studio.seed(1, 141, 138);
    });
    assert.deepEqual(await warnings(page), [{ kind: 'hole', lamps: [1], x: 142, y: 142 }]);
    await page.click('#lamp-list button[data-number="1"]');
    await page.mouse.click(...(await screenPoint(page, [144, 143])));
    const seeds = await page.evaluate(() => window.lampStudio.seeds().map(({ number, x, y }) => [number, x, y]));
    assert.deepEqual(seeds, [[1, 141, 138], [1, 144, 143]]);
    assert.deepEqual(await warnings(page), []);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// Thousands of warnings: 16,000 dots of lamp colour in no lamp and 200 seeds off the lamp
// colour are each listed as one folded entry with their count and the first 50.
test('a list of thousands of warnings is grouped, with a count, to what a person reads', async () => {
  const { page, context, errors } = await openStudio(web.browser, web.server);
  try {
    const dots = [];
    for (let y = 0; y < 400; y += 4) for (let x = 0; x < 640; x += 4) dots.push({ colour: RED, rect: [x, y, 2, 2] });
    await openDrawnPicture(page, dots, '');
    const text = Array.from({ length: 200 }, (_, i) => `1 ${3 + 4 * (i % 150)} ${3 + 4 * Math.floor(i / 150)}\n`).join('');
    await page.evaluate(async (hsp) => {
      window.lampStudio.lampColourAt(0, 0);
      window.lampStudio.program('morvisk');
      await window.lampStudio.open(new TextEncoder().encode(hsp), 'dots.hsp');
    }, text);
    const kinds = await page.evaluate(() => {
      const count = {};
      for (const w of window.lampStudio.warnings()) count[w.kind] = (count[w.kind] || 0) + 1;
      return count;
    });
    assert.equal(kinds['seed-off-lamp'], 200);
    assert.ok(kinds.stray > 15000, JSON.stringify(kinds));
    const list = await page.evaluate(() => ({
      buttons: document.querySelectorAll('#warning-list button').length,
      groups: [...document.querySelectorAll('#warning-list summary')].map((s) => s.textContent),
      more: [...document.querySelectorAll('#warning-list .folded > li:last-child')].map((li) => li.textContent),
    }));
    assert.equal(list.buttons, 100);
    assert.equal(list.groups[0], '200 seeds not on a lamp colour');
    assert.match(list.groups[1], new RegExp(`^${kinds.stray} areas of lamp colour in no lamp \\(\\d+ pixels, always lit\\)$`));
    assert.deepEqual(list.more, ['and 150 more, each marked on the picture', `and ${kinds.stray - 50} more, each marked on the picture`]);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// The marks canvas is redrawn only where marks came or went: after seeds put over
// others' marks and taken away again, it shows what a fresh draw of the same work shows.
test('marks redrawn in part after changes are the marks drawn whole', async () => {
  const { page, context, errors } = await openStudio(web.browser, web.server);
  const marks = (p) => p.evaluate(() => {
    const canvas = document.getElementById('marks');
    return Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data).join(',');
  });
  try {
    await page.click('[data-shipped="zeltavin"]');
    const [first] = await page.evaluate(() => window.lampStudio.seeds());
    await page.evaluate(({ x, y }) => {
      const studio = window.lampStudio;
      studio.seed(1, x + 3, y);        // over the first seed's mark
      studio.seed(2, x + 30, y + 2);   // over its number
      studio.seed(3, 5, 5);            // off the lamps: a warning's box comes
      studio.unseed(1, x + 3, y);
      studio.unseed(3, 5, 5);
    }, first);
    await page.evaluate(() => window.lampStudio.keep());
    const changed = await marks(page);
    const fresh = await context.newPage();
    await fresh.goto(web.server.url({}, 'studio.html'));
    await fresh.waitForFunction(() => window.lampStudio && window.lampStudio.ready);
    assert.ok(changed === await marks(fresh), 'the same marks');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
