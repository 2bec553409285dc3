// Scene archives and hot-spot files as a hostile sender makes them. An archive is read
// off the page's thread and only the entries of the scene are unpacked, each only up to
// what a scene can hold: a 5 GiB zip bomb is refused with a reason without holding the
// page's thread (unpacked there it held it for about 26 s; the figure itself, a few tens
// of milliseconds, is in docs/PERFORMANCE.md), and the open work stays. Bad archives are refused in words
// for a person; a hot-spot file beside the picture in another folder is used; every
// hot-spot line not taken is listed in the studio as lamptool check lists it.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { constants, deflateRawSync } from 'node:zlib';

import { crc32, pageAndBrowser, requireBrowser, sourceDir } from './support.mjs';
import { hotSpotLamps, lamptool, openStudio } from './studio_support.mjs';

const chromium = await requireBrowser();
const web = pageAndBrowser(chromium);

const shipped = (ext) => readFileSync(join(sourceDir, 'assets', `zeltavin.${ext}`));

// A zip archive of `entries` ({name, data} packed with deflate, or with `packed` bytes,
// `method` and a declared `size` of its own); sizes past 4 GiB in a ZIP64 field.
function zipOf(entries) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const entry of entries) {
    const name = Buffer.from(entry.name);
    const method = entry.method ?? 8;
    const packed = entry.packed ?? (method === 8 ? deflateRawSync(entry.data) : entry.data);
    const size = entry.size ?? entry.data.length;
    const crc = entry.data ? crc32(entry.data) : 0;
    const wide = size > 0xFFFFFFFE;
    const extra = Buffer.alloc(wide ? 12 : 0);
    if (wide) {
      extra.writeUInt16LE(1, 0);
      extra.writeUInt16LE(8, 2);
      extra.writeBigUInt64LE(BigInt(size), 4);
    }
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034B50, 0);
    local.writeUInt16LE(wide ? 45 : 20, 4);
    local.writeUInt16LE(method, 8);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(packed.length, 18);
    local.writeUInt32LE(wide ? 0xFFFFFFFF : size, 22);
    local.writeUInt16LE(name.length, 26);
    local.writeUInt16LE(extra.length, 28);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014B50, 0);
    central.writeUInt16LE(wide ? 45 : 20, 4);
    central.writeUInt16LE(wide ? 45 : 20, 6);
    central.writeUInt16LE(method, 10);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(packed.length, 20);
    central.writeUInt32LE(wide ? 0xFFFFFFFF : size, 24);
    central.writeUInt16LE(name.length, 28);
    central.writeUInt16LE(extra.length, 30);
    central.writeUInt32LE(offset, 42);
    locals.push(local, name, extra, packed);
    centrals.push(central, name, extra);
    offset += local.length + name.length + extra.length + packed.length;
  }
  const directory = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054B50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

// 5 GiB of zeros in 5.3 MB: one flushed deflate block of 1 MiB of zeros, 5120 times over,
// then an empty last block.
const BOMB_BYTES = 5 * 2 ** 30;
const bombStream = (() => {
  const block = deflateRawSync(Buffer.alloc(1 << 20), { level: 9, finishFlush: constants.Z_SYNC_FLUSH });
  return Buffer.concat([...Array(BOMB_BYTES / 2 ** 20).fill(block), Buffer.from([0x03, 0x00])]);
})();

// Deterministic noise.
function noise(length, seed) {
  const bytes = Buffer.alloc(length);
  let state = seed;
  for (let i = 0; i < length; ++i) {
    state = (state * 1103515245 + 12345) >>> 0;
    bytes[i] = state >>> 24;
  }
  return bytes;
}

// Opens `bytes` as the file `name` in the studio, watching the page's thread: the long
// tasks (over 50 ms) while it is read, summed; the error message, or null.
async function openWatched(page, bytes, name) {
  await page.evaluate((text) => {
    window.archiveForTest = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  }, Buffer.from(bytes).toString('base64'));
  return page.evaluate(async (fileName) => {
    const long = [];
    const observer = new PerformanceObserver((list) => long.push(...list.getEntries().map((e) => e.duration)));
    observer.observe({ type: 'longtask' });
    let error = null;
    const started = performance.now();
    try {
      await window.lampStudio.open(window.archiveForTest, fileName);
    } catch (e) {
      error = e.message;
    }
    const took = performance.now() - started;
    await new Promise((resolve) => setTimeout(resolve, 100));  // the last long task's entry
    observer.disconnect();
    return { error, longTasks: long.reduce((a, b) => a + b, 0), took };
  }, name);
}

