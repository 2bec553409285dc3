// What the browser tests and the browser benchmark share: the check that everything they
// need is there, a static server for build/web on a free port of 127.0.0.1, Debian's
// chromium through playwright-core (and both, started for a test file), native headless
// runs to compare with, and readers of PNG snapshots and of the panel's lamps.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, copyFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { inflateSync } from 'node:zlib';
import { after, before } from 'node:test';

const here = dirname(fileURLToPath(import.meta.url));
export const sourceDir = normalize(join(here, '..', '..'));
export const pageDir = process.env.LAMPPANEL_WEB_PAGE || join(sourceDir, 'build', 'web');
export const chromiumPath = process.env.LAMPPANEL_CHROMIUM || '/usr/bin/chromium';
const driverEntry = join(here, 'node_modules', 'playwright-core', 'index.mjs');

// ctest counts a test that exits with this status as skipped.
export const SKIPPED = 77;

// Ends the process as skipped, with the reason, when something the tests need is missing.
export async function requireBrowser() {
  const missing = [];
  if (!existsSync(chromiumPath)) missing.push(`no chromium at ${chromiumPath} (apt-get install chromium)`);
  if (!existsSync(driverEntry)) missing.push('no playwright-core in tests/web/node_modules (scripts/bootstrap runs npm ci)');
  if (!existsSync(join(pageDir, 'index.html'))) missing.push(`no page in ${pageDir} (make web)`);
  if (missing.length) {
    // CI sets LAMPPANEL_REQUIRE_BROWSER: there a missing browser is a failure, not a skip.
    const required = Boolean(process.env.LAMPPANEL_REQUIRE_BROWSER);
    console.log(`${required ? 'failed' : 'skipped'}: ${missing.join('; ')}`);
    process.exit(required ? 1 : SKIPPED);
  }
  const { chromium } = await import(driverEntry);
  return chromium;
}

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.css': 'text/css', '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.png': 'image/png',
  '.webmanifest': 'application/manifest+json', '.ico': 'image/vnd.microsoft.icon',
};

