// The page's icons are all there: the ones index.html and its manifest name, and
// favicon.ico, which a browser asks for by that name where a page links none (the
// studio), holding the page's own icon. Loading the page asks for nothing missing.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { openPanel, pageAndBrowser, requireBrowser } from './support.mjs';

const chromium = await requireBrowser();
const web = pageAndBrowser(chromium);

// Each file's status, type and bytes, fetched by the page itself.
const fetchAll = (page, names) => page.evaluate(async (files) => Promise.all(files.map(async (name) => {
  const response = await fetch(name, { cache: 'no-store' });
  return { name, status: response.status, type: response.headers.get('content-type'), bytes: [...new Uint8Array(await response.arrayBuffer())] };
})), names);

test('every icon the page names is served, favicon.ico too', async () => {
  const { page, context, errors } = await openPanel(web.browser, web.server.url({ program: 'zeltavin' }));
  const missing = [];
  page.on('response', (response) => { if (response.status() >= 400) missing.push(`${response.status()} ${response.url()}`); });
  try {
    await page.reload();
    await page.waitForFunction(() => document.body.dataset.state === 'running');
    const linked = await page.evaluate(() => [...document.querySelectorAll('link[rel~="icon"], link[rel="apple-touch-icon"]')].map((link) => link.getAttribute('href')));
    const manifest = await page.evaluate(() => fetch('manifest.webmanifest').then((response) => response.json()));
    const named = [...linked, ...manifest.icons.map((icon) => icon.src)];
    assert.ok(named.includes('favicon.png'), `the page links its icon: ${named}`);
    for (const file of await fetchAll(page, named)) {
      assert.equal(file.status, 200, file.name);
      assert.match(file.type, /^image\/png/, file.name);
    }

    const [ico, png] = await fetchAll(page, ['favicon.ico', 'favicon.png']);
    assert.equal(ico.status, 200, 'favicon.ico');
    const bytes = Buffer.from(ico.bytes);
    // An icon file of one picture: reserved 0, type 1, one entry; the entry's size and
    // offset lead to the PNG.
    assert.deepEqual([bytes.readUInt16LE(0), bytes.readUInt16LE(2), bytes.readUInt16LE(4)], [0, 1, 1]);
    const size = bytes.readUInt32LE(6 + 8);
    const offset = bytes.readUInt32LE(6 + 12);
    assert.equal(offset + size, bytes.length);
    assert.ok(bytes.subarray(offset).equals(Buffer.from(png.bytes)), 'favicon.ico holds the linked icon');
    assert.deepEqual([bytes[6], bytes[7]], [png.bytes[19], png.bytes[23]], 'its entry gives the picture\'s size');

    assert.deepEqual(missing, [], 'nothing the page asked for was missing');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
