// The studio on a tablet: every control that shows is at least 44 CSS px each way, in
// landscape and in portrait; a tap on the picture puts a seed of the chosen lamp where
// the finger was, and a seed dragged moves, its region following.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { pageAndBrowser, requireBrowser } from './support.mjs';
import { openStudio, screenPoint } from './studio_support.mjs';

const chromium = await requireBrowser();
const web = pageAndBrowser(chromium);

const TABLETS = [{ width: 1024, height: 768 }, { width: 768, height: 1024 }];

// Where panel pixel (x, y) is on the screen.
for (const viewport of TABLETS) {
  test(`a ${viewport.width}x${viewport.height} touch screen: big enough controls, seeds by tap and drag`, async () => {
    const context = await web.browser.newContext({ viewport, hasTouch: true, isMobile: true });
    const { page, errors } = await openStudio(web.browser, web.server, { context });
    try {
      await page.tap('[data-shipped="zeltavin"]');
      const small = await page.evaluate(() => [...document.querySelectorAll('button, select, input, summary, a, label.file')]
        .filter((e) => e.offsetParent !== null)
        .map((e) => { const r = e.getBoundingClientRect(); return { what: e.id || e.textContent.trim().slice(0, 30), width: r.width, height: r.height }; })
        .filter(({ width, height }) => width < 44 || height < 44));
      assert.deepEqual(small, []);

      // Lamp 5 (TIME UP) moved: its seeds (the lamp and the holes of its legend) taken
      // away, one tapped back in, then dragged 10 px.
      const [x, y] = await page.evaluate(() => {
        const seeds = window.lampStudio.seeds().filter((seed) => seed.number === 5);
        for (const s of seeds) window.lampStudio.unseed(5, s.x, s.y);
        return [seeds[0].x, seeds[0].y];
      });
      assert.deepEqual(await page.evaluate(() => window.lampStudio.missing()), [5]);
      await page.tap('#lamp-list button[data-number="5"]');
      await page.touchscreen.tap(...(await screenPoint(page, [x, y])));
      const placed = await page.evaluate(() => window.lampStudio.seeds().filter((s) => s.number === 5));
      assert.equal(placed.length, 1);
      assert.ok(Math.abs(placed[0].x - x) <= 1 && Math.abs(placed[0].y - y) <= 1, `tapped seed at ${placed[0].x},${placed[0].y}`);
      assert.deepEqual(await page.evaluate(() => window.lampStudio.missing()), []);

      await page.mouse.move(...(await screenPoint(page, [placed[0].x, placed[0].y])));
      await page.mouse.down();
      await page.mouse.move(...(await screenPoint(page, [placed[0].x + 10, placed[0].y])), { steps: 4 });
      await page.mouse.up();
      const moved = await page.evaluate(() => window.lampStudio.seeds().filter((s) => s.number === 5));
      assert.equal(moved.length, 1);
      assert.ok(Math.abs(moved[0].x - (placed[0].x + 10)) <= 1, `dragged seed at ${moved[0].x}`);
      assert.deepEqual(await page.evaluate(() => window.lampStudio.missing()), []);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
}
