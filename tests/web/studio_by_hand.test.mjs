// The studio by hand: the lamp list moves on to the next missing lamp after each seed;
// the picture zooms and pans (wheel, keys, two fingers) and a press still lands on the
// pixel under it; a finger near a hole of a few pixels seeds the hole; the export buttons
// stay in sight; the panel run inside the studio shows neither its own Settings nor its
// "Make a panel" link, which the panel page on its own still has.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { openPanel, pageAndBrowser, requireBrowser } from './support.mjs';
import { openStudio } from './studio_support.mjs';

const chromium = await requireBrowser();
const web = pageAndBrowser(chromium);

const studio = (page, call, ...args) => page.evaluate(([name, values]) => window.lampStudio[name](...values), [call, args]);

// Where panel pixel (x, y) is on the screen through the zoom: the middle of its place.
const onScreen = (page, [x, y]) => page.evaluate(([px, py]) => {
  const box = document.getElementById('shown').getBoundingClientRect();
  return [box.left + (px + 0.5) * (box.width / 640), box.top + (py + 0.5) * (box.height / 400)];
}, [x, y]);

const zoom = (page) => page.evaluate(() => document.getElementById('shown').getBoundingClientRect().width / document.getElementById('stage').getBoundingClientRect().width);

// The shipped timer without the seeds of `number`.
async function withoutSeeds(page, number) {
  return page.evaluate((n) => {
    const seeds = window.lampStudio.seeds().filter((s) => s.number === n);
    for (const s of seeds) window.lampStudio.unseed(n, s.x, s.y);
    return seeds;
  }, number);
}