const mag = shipped('mag');
const hsp = shipped('hsp');

const REFUSED = [
  {
    name: 'a 5 GiB zip bomb as the hot-spot file, its size told',
    archive: () => zipOf([{ name: 'zeltavin.mag', data: mag }, { name: 'zeltavin.hsp', packed: bombStream, size: BOMB_BYTES }]),
    error: "bomb.zip: 'zeltavin.hsp' in the archive unpacks to 5.0 GiB, more than the 16.0 MiB a scene's hot-spot file can hold: it is not opened",
  },
  {
    name: 'a 5 GiB zip bomb as the hot-spot file, its size a lie',
    archive: () => zipOf([{ name: 'zeltavin.mag', data: mag }, { name: 'zeltavin.hsp', packed: bombStream, size: 1000 }]),
    error: "bomb.zip: 'zeltavin.hsp' in the archive unpacks to more than 16.0 MiB, the most a scene's hot-spot file can hold: it is not opened",
  },
  {
    name: 'a 5 GiB zip bomb as the picture, its size a lie',
    archive: () => zipOf([{ name: 'zeltavin.mag', packed: bombStream, size: 1000 }]),
    error: "bomb.zip: 'zeltavin.mag' in the archive unpacks to more than 1.1 MiB, the most a scene's picture can hold: it is not opened",
  },
  {
    name: 'two entries of one name',
    archive: () => zipOf([{ name: 'a.mag', data: mag }, { name: 'a.hsp', data: hsp }, { name: 'a.hsp', data: Buffer.from('1 2 3\n') }]),
    error: "bomb.zip: the archive holds 'a.hsp' twice: which one is meant cannot be told",
  },
  {
    name: 'an entry packed in a way fflate does not know',
    archive: () => zipOf([{ name: 'a.mag', data: mag, packed: mag, method: 12 }]),
    error: "bomb.zip: 'a.mag' in the archive is packed in a way the studio cannot unpack (method 12): pack it with the usual method (deflate)",
  },
  {
    name: 'an entry whose packed data is broken',
    archive: () => zipOf([{ name: 'a.mag', data: mag, packed: noise(4000, 7) }]),
    error: "bomb.zip: the archive is damaged: 'a.mag' cannot be unpacked",
  },
];

// Long tasks on the page's thread while an archive opens: opening the scene itself takes
// some (more on a loaded machine); a bomb unpacked there would take seconds.
const kThreadHeldAtMost = 1000;