// Serves the page folder (or `folder`) on 127.0.0.1 on a port the system picks. Only
// files directly in the folder are served.
export async function servePage({ folder = pageDir } = {}) {
  const server = createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname).replace(/^\/+/, '') || 'index.html';
    const path = join(folder, name);
    if (name.includes('/') || name.startsWith('.') || !existsSync(path)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[extname(name)] || 'application/octet-stream', 'Cache-Control': 'no-store' });
    response.end(readFileSync(path));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: (query, file = 'index.html') => `http://127.0.0.1:${port}/${file}?${new URLSearchParams(query)}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

export async function launchBrowser(chromium) {
  return chromium.launch({ executablePath: chromiumPath });
}

// The server and the browser one test file shares: started before its first test and
// closed after its last; with `timerPalette`, also the timer panel's palette, from the
// first snapshot of a native headless run. The fields are set once the tests run.
export function pageAndBrowser(chromium, { timerPalette = false } = {}) {
  const shared = { server: null, browser: null, palette: null };
  before(async () => {
    shared.server = await servePage();
    shared.browser = await launchBrowser(chromium);
    if (timerPalette) {
      const native = runNative('zeltavin', { input: 'wait:100 snap:start.png key:q', snapshots: ['start.png'] });
      shared.palette = decodeIndexedPng(native.snapshots['start.png']).palette;
    }
  });
  after(async () => {
    await shared.browser?.close();
    await shared.server?.close();
  });
  return shared;
}

// Opens the page in a fresh context (empty IndexedDB: a first visit). Every snapshot's
// canvas comes with it, read back with getImageData at the moment it was taken.
export async function openPanel(browser, url, { context = null } = {}) {
  const ctx = context || (await browser.newContext({ viewport: { width: 1024, height: 720 } }));
  const page = await ctx.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.addInitScript(() => {
    window.canvasAtSnapshot = {};
    window.addEventListener('lamppanel-snapshot', (event) => {
      window.canvasAtSnapshot[event.detail.name] = event.detail.pixels;
    });
  });
  await page.goto(url);
  return { page, context: ctx, errors };
}

export async function waitForExit(page, timeout = 30000) {
  await page.waitForFunction(() => window.lampPanel && window.lampPanel.exitStatus !== null, null, { timeout });
  return page.evaluate(() => window.lampPanel.exitStatus);
}

// Bytes cross from the page as base64: far quicker than an array of numbers. `pick` is
// the body of a function of `which` that returns a Uint8Array (or null, or a promise of
// either).
export async function pageBytes(page, pick, argument) {
  const text = await page.evaluate(async ([source, which]) => {
    const bytes = await new Function('which', source)(which);
    if (!bytes) return null;
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(binary);
  }, [pick, argument]);
  return text === null ? null : new Uint8Array(Buffer.from(text, 'base64'));
}

// The canvas as RGBA bytes, read back with getImageData: now (no bytes while no program
// runs), or as it was when the snapshot `name` was taken.
export async function canvasPixels(page, name = null) {
  const bytes = await pageBytes(page, `return which === null
    ? window.lampPanel.readScreen().then((screen) => (screen ? screen.pixels : new Uint8Array(0)))
    : window.canvasAtSnapshot[which];`, name);
  return bytes;
}

// The PNG bytes the page holds for the snapshot `name`.
export function snapshotBytes(page, name) {
  return pageBytes(page, 'return window.lampPanel.snapshots[which];', name);
}

// Runs a native program headless in a copy of the shipped scene (or in a folder of the
// `files` given, name -> bytes) and returns its snapshots by name (the PNG bytes), its
// exit status and its output.
export function runNative(program, { args = [], input, clock = 'virtual', snapshots = [], files: scene = null }) {
  const binary = process.env[`${program.toUpperCase()}_PROGRAM`] || join(sourceDir, 'build', 'release', program, program);
  const folder = mkdtempSync(join(tmpdir(), 'lamp-panel-web-test-'));
  try {
    if (scene) {
      for (const [name, bytes] of Object.entries(scene)) writeFileSync(join(folder, name), bytes);
    } else {
      for (const ext of ['mag', 'hsp']) copyFileSync(join(sourceDir, 'assets', `${program}.${ext}`), join(folder, `${program}.${ext}`));
    }
    let status = 0;
    let output = '';
    try {
      output = execFileSync(binary, args, {
        cwd: folder, encoding: 'latin1', stdio: ['ignore', 'pipe', 'pipe'],
        env: { ...process.env, PC98_DISPLAY: 'headless', PC98_CLOCK: clock, PC98_INPUT: input },
      });
    } catch (error) {
      status = error.status;
      output = error.stdout;
    }
    const files = {};
    for (const name of snapshots) files[name] = existsSync(join(folder, name)) ? readFileSync(join(folder, name)) : null;
    return { status, output, snapshots: files };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// A palette PNG as width, height, palette (RGB triples) and one colour index a pixel.
// Checks every chunk's CRC; zlib checks the image data's Adler-32.
export function decodeIndexedPng(bytes) {
  const data = Buffer.from(bytes);
  if (data.subarray(0, 8).toString('latin1') !== '\x89PNG\r\n\x1a\n') throw new Error('not a PNG');
  let offset = 8;
  let header = null;
  let palette = null;
  const idat = [];
  while (offset < data.length) {
    const length = data.readUInt32BE(offset);
    const type = data.subarray(offset + 4, offset + 8).toString('latin1');
    const body = data.subarray(offset + 8, offset + 8 + length);
    if (crc32(data.subarray(offset + 4, offset + 8 + length)) !== data.readUInt32BE(offset + 8 + length)) {
      throw new Error(`bad CRC in ${type}`);
    }
    if (type === 'IHDR') header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colour: body[9] };
    if (type === 'PLTE') palette = Array.from({ length: length / 3 }, (_, i) => [body[3 * i], body[3 * i + 1], body[3 * i + 2]]);
    if (type === 'IDAT') idat.push(body);
    offset += 12 + length;
  }
  if (!header || header.depth !== 8 || header.colour !== 3 || !palette) throw new Error('not an 8-bit palette PNG');
  const raw = inflateSync(Buffer.concat(idat));
  const { width, height } = header;
  const indices = new Uint8Array(width * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (width + 1)];
    const row = raw.subarray(y * (width + 1) + 1, (y + 1) * (width + 1));
    for (let x = 0; x < width; ++x) {
      const left = x > 0 ? indices[y * width + x - 1] : 0;
      const up = y > 0 ? indices[(y - 1) * width + x] : 0;
      const corner = x > 0 && y > 0 ? indices[(y - 1) * width + x - 1] : 0;
      const predictor = [0, left, up, (left + up) >> 1, paeth(left, up, corner)][filter];
      if (predictor === undefined) throw new Error(`unknown filter ${filter}`);
      indices[y * width + x] = (row[x] + predictor) & 0xFF;
    }
  }
  return { width, height, palette, indices };
}

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
export function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

// The picture a snapshot shows, as the canvas holds it: RGBA, opaque.
export function pngToRgba(png) {
  const rgba = new Uint8Array(png.width * png.height * 4);
  png.indices.forEach((index, i) => {
    rgba.set([...png.palette[index], 255], 4 * i);
  });
  return rgba;
}

// The first pixel where two RGBA pictures differ, or null when they are the same.
export function firstDifference(a, b, width = 640) {
  if (a.length !== b.length) return `sizes differ: ${a.length} and ${b.length} bytes`;
  for (let i = 0; i < a.length; ++i) {
    if (a[i] !== b[i]) {
      const pixel = i >> 2;
      return `pixel (${pixel % width}, ${Math.floor(pixel / width)}): ${Array.from(a.subarray(pixel * 4, pixel * 4 + 4))} against ${Array.from(b.subarray(pixel * 4, pixel * 4 + 4))}`;
    }
  }
  return null;
}

// The lamps of a scene: number -> seed pixel, from its hot-spot file ("number x y").
export function lampSeeds(program) {
  const seeds = new Map();
  for (const line of readFileSync(join(sourceDir, 'assets', `${program}.hsp`), 'latin1').split('\n')) {
    const [n, x, y] = line.trim().split(/\s+/).map(Number);
    if (Number.isInteger(n) && Number.isInteger(x) && Number.isInteger(y)) seeds.set(n, [x, y]);
  }
  return seeds;
}

// A lamp is lit when the colour at its seed is a palette entry with bit 3 of its index.
export function lampLit(rgba, palette, [x, y]) {
  const at = 4 * (y * 640 + x);
  const colour = [rgba[at], rgba[at + 1], rgba[at + 2]];
  const matches = palette.map((entry, index) => (entry.every((v, k) => v === colour[k]) ? index : -1)).filter((i) => i >= 0);
  if (!matches.length) throw new Error(`colour ${colour} at (${x}, ${y}) is in no palette entry`);
  const lit = matches.map((index) => (index & 8) !== 0);
  if (lit.some((v) => v !== lit[0])) throw new Error(`colour ${colour} at (${x}, ${y}) is both a lit and a dark entry`);
  return lit[0];
}

const SEVEN_SEGMENTS = { 0x3F: '0', 0x06: '1', 0x5B: '2', 0x4F: '3', 0x66: '4', 0x6D: '5', 0x7D: '6', 0x27: '7', 0x7F: '8', 0x6F: '9', 0x00: ' ' };

// The timer panel as a reader sees it: its five digits as "M:SS.HH" and its lamps.
export function readTimerPanel(rgba, palette) {
  const seeds = lampSeeds('zeltavin');
  let digits = '';
  for (let position = 1; position <= 5; ++position) {
    let pattern = 0;
    for (let segment = 0; segment < 7; ++segment) {
      if (lampLit(rgba, palette, seeds.get(100 * position + segment + 1))) pattern |= 1 << segment;
    }
    digits += SEVEN_SEGMENTS[pattern] ?? '?';
  }
  const lamp = (n) => lampLit(rgba, palette, seeds.get(n));
  return {
    time: `${digits[0]}:${digits.slice(1, 3)}.${digits.slice(3)}`,
    internal: lamp(1), external: lamp(2), timeUp: lamp(5), standby: lamp(7), counting: lamp(8), lastMinute: lamp(9),
  };
}

// M:SS.HH as hundredths of a second.
// The timer panel as the page shows it once `wanted` holds for it, looked at every 30 ms
// for at most `timeout` ms; a test fails with what it last saw when it never does.
export async function timerPanelWhen(page, palette, wanted, timeout = 10000) {
  const until = Date.now() + timeout;
  let seen;
  while (Date.now() < until) {
    try {
      seen = readTimerPanel(await canvasPixels(page), palette);
      if (wanted(seen)) return seen;
    } catch (error) {
      seen = error.message;  // no picture yet
    }
    await new Promise((done) => setTimeout(done, 30));
  }
  throw new Error(`the panel never showed what was wanted; last seen ${JSON.stringify(seen)}`);
}

export function hundredths(time) {
  const [, m, s, h] = /^(\d):(\d\d)\.(\d\d)$/.exec(time);
  return (Number(m) * 60 + Number(s)) * 100 + Number(h);
}
