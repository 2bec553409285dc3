// Parts in the studio: seven-segment digits and labelled lamp boxes drawn into the
// picture with their seeds placed. Every segment grows as a lamp of its own whatever the
// slant, thickness and gap; a box's letters leave no hole; a part moves, resizes and goes
// as a whole until it is fixed, and what it drew goes with it.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { pageAndBrowser, requireBrowser } from './support.mjs';
import { exportedFiles, lamptool, openDrawnPicture, openStudio, screenPoint } from './studio_support.mjs';

const chromium = await requireBrowser();
const web = pageAndBrowser(chromium);

const studio = (page, call, ...args) => page.evaluate(([name, values]) => window.lampStudio[name](...values), [call, args]);

// The picture's colour index at each of `points` as the studio shows it now.
const shownAt = (page, points) => page.evaluate((list) => {
  const context = document.getElementById('shown').getContext('2d');
  return list.map(([x, y]) => Array.from(context.getImageData(x, y, 1, 1).data.slice(0, 3)));
}, points);

test('digits of every shape give 35 separate segments, boxes with holed letters none to mend, and the scene checks clean', async () => {
  const { page, context, errors } = await openStudio(web.browser, web.server);
  try {
    await openDrawnPicture(page, [], 'Parts');
    const shapes = [  // [height, slant, thickness, gap]: upright, leaning either way, thick, no gap at all
      [120, 0, 13, 3], [100, 15, 11, 2], [90, -20, 10, 1], [60, 30, 12, 0], [30, 8, 3, 0]];
    // Each placed digit is the chosen part: its shape set through the part's fields.
    for (const [i, [height, slant, thickness, gap]] of shapes.entries()) {
      await studio(page, 'placeDigit', i + 1, 10 + 125 * i, 20, height, '#ff2010');
      for (const [field, value] of Object.entries({ slant, thickness, gap })) {
        await page.fill(`#part-fields input[data-field="${field}"]`, String(value));
        await page.dispatchEvent(`#part-fields input[data-field="${field}"]`, 'change');
      }
    }
    const digits = (await studio(page, 'parts')).filter((p) => p.kind === 'digit');
    assert.deepEqual(digits.map((d) => [d.height, d.slant, d.thickness, d.gap]), shapes);

    const labels = ['INTERNAL', 'EXTERNAL', 'TIME UP', 'SPARE', 'STANDBY', 'COUNTING', 'LAST MINUTE'];
    const numbers = [1, 2, 5, 6, 7, 8, 9];
    for (const [i, label] of labels.entries()) {
      await studio(page, 'placeLamp', numbers[i], 10 + 88 * i, 250, 84, 40, label, '#20e040');
    }
    assert.deepEqual(await studio(page, 'missing'), []);
    assert.deepEqual(await studio(page, 'warnings'), []);
    // Two lamp colours, held by the palette as lit 8 + k and dark k.
    assert.deepEqual((await studio(page, 'lampColours')).map((c) => c.lit), [[15, 2, 1], [2, 13, 4]]);

    // Every segment a region of its own, seeded in the catalogue's order a to g.
    const regions = await studio(page, 'regions');
    const segments = regions.filter((r) => r.number >= 100);
    assert.equal(segments.length, 35);
    assert.deepEqual(segments.map((r) => r.number), [1, 2, 3, 4, 5].flatMap((d) => [1, 2, 3, 4, 5, 6, 7].map((s) => 100 * d + s)));
    // The top segment's seed above the middle one's, the right ones right of the left ones.
    for (let d = 0; d < 5; ++d) {
      const [a, b, c, dd, e, f, g] = segments.slice(7 * d, 7 * d + 7);
      assert.ok(a.y < g.y && g.y < dd.y && f.y < e.y && b.y < c.y, `digit ${d + 1} segments top to bottom`);
      assert.ok(b.x > f.x && c.x > e.x, `digit ${d + 1} segments left and right`);
    }
    // "BOOT"-like letters (A, E, P, R, O, G ...) cut pieces off the face: each has its seed.
    const boxSeeds = regions.filter((r) => r.number < 100);
    assert.ok(boxSeeds.length > 7, `${boxSeeds.length} seeds for the boxes`);

    const files = await exportedFiles(page, 'parts');
    const check = lamptool('check', 'zeltavin', { 'zeltavin.mag': files.mag, 'zeltavin.hsp': files.hsp, 'zeltavin.msk': files.msk });
    assert.equal(check.status, 0, check.output);
    assert.match(check.output, / 0 warnings/);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a part moves, resizes and goes as a whole until it is fixed into the picture', async () => {
  const { page, context, errors } = await openStudio(web.browser, web.server);
  try {
    await openDrawnPicture(page, [], 'Parts');
    const before = await shownAt(page, [[60, 60], [200, 60]]);
    await studio(page, 'placeDigit', 1, 40, 40, 100, '#ff2010');
    const seeds = await studio(page, 'seeds');
    assert.equal(seeds.length, 7);
    const [a] = seeds;
    assert.notDeepEqual((await shownAt(page, [[a.x, a.y]]))[0], before[0]);

    // Dragged by its middle 100 pixels to the right: the seeds and the drawing follow.
    await page.mouse.move(...(await screenPoint(page, [60, 90])));
    await page.mouse.down();
    await page.mouse.move(...(await screenPoint(page, [160, 90])), { steps: 5 });
    await page.mouse.up();
    const moved = await studio(page, 'seeds');
    assert.deepEqual(moved.map((s) => [s.number, s.x - 100, s.y]), seeds.map((s) => [s.number, s.x, s.y]));
    assert.deepEqual(await shownAt(page, [[a.x, a.y]]), [before[0]], 'the old place is the picture again');

    // Its bottom right corner dragged 40 pixels down: 140 high, the seeds spread.
    const [part] = await studio(page, 'parts');
    const corner = [part.x + Math.round(part.height * 0.55 + (part.slant / 100) * part.height) - 1, part.y + part.height - 1];
    await page.mouse.move(...(await screenPoint(page, corner)));
    await page.mouse.down();
    await page.mouse.move(...(await screenPoint(page, [corner[0], corner[1] + 40])), { steps: 5 });
    await page.mouse.up();
    assert.equal((await studio(page, 'parts'))[0].height, 140);
    const tall = await studio(page, 'seeds');
    assert.ok(tall[3].y - tall[0].y > moved[3].y - moved[0].y + 30, 'bottom segment further down');

    // The Delete key takes the chosen part away with its seeds and its drawing.
    await page.keyboard.press('Delete');
    assert.deepEqual(await studio(page, 'parts'), []);
    assert.deepEqual(await studio(page, 'seeds'), []);
    assert.equal((await studio(page, 'missing')).length, 42);
    assert.deepEqual(await shownAt(page, [[tall[0].x, tall[0].y]]), [before[1]]);

    // Fixed: the part is the picture's, its seeds ordinary seeds, a press on it no part.
    await studio(page, 'placeLamp', 2, 300, 200, 120, 50, 'EXTERNAL', '#2080ff');
    await page.click('#fix-parts');
    assert.deepEqual(await studio(page, 'parts'), []);
    const fixed = await studio(page, 'seeds');
    assert.ok(fixed.length >= 1 && fixed.every((s) => s.number === 2));
    await page.mouse.move(...(await screenPoint(page, [400, 240])));
    await page.mouse.down();
    await page.mouse.move(...(await screenPoint(page, [450, 240])), { steps: 3 });
    await page.mouse.up();
    assert.deepEqual(await studio(page, 'seeds'), fixed, 'a fixed part does not move');
    assert.deepEqual(await studio(page, 'warnings'), []);

    // The work is kept with its fixed part: a reload draws it again, seeds and all.
    await studio(page, 'keep');
    await page.reload();
    await page.waitForFunction(() => window.lampStudio && window.lampStudio.ready);
    assert.deepEqual(await studio(page, 'seeds'), fixed);
    assert.deepEqual(await studio(page, 'warnings'), []);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('parts refuse what they cannot be, in words, and change nothing', async () => {
  const { page, context } = await openStudio(web.browser, web.server);
  try {
    await openDrawnPicture(page, [], 'Parts');
    await studio(page, 'placeDigit', 1, 10, 10, 80, '#ff2010');
    const cases = [
      [['placeDigit', 6, 10, 10, 80, '#ff2010'], 'a digit\'s position is 1 to 5: 6'],
      [['placeDigit', 1, 200, 10, 80, '#ff2010'], 'digit 1 is placed already: move it, or delete it first'],
      [['placeDigit', 2, 700, 10, 80, '#ff2010'], '(700, 10) is outside the panel'],
      [['placeDigit', 2, 10, 10, 4, '#ff2010'], 'a digit\'s height is a whole number from 8 to 400: 4'],
      [['placeDigit', 2, 10, 10, 80, 'red'], 'not a colour #rrggbb: red'],
      [['placeLamp', 1, 10, 300, 2, 40, 'X', '#20e040'], 'a box\'s width is a whole number from 4 to 640: 2'],
      [['placeLamp', 1, 10, 300, 60, 40, 'ÄRGER', '#20e040'], 'a label is at most 40 letters, digits, spaces and signs of plain ASCII'],
    ];
    const seeds = await studio(page, 'seeds');
    for (const [[call, ...args], message] of cases) {
      await assert.rejects(studio(page, call, ...args), (error) => error.message.includes(message), `${call} ${args.join(' ')}`);
    }
    assert.deepEqual(await studio(page, 'seeds'), seeds);
    assert.equal((await studio(page, 'parts')).length, 1);
    // Segments too thick for the digit's top, middle and bottom: said, the field put back.
    await page.fill('#part-fields input[data-field="thickness"]', '30');
    await page.dispatchEvent('#part-fields input[data-field="thickness"]', 'change');
    assert.equal(await page.textContent('#status'), 'a digit 80 high with a gap of 2 takes segments at most 20 thick');
    assert.equal(await page.inputValue('#part-fields input[data-field="thickness"]'), '9');
    assert.deepEqual(await studio(page, 'seeds'), seeds);
  } finally {
    await context.close();
  }
});

test('the sequence\'s lamps as numbered boxes in rows, one click each, the list moving on', async () => {
  const { page, context, errors } = await openStudio(web.browser, web.server);
  try {
    await openDrawnPicture(page, [], 'Sequence');
    await page.selectOption('#program', 'morvisk');
    await page.fill('#part-colour', '#ffb020');
    await page.click('#tool-lamp');
    const numbers = (await studio(page, 'lamps')).map((lamp) => lamp.number);
    for (const [i] of numbers.entries()) {
      await page.mouse.click(...(await screenPoint(page, [12 + 88 * (i % 7), 20 + 60 * Math.floor(i / 7)])));
    }
    const parts = await studio(page, 'parts');
    assert.deepEqual(parts.map((p) => [p.number, p.label]), numbers.map((n) => [n, String(n)]));
    assert.deepEqual(await studio(page, 'missing'), []);
    assert.deepEqual(await studio(page, 'warnings'), []);
    const files = await exportedFiles(page, 'sequence');
    const check = lamptool('check', 'morvisk', { 'morvisk.mag': files.mag, 'morvisk.hsp': files.hsp, 'morvisk.msk': files.msk });
    assert.equal(check.status, 0, check.output);
    assert.match(check.output, / 0 warnings/);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