test('hostile archives are refused in words, off the page\'s thread, and the open work stays', async () => {
  const { page, context, errors } = await openStudio(web.browser, web.server);
  try {
    await page.click('[data-shipped="zeltavin"]');
    const before = await page.evaluate(() => window.lampStudio.seeds());
    for (const { name, archive, error } of REFUSED) {
      const opened = await openWatched(page, archive(), 'bomb.zip');
      assert.equal(opened.error, error, name);
      assert.ok(opened.longTasks < kThreadHeldAtMost,
                `${name}: ${opened.longTasks.toFixed(0)} ms of long tasks on the page's thread`);
      assert.ok(opened.took < 5000, `${name}: refused after ${opened.took.toFixed(0)} ms`);
      assert.deepEqual(await page.evaluate(() => window.lampStudio.seeds()), before, `${name}: the work stays`);
    }
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('an archive opens with only its scene unpacked: a bomb beside it and a .hsp in another folder', async () => {
  const { page, context, errors } = await openStudio(web.browser, web.server);
  try {
    const archive = zipOf([
      { name: 'junk/filler.bin', packed: bombStream, size: BOMB_BYTES },
      { name: 'pictures/zeltavin.mag', data: mag },
      { name: 'spots/zeltavin.hsp', data: hsp },
    ]);
    const opened = await openWatched(page, archive, 'scene.zip');
    assert.equal(opened.error, null);
    assert.ok(opened.longTasks < kThreadHeldAtMost, `${opened.longTasks.toFixed(0)} ms of long tasks`);
    const lamps = await page.evaluate(() => window.lampStudio.seeds().length);
    assert.equal(lamps, hotSpotLamps(hsp).length);
    assert.deepEqual(await page.evaluate(() => window.lampStudio.missing()), []);
    assert.equal(await page.textContent('#status'), 'scene.zip open: pictures/zeltavin.mag and spots/zeltavin.hsp');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// Lines the programs do not take, one of each way.
const HOSTILE_LINES = [
  '\xEF\xBB\xBF101 60 60',       // a byte-order mark before the first line
  '5 100 240',                   // taken
  '102 100\x00 45',              // a NUL cuts the line to two numbers
  '\x1B]0;title\x07\x1B[2J 9 40 40',  // control bytes that would reach a terminal
  '103 99999 10',                // a number outside 16 bits
  '104 700 10',                  // x outside the panel
  '105 10 500',                  // y outside the panel
  '106 10',                      // two numbers only
  '# a comment',                 // not listed: a comment
  '',                            // not listed: a blank line
  `8 300 240 ${'x'.repeat(200)}`,  // taken, then its rest read as a line of its own
];

// "LINE: what" of a listed line, without the file's name and the line's text.
const lineAndReason = (line) => line.replace(/^[^:]*:/, '').replace(/ '[^]*$/, '');

// "LINE: what" of every line lamptool check says is not taken.
const notTaken = (output) => output.split('\n').filter((l) => /\.hsp:\d+: (skipped|line longer)/.test(l)).map(lineAndReason);

test('every hot-spot line not taken is listed, as lamptool check lists it, also from an archive', async () => {
  const { page, context, errors } = await openStudio(web.browser, web.server);
  try {
    const text = Buffer.from(HOSTILE_LINES.join('\n'), 'latin1');
    const check = lamptool('check', 'zeltavin', { 'zeltavin.mag': mag, 'zeltavin.hsp': text });
    const expected = notTaken(check.output);
    assert.equal(expected.length, 9, check.output);
    const listed = () => page.evaluate(() => [...document.querySelectorAll('#warning-list [data-group="skipped"] li')].map((li) => li.textContent));

    await page.evaluate(async ([m, h]) => {
      await window.lampStudio.open(Uint8Array.from(m), 'zeltavin.mag');
      await window.lampStudio.open(Uint8Array.from(h), 'zeltavin.hsp');
    }, [[...mag], [...text]]);
    assert.deepEqual((await listed()).map(lineAndReason), expected);
    assert.equal(await page.textContent('#status'), 'zeltavin.hsp open; 9 lines of zeltavin.hsp not taken (listed under Checks)');
    const shown = await listed();
    assert.ok(shown.some((l) => l.includes("'\\x1b]0;title\\x07\\x1b[2J 9 40 40'")), shown.join('\n'));
    assert.deepEqual(await page.evaluate(() => window.lampStudio.seeds().map((s) => s.number)), [5, 8]);

    // Random bytes as the archive's hot-spot file: no lamp, and its lines listed.
    const random = noise(4096, 11);
    const opened = await openWatched(page, zipOf([{ name: 'zeltavin.mag', data: mag }, { name: 'zeltavin.hsp', data: random }]), 'noise.zip');
    assert.equal(opened.error, null);
    const randomCheck = notTaken(lamptool('check', 'zeltavin', { 'zeltavin.mag': mag, 'zeltavin.hsp': random }).output);
    assert.match(await page.textContent('#status'), new RegExp(`^noise\\.zip open: zeltavin\\.mag and zeltavin\\.hsp; ${randomCheck.length} lines of zeltavin\\.hsp not taken \\(listed under Checks\\)$`));
    assert.ok(randomCheck.length > 0);
    const randomListed = await listed();
    assert.deepEqual(randomListed.slice(0, 50).map(lineAndReason), randomCheck.slice(0, 50));
    if (randomCheck.length > 50) assert.equal(randomListed[50], `and ${randomCheck.length - 50} more lines not taken`);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
