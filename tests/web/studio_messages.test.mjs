// What the studio's status line says, for a person: files it cannot open are named as the
// person named them, an export that no lamp can come from says why, and an export of the
// three files says what went out (not the archive opened before).
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { pageAndBrowser, requireBrowser, sourceDir } from './support.mjs';
import { RED, openDrawnPicture, openStudio } from './studio_support.mjs';

const chromium = await requireBrowser();
const web = pageAndBrowser(chromium);

// Drops `files` ([name, bytes]) on the picture, as a person does, and waits for the
// status line to change.
async function drop(page, files) {
  const before = await page.textContent('#status');
  await page.evaluate((list) => {
    const transfer = new DataTransfer();
    for (const [name, bytes] of list) transfer.items.add(new File([Uint8Array.from(bytes)], name));
    document.getElementById('stage').dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: transfer }));
  }, files.map(([name, bytes]) => [name, [...bytes]]));
  await page.waitForFunction((text) => document.getElementById('status').textContent !== text, before);
  return page.textContent('#status');
}

const REFUSED_FILES = [
  { name: 'broken.mag', bytes: Buffer.from('MAKI02  no end to this comment'), status: "File 'broken.mag' is not MAG Format" },
  { name: 'notes.txt', bytes: Buffer.from('not a picture at all'), status: 'notes.txt is not a picture this browser can read, nor a .mag, a .hsp or a scene archive' },
  { name: 'alone.hsp', bytes: Buffer.from('1 10 10\n'), status: 'alone.hsp: open a picture before its hot-spot file' },
];

// The picture the studio shows, as RGBA bytes in base64.
const shownPicture = (page) => page.evaluate(() => {
  const data = document.getElementById('shown').getContext('2d').getImageData(0, 0, 640, 400).data;
  let binary = '';
  for (let i = 0; i < data.length; i += 0x8000) binary += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
  return btoa(binary);
});

test('a file the studio cannot open is named as the person named it, and the work stays as it was', async () => {
  const { page, context, errors } = await openStudio(web.browser, web.server);
  try {
    for (const { name, bytes, status } of REFUSED_FILES) assert.equal(await drop(page, [[name, bytes]]), status, name);
    // With a work open: after a refused file a change still draws the work's picture.
    await page.click('[data-shipped="zeltavin"]');
    const before = await shownPicture(page);
    for (const { name, bytes, status } of REFUSED_FILES.slice(0, 2)) {
      assert.equal(await drop(page, [[name, bytes]]), status, name);
      await page.evaluate(() => { window.lampStudio.seed(1, 600, 10); window.lampStudio.unseed(1, 600, 10); });
      assert.ok((await shownPicture(page)) === before, `${name}: the picture of the work is shown`);
    }
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('exports say what went out, and why nothing can when the first lamp is over the tile limit', async () => {
  const { page, context, errors } = await openStudio(web.browser, web.server);
  try {
    const shipped = (ext) => readFileSync(join(sourceDir, 'assets', `zeltavin.${ext}`));
    await drop(page, [['zeltavin.mag', shipped('mag')], ['zeltavin.hsp', shipped('hsp')]]);
    await page.evaluate(async () => {
      const archive = await window.lampStudio.exportArchive('timer');
      await window.lampStudio.open(archive, 'timer.zip');
    });
    await page.fill('#base', 'timer');
    await page.click('#export-files');
    assert.equal(await page.textContent('#status'), 'timer.mag, timer.hsp and timer.msk exported');

    // The whole panel in one lamp colour: a region of 1000 tiles.
    await openDrawnPicture(page, [{ colour: RED, rect: [0, 0, 640, 400] }], '');
    await page.evaluate(() => {
      window.lampStudio.lampColourAt(5, 5);
      window.lampStudio.program('morvisk');
      window.lampStudio.seed(1, 5, 5);
    });
    await page.click('#export-files');
    assert.equal(await page.textContent('#status'),
      'no lamp is built: lamp 1, the first seed\'s, is over the limit of 199 tiles, and no lamp after it is built');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
