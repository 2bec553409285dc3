// The shipped timer scene through the studio and back: its .mag and .hsp dropped on it,
// exported, zipped, opened again as the archive and exported once more, it keeps the
// same MAG bytes and the same hot-spot lamps, and its mask file is the one native
// lamptool build writes. The work is still there on the next visit.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { pageAndBrowser, pageBytes, requireBrowser, sourceDir } from './support.mjs';
import { exportedFiles, hotSpotLamps, lamptool, openStudio } from './studio_support.mjs';

const chromium = await requireBrowser();
const web = pageAndBrowser(chromium);

const shipped = (ext) => readFileSync(join(sourceDir, 'assets', `zeltavin.${ext}`));

test('the shipped timer scene goes through the studio and its archive unchanged', async () => {
  const { page, context, errors } = await openStudio(web.browser, web.server);
  try {
    // Both files dropped on the picture at once, the hot-spot file first.
    await page.evaluate(([mag, hsp]) => {
      const files = new DataTransfer();
      files.items.add(new File([Uint8Array.from(hsp)], 'zeltavin.hsp'));
      files.items.add(new File([Uint8Array.from(mag)], 'zeltavin.mag'));
      document.getElementById('stage').dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: files }));
    }, [[...shipped('mag')], [...shipped('hsp')]]);
    await page.waitForFunction(() => window.lampStudio.seeds().length > 0);
    const first = await exportedFiles(page, 'zeltavin');
    assert.ok(first.mag.equals(shipped('mag')), 'the same MAG file');
    assert.deepEqual(hotSpotLamps(first.hsp), hotSpotLamps(shipped('hsp')));
    assert.deepEqual(await page.evaluate(() => window.lampStudio.missing()), []);

    const build = lamptool('build', 'zeltavin', { 'zeltavin.mag': first.mag, 'zeltavin.hsp': first.hsp }, ['zeltavin.msk']);
    assert.equal(build.status, 0, build.output);
    assert.ok(build.files['zeltavin.msk'].equals(first.msk), 'the studio\'s mask file is the one lamptool build writes');

    // The archive, opened in a fresh studio page, gives the same three files again.
    await page.evaluate(async () => { window.archiveForTest = await window.lampStudio.exportArchive('zeltavin'); });
    const archive = await pageBytes(page, 'return window.archiveForTest;');
    await page.evaluate(async (bytes) => {
      await window.lampStudio.open(Uint8Array.from(bytes), 'zeltavin.zip');
    }, [...archive]);
    const second = await exportedFiles(page, 'zeltavin');
    for (const ext of ['mag', 'hsp', 'msk']) assert.ok(second[ext].equals(first[ext]), `${ext} after the archive`);

    // The next visit opens the same work.
    await page.evaluate(() => window.lampStudio.keep());
    const again = await context.newPage();
    await again.goto(web.server.url({}, 'studio.html'));
    await again.waitForFunction(() => window.lampStudio && window.lampStudio.ready);
    const kept = await exportedFiles(again, 'zeltavin');
    for (const ext of ['mag', 'hsp', 'msk']) assert.ok(kept[ext].equals(first[ext]), `${ext} on the next visit`);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
