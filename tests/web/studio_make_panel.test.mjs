// A timer panel made in the studio from a picture with anti-aliased text: two lamp colours
// picked, a seed put for every lamp the timer switches, no warning, a lamp lit by hovering
// over its name; the exported files
// pass native lamptool check, their mask file is the one lamptool build writes, and the
// native headless timer on them shows the same frames as the studio's own run.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { decodeIndexedPng, pageAndBrowser, requireBrowser } from './support.mjs';
import { GREEN, RED, TIMER_PICTURE, centreOf, exportedFiles, lamptool, openDrawnPicture, openStudio, sameRunInStudioAndNatively } from './studio_support.mjs';

const chromium = await requireBrowser();
const web = pageAndBrowser(chromium);

const INPUT = 'wait:100 snap:start.png key:i wait:700 snap:counting.png key:q';
const SNAPSHOTS = ['start.png', 'counting.png'];

test('a picture becomes a timer panel that runs the same in the studio and natively', async () => {
  const { page, context, errors } = await openStudio(web.browser, web.server);
  try {
    await openDrawnPicture(page, [...TIMER_PICTURE.values()], 'Fixture Timer');
    // Clicking a red segment and a green box makes their colours lamp pairs 8/0 and 9/1.
    const picked = await page.evaluate(([red, green]) => [window.lampStudio.lampColourAt(...red), window.lampStudio.lampColourAt(...green)],
      [centreOf('digit 1 segment a'), centreOf('INTERNAL')]);
    assert.deepEqual(picked, [0, 1]);
    const colours = await page.evaluate(() => window.lampStudio.lampColours());
    assert.deepEqual(colours.map((c) => c.lit.map((v) => v * 17)), [RED, GREEN]);

    await page.evaluate(() => window.lampStudio.program('zeltavin'));
    const lamps = await page.evaluate(() => window.lampStudio.lamps());
    assert.equal(lamps.length, 42);
    assert.equal((await page.evaluate(() => window.lampStudio.missing())).length, 42);
    for (const lamp of lamps) {
      await page.evaluate(([n, [x, y]]) => window.lampStudio.seed(n, x, y), [lamp.number, centreOf(lamp.name)]);
    }
    assert.deepEqual(await page.evaluate(() => window.lampStudio.missing()), []);
    assert.deepEqual(await page.evaluate(() => window.lampStudio.warnings()), []);

    // Hovering over a lamp's name shows it alone lit; away from the list every lamp is lit
    // again, and "Light all" darkens them all.
    const shownAt = (name) => page.evaluate(([x, y]) => Array.from(document.getElementById('shown').getContext('2d').getImageData(x, y, 1, 1).data.slice(0, 3)), centreOf(name));
    const dark = (rgb) => rgb.map((v) => Math.round(Math.round(v / 17) * 0.35) * 17);
    await page.hover('#lamp-list button[data-number="1"]');
    assert.deepEqual([await shownAt('INTERNAL'), await shownAt('EXTERNAL'), await shownAt('digit 1 segment a')], [GREEN, dark(GREEN), dark(RED)]);
    await page.mouse.move(1, 1);
    assert.deepEqual([await shownAt('EXTERNAL'), await shownAt('digit 1 segment a')], [GREEN, RED]);
    await page.click('#light-all');
    await page.mouse.move(1, 1);
    assert.deepEqual([await shownAt('EXTERNAL'), await shownAt('digit 1 segment a')], [dark(GREEN), dark(RED)]);

    const files = await exportedFiles(page, 'fixture');
    const scene = { 'zeltavin.mag': files.mag, 'zeltavin.hsp': files.hsp, 'zeltavin.msk': files.msk };
    const check = lamptool('check', 'zeltavin', scene);
    assert.equal(check.status, 0, check.output);
    assert.match(check.output, /42 lamps from zeltavin\.hsp, 0 warnings/);
    const build = lamptool('build', 'zeltavin', { 'zeltavin.mag': files.mag, 'zeltavin.hsp': files.hsp }, ['zeltavin.msk']);
    assert.equal(build.status, 0, build.output);
    assert.ok(build.files['zeltavin.msk'].equals(files.msk), 'the studio\'s mask file is the one lamptool build writes');

    const native = { snapshots: await sameRunInStudioAndNatively(page, scene, INPUT, SNAPSHOTS) };
    // The frames compared show the panel at work: 8:88.88 with EXTERNAL and STANDBY at
    // the start, COUNTING and INTERNAL once counting.
    const lit = (name, lamp) => (decodeIndexedPng(native.snapshots[name]).indices[centreOf(lamp)[1] * 640 + centreOf(lamp)[0]] & 8) !== 0;
    assert.ok(lamps.filter((l) => l.name.startsWith('digit')).every((l) => lit('start.png', l.name)), 'every segment lit at the start');
    assert.deepEqual(['INTERNAL', 'EXTERNAL', 'STANDBY', 'COUNTING'].map((n) => lit('start.png', n)), [false, true, true, false]);
    assert.deepEqual(['INTERNAL', 'EXTERNAL', 'STANDBY', 'COUNTING'].map((n) => lit('counting.png', n)), [true, false, false, true]);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
