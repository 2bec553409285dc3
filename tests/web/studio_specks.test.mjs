// Specks: dark bold letters with narrow joins (W, M, N, V, C, S at 8 to 13 pixels) drawn
// on label boxes of two lamp colours leave, once reduced, pockets of lamp colour cut off
// inside the boxes. The studio gives them the colour around them, or with "join the
// lamp around them" a seed each; either way a seed a box checks clean, in the studio and
// in native lamptool check. "Mend all" seeds a hole of any size with its lamp's number.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { pageAndBrowser, requireBrowser, sourceDir } from './support.mjs';
import { GREEN, RED, exportedFiles, lamptool, openDrawnPicture, openStudio } from './studio_support.mjs';

const chromium = await requireBrowser();
const web = pageAndBrowser(chromium);

const drawing = [...readFileSync(join(sourceDir, 'tests', 'tools', 'fixtures', 'narrow_joins.png'))];

// One seed a label box of the drawing (make_narrow_joins.py), numbered in reading order.
function boxSeeds() {
  const seeds = [];
  let y = 12;
  for (let face = 0; face < 4; ++face) {
    for (const size of [8, 9, 11, 13]) {
      for (const x of [13, 327]) seeds.push([seeds.length + 1, x, y + 1]);
      y += size + 14;
    }
  }
  return seeds;
}

const holes = (page) => page.evaluate(() => window.lampStudio.warnings().filter((w) => w.kind === 'hole').length);

async function checked(page) {
  const files = await exportedFiles(page, 'labels');
  return lamptool('check', 'labels', { 'labels.mag': files.mag, 'labels.hsp': files.hsp, 'labels.msk': files.msk });
}

test('labels with narrow joins leave no speck, whichever way specks go', async () => {
  const { page, context, errors } = await openStudio(web.browser, web.server);
  try {
    const open = (rule) => page.evaluate(async ([bytes, seeds, speckRule]) => {
      const studio = window.lampStudio;
      studio.specks(speckRule);
      await studio.open(new Uint8Array(bytes), 'narrow_joins.png');
      studio.lampColourAt(14, 14);
      studio.lampColourAt(328, 14);
      studio.program('morvisk');
      for (const [n, x, y] of seeds) studio.seed(n, x, y);
    }, [drawing, boxSeeds(), rule]);
    assert.equal(await page.locator('#specks').inputValue(), 'join');

    await page.locator('#specks').selectOption('surround');
    await open('surround');
    assert.deepEqual(await page.evaluate(() => window.lampStudio.warnings()), []);
    let check = await checked(page);
    assert.equal(check.status, 0, check.output);
    assert.match(check.output, /32 lamps from labels\.hsp, 0 warnings/);

    await open('join');
    assert.deepEqual(await page.evaluate(() => window.lampStudio.warnings()), []);
    const seeds = await page.evaluate(() => window.lampStudio.seeds().length);
    assert.ok(seeds > 32 + 100, `${seeds} seeds`);
    check = await checked(page);
    assert.equal(check.status, 0, check.output);
    assert.match(check.output, new RegExp(`${seeds} lamps from labels\\.hsp, 0 warnings`));
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('Mend all seeds every hole with the number of the lamp around it', async () => {
  const { page, context, errors } = await openStudio(web.browser, web.server);
  try {
    const BLACK = [0, 0, 0];
    await openDrawnPicture(page, [
      { colour: RED, rect: [100, 100, 120, 120] },
      { colour: BLACK, rect: [130, 130, 60, 4] }, { colour: BLACK, rect: [130, 186, 60, 4] },
      { colour: BLACK, rect: [130, 130, 4, 60] }, { colour: BLACK, rect: [186, 130, 4, 60] },
      { colour: GREEN, rect: [300, 100, 100, 60] },
      { colour: BLACK, rect: [320, 120, 20, 3] }, { colour: BLACK, rect: [320, 137, 20, 3] },
      { colour: BLACK, rect: [320, 120, 3, 20] }, { colour: BLACK, rect: [337, 120, 3, 20] },
    ], 'Mend');
    await page.evaluate(() => {
      const studio = window.lampStudio;
      studio.lampColourAt(110, 110);
      studio.lampColourAt(310, 110);
      studio.program('morvisk');
      studio.seed(4, 105, 105);
      studio.seed(9, 305, 105);
    });
    assert.equal(await holes(page), 2);
    await page.locator('#mend-all').click();
    assert.equal(await holes(page), 0);
    assert.deepEqual(await page.evaluate(() => window.lampStudio.seeds().map((s) => s.number)), [4, 9, 9, 4]);
    assert.match(await page.locator('#status').textContent(), /^2 holes mended$/);
    const check = await checked(page);
    assert.equal(check.status, 0, check.output);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
