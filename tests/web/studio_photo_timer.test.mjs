// From a photo to a running timer with every lamp, through the studio's visible controls
// only: a wallpaper of Debian's desktop-base opened, two lamp colours chosen, five digits
// and seven indicator boxes placed by clicks, the three files exported. The actions are
// counted; the scene passes native lamptool check with no warning, and the native
// headless timer on it shows the frames the studio's own run shows.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { test } from 'node:test';

import { SKIPPED, decodeIndexedPng, pageAndBrowser, requireBrowser } from './support.mjs';
import { lamptool, openStudio, sameRunInStudioAndNatively, screenPoint } from './studio_support.mjs';

const PHOTO = '/usr/share/desktop-base/joy-theme/grub/grub-16x9.png';
if (!existsSync(PHOTO)) {
  console.log(`skipped: ${PHOTO} is missing (apt-get install desktop-base)`);
  process.exit(SKIPPED);
}
const chromium = await requireBrowser();
const web = pageAndBrowser(chromium);

const INPUT = 'wait:100 snap:start.png key:i wait:700 snap:counting.png key:q';
const SNAPSHOTS = ['start.png', 'counting.png'];

test('a desktop wallpaper becomes a 42-lamp timer in about fifteen actions', async () => {
  const { page, context, errors } = await openStudio(web.browser, web.server);
  try {
    let actions = 0;
    const act = async (what) => { actions += 1; await what(); };
    const clickPicture = async (x, y) => act(async () => page.mouse.click(...(await screenPoint(page, [x, y]))));
    const started = Date.now();

    await act(() => page.setInputFiles('#open-file', PHOTO));
    await page.waitForFunction(() => document.getElementById('status').textContent.endsWith(' open'));
    await act(() => page.fill('#part-colour', '#ff2010'));
    await act(() => page.click('#tool-digit'));
    for (const x of [40, 150, 260, 370, 480]) await clickPicture(x, 40);
    await act(() => page.fill('#part-colour', '#20e040'));
    await act(() => page.click('#tool-lamp'));
    for (const [x, y] of [[20, 230], [170, 230], [320, 230], [470, 230], [20, 300], [170, 300], [320, 300]]) await clickPicture(x, y);
    const downloads = [];
    page.on('download', (download) => downloads.push(download));
    await act(() => page.click('#export-files'));
    await page.waitForFunction(() => /exported$/.test(document.getElementById('status').textContent));
    while (downloads.length < 3) await new Promise((resolve) => setTimeout(resolve, 20));
    const seconds = (Date.now() - started) / 1000;

    const files = {};
    for (const download of downloads) files[download.suggestedFilename()] = readFileSync(await download.path());
    const base = Object.keys(files).find((name) => name.endsWith('.mag')).replace(/\.mag$/, '');
    const scene = Object.fromEntries(['mag', 'hsp', 'msk'].map((ext) => [`zeltavin.${ext}`, files[`${base}.${ext}`]]));
    console.log(`# photo to exported timer: ${actions} actions, ${seconds.toFixed(1)} s`);
    assert.ok(actions <= 18, `${actions} actions`);
    assert.equal(await page.textContent('#lamp-count'), 'All 42 lamps placed.');
    assert.equal(await page.locator('#lamp-list li.missing').count(), 0, 'the list marks the parts\' lamps placed');

    const check = lamptool('check', 'zeltavin', scene);
    assert.equal(check.status, 0, check.output);
    assert.match(check.output, /zeltavin: \d+ lamps from zeltavin\.hsp, 0 warnings/);

    // The timer runs: every segment lit at the start with EXTERNAL, then counting.
    const native = await sameRunInStudioAndNatively(page, scene, INPUT, SNAPSHOTS);
    const seeds = (await page.evaluate(() => window.lampStudio.seeds()));
    const first = (n) => seeds.find((s) => s.number === n);
    const lit = (name, n) => (decodeIndexedPng(native[name]).indices[first(n).y * 640 + first(n).x] & 8) !== 0;
    const segments = [1, 2, 3, 4, 5].flatMap((d) => [1, 2, 3, 4, 5, 6, 7].map((s) => 100 * d + s));
    assert.ok(segments.every((n) => lit('start.png', n)), 'every segment lit at the start');
    assert.deepEqual([1, 2, 7, 8].map((n) => lit('start.png', n)), [false, true, true, false]);
    assert.deepEqual([1, 2, 7, 8].map((n) => lit('counting.png', n)), [true, false, false, true]);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
