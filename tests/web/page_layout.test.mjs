// The page on a phone, tablets and a laptop, with and without touch: nothing lies outside
// the screen, every control is big enough for a finger on a touch screen, the Settings
// fit and close, the panel has its largest 640:400 size, and full screen shows the panel
// alone (with the timer's keys on a touch screen).
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { pageAndBrowser, requireBrowser } from './support.mjs';

const chromium = await requireBrowser();
const web = pageAndBrowser(chromium);
const SIZES = [[390, 844], [768, 1024], [1024, 768], [1366, 768]];
const FINGER = 44;

// Every visible element's box, and which of them are controls.
const boxes = () => [...document.querySelectorAll('body *')].flatMap((element) => {
  const style = getComputedStyle(element);
  const box = element.getBoundingClientRect();
  if (style.display === 'none' || style.visibility === 'hidden' || box.width === 0 || box.height === 0) return [];
  if (element.closest('dialog:not([open])')) return [];
  const name = `${element.tagName.toLowerCase()}${element.id ? `#${element.id}` : ''}${element.dataset.key ? `[${element.dataset.key}]` : ''}${element.dataset.limit ? `[${element.dataset.limit}]` : ''}`;
  return [{ name, control: element.matches('button, input, select, textarea, summary, a[href]'), left: box.left, top: box.top, right: box.right, bottom: box.bottom, width: box.width, height: box.height }];
});

function checkBoxes(found, [width, height], touch, where) {
  for (const box of found) {
    assert.ok(box.left >= -0.5 && box.top >= -0.5 && box.right <= width + 0.5 && box.bottom <= height + 0.5,
      `${where}: ${box.name} at ${box.left.toFixed(1)},${box.top.toFixed(1)} to ${box.right.toFixed(1)},${box.bottom.toFixed(1)} is outside ${width}x${height}`);
    if (touch && box.control) {
      assert.ok(box.width >= FINGER - 0.01 && box.height >= FINGER - 0.01, `${where}: ${box.name} is ${box.width.toFixed(1)}x${box.height.toFixed(1)}`);
    }
  }
}

for (const touch of [true, false]) {
  for (const size of SIZES) {
    const where = `${size.join('x')}${touch ? ' touch' : ''}`;
    test(`${where}: everything fits, controls are finger-sized, the panel is as large as it can be`, async () => {
      const context = await web.browser.newContext({ viewport: { width: size[0], height: size[1] }, hasTouch: touch });
      try {
        const page = await context.newPage();
        const errors = [];
        page.on('pageerror', (error) => errors.push(error.message));
        await page.goto(web.server.url({ program: 'zeltavin' }));
        await page.waitForFunction(() => document.body.dataset.state === 'running');
        checkBoxes(await page.evaluate(boxes), size, touch, where);
        assert.deepEqual(await page.evaluate(() => matchMedia('(pointer: coarse)').matches), touch, 'the page sees the touch screen');

        // The panel keeps 640:400 and fills the room the controls leave, in width or height.
        const room = await page.evaluate(() => {
          const panel = document.getElementById('panel').getBoundingClientRect();
          const stage = document.getElementById('stage').getBoundingClientRect();
          return { panel: [panel.width, panel.height], stage: [stage.width, stage.height] };
        });
        assert.ok(Math.abs(room.panel[0] / room.panel[1] - 1.6) < 0.01, `panel ${room.panel}`);
        assert.ok(Math.abs(room.panel[0] - room.stage[0]) < 1 || Math.abs(room.panel[1] - room.stage[1]) < 1,
          `panel ${room.panel} in ${room.stage}`);
        assert.ok(room.stage[1] >= size[1] - 200, `the controls take ${size[1] - room.stage[1]} px of the height`);

        await (touch ? page.tap('#settings-open') : page.click('#settings-open'));
        assert.equal(await page.evaluate(() => document.getElementById('settings').open), true);
        checkBoxes(await page.evaluate(boxes), size, touch, `${where}, Settings open`);
        await (touch ? page.tap('#settings-close') : page.click('#settings-close'));
        assert.equal(await page.evaluate(() => document.getElementById('settings').open), false, 'the Settings close');

        await (touch ? page.tap('#fullscreen') : page.click('#fullscreen'));
        await page.waitForFunction(() => document.fullscreenElement !== null);
        const shown = (await page.evaluate(boxes)).map((box) => box.name);
        const expected = ['div#app', 'div#stage', 'div#panel', 'canvas#screen'];
        if (touch) expected.push('div#controls', 'div#keys', 'button[i]', 'button[e]', 'button[q]');
        assert.deepEqual(shown, expected, 'full screen shows the panel alone');
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  }
}