test('after a seed the list moves to the next missing lamp; zoomed by wheel and keys a click lands on its pixel', async () => {
  const { page, context, errors } = await openStudio(web.browser, web.server);
  try {
    await page.click('[data-shipped="zeltavin"]');
    const gone = [...(await withoutSeeds(page, 1)), ...(await withoutSeeds(page, 5)), ...(await withoutSeeds(page, 8))];
    const first = (n) => gone.find((s) => s.number === n);
    await page.click('#lamp-list button[data-number="1"]');
    await page.mouse.click(...(await onScreen(page, [first(1).x, first(1).y])));
    assert.equal(await page.getAttribute('#lamp-list li.selected button', 'data-number'), '5', 'the list is on lamp 5');

    // Four wheel turns over lamp 5's seed zoom in around it: the pixel stays under the pointer.
    const at = await onScreen(page, [first(5).x, first(5).y]);
    await page.mouse.move(...at);
    for (let i = 0; i < 4; ++i) await page.mouse.wheel(0, -100);
    assert.ok(Math.abs((await zoom(page)) - 1.25 ** 4) < 0.01, `zoom ${await zoom(page)}`);
    const still = await onScreen(page, [first(5).x, first(5).y]);
    assert.ok(Math.hypot(still[0] - at[0], still[1] - at[1]) < 3 * 1.25 ** 4, 'the pixel stays under the pointer');
    await page.mouse.click(...still);
    assert.equal(await page.getAttribute('#lamp-list li.selected button', 'data-number'), '8');

    // Keys: + zooms further, an arrow pans, 0 shows the whole picture again.
    await page.keyboard.press('+');
    const before = await onScreen(page, [320, 200]);
    await page.keyboard.press('ArrowRight');
    const after = await onScreen(page, [320, 200]);
    assert.ok(after[0] < before[0] - 10 && Math.abs(after[1] - before[1]) < 1, 'the picture moves left under a view moved right');
    await page.keyboard.press('0');
    assert.equal(await zoom(page), 1);
    await page.mouse.click(...(await onScreen(page, [first(8).x, first(8).y])));

    const placed = (await studio(page, 'seeds')).filter((s) => [1, 5, 8].includes(s.number));
    assert.deepEqual(placed.map((s) => [s.number, s.x, s.y]), [1, 5, 8].map((n) => [n, first(n).x, first(n).y]));
    assert.deepEqual(await studio(page, 'missing'), []);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('on a touch screen two fingers zoom and pan, and a tap near a hole of a few pixels seeds the hole', async () => {
  const context = await web.browser.newContext({ viewport: { width: 1024, height: 768 }, hasTouch: true, isMobile: true });
  const { page, errors } = await openStudio(web.browser, web.server, { context });
  try {
    await page.tap('[data-shipped="zeltavin"]');
    // TIME UP's legend: the holes of its letters lose their seeds, one hole to mend.
    const seeds = (await studio(page, 'seeds')).filter((s) => s.number === 5);
    for (const s of seeds.slice(1)) await studio(page, 'unseed', 5, s.x, s.y);
    const holes = (await studio(page, 'warnings')).filter((w) => w.kind === 'hole');
    assert.ok(holes.length > 0);
    const [hole] = holes;

    // Two fingers spread apart over the hole: the picture grows about it.
    const [cx, cy] = await onScreen(page, [hole.x, hole.y]);
    await page.evaluate(([x, y]) => {
      const stage = document.getElementById('stage');
      const send = (type, id, px) => stage.dispatchEvent(new PointerEvent(type, { pointerId: id, pointerType: 'touch', isPrimary: id === 11, clientX: px, clientY: y, bubbles: true, cancelable: true }));
      send('pointerdown', 11, x - 20);
      send('pointerdown', 12, x + 20);
      for (let step = 1; step <= 5; ++step) {
        send('pointermove', 11, x - 20 - 16 * step);
        send('pointermove', 12, x + 20 + 16 * step);
      }
      send('pointerup', 11, x - 100);
      send('pointerup', 12, x + 100);
    }, [cx, cy]);
    assert.ok(Math.abs((await zoom(page)) - 5) < 0.05, `zoom ${await zoom(page)}`);
    assert.equal((await studio(page, 'seeds')).filter((s) => s.number === 5).length, 1, 'a pinch places nothing');

    // Back to the whole picture, where the hole is a few pixels under a finger: a tap
    // 14 CSS px beside it (inside a 44 px target) puts the seed in the hole.
    await page.keyboard.press('0');
    const [hx, hy] = await onScreen(page, [hole.x, hole.y]);
    await page.tap('#lamp-list button[data-number="5"]');
    await page.touchscreen.tap(hx + 14, hy);
    const now = (await studio(page, 'seeds')).filter((s) => s.number === 5);
    assert.equal(now.length, 2);
    const mended = (await studio(page, 'warnings')).filter((w) => w.kind === 'hole');
    assert.equal(mended.length, holes.length - 1, `a hole mended by seed at ${now[1].x},${now[1].y}`);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

for (const viewport of [{ width: 1280, height: 800 }, { width: 768, height: 1024 }]) {
  test(`${viewport.width}x${viewport.height}: the export buttons in sight with the lists at their top`, async () => {
    const { page, context } = await openStudio(web.browser, web.server, { viewport });
    try {
      await page.click('[data-shipped="zeltavin"]');
      const inSight = await page.evaluate(() => ['export-zip', 'export-files', 'run'].map((id) => {
        const box = document.getElementById(id).getBoundingClientRect();
        return box.top >= 0 && box.bottom <= window.innerHeight && box.left >= 0 && box.right <= window.innerWidth;
      }));
      assert.deepEqual(inSight, [true, true, true]);
    } finally {
      await context.close();
    }
  });
}

test('the panel run in the studio leaves out its own Settings and "Make a panel" link', async () => {
  const { page, context, errors } = await openStudio(web.browser, web.server);
  try {
    await page.click('[data-shipped="zeltavin"]');
    await page.click('#run');
    const frame = await (await page.waitForSelector('#trial-frame')).contentFrame();
    await frame.waitForSelector('#status');
    const shown = (f) => f.evaluate(() => ['settings-open', 'studio-link'].map((id) => document.getElementById(id).offsetParent !== null));
    assert.deepEqual(await shown(frame), [false, false]);
    assert.match(frame.url(), /[?&]embedded(&|=|$)/);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
  const { page: panel, context: own } = await openPanel(web.browser, web.server.url({ program: 'zeltavin' }));
  try {
    assert.deepEqual(await panel.evaluate(() => ['settings-open', 'studio-link'].map((id) => document.getElementById(id).offsetParent !== null)), [true, true]);
  } finally {
    await own.close();
  }
});
