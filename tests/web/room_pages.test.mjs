// The room's view and remote pages in chromium, against a small room server of the test's
// own on 127.0.0.1 that speaks the room's WebSocket protocol: frames as binary messages
// (x, y, width, height, time, RGBA), the status as JSON text, and {"key"}/{"limit"} from
// the remote. The frames are the native timer's own snapshots.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join } from 'node:path';
import { after, before, test } from 'node:test';

import { decodeIndexedPng, launchBrowser, pageDir, requireBrowser, runNative } from './support.mjs';
import { openRoomPage, readRoomScreen } from './room_page_support.mjs';

const chromium = await requireBrowser();

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png' };
const PAGES = { '/view': 'room/room_view.html', '/control': 'room/room_control.html' };

// One WebSocket message to a client: unmasked, opcode 1 (text) or 2 (binary).
function wsFrame(opcode, payload) {
  const length = payload.length;
  const head = length < 126 ? Buffer.from([0x80 | opcode, length])
    : length < 65536 ? Buffer.from([0x80 | opcode, 126, length >> 8, length & 255])
      : Buffer.concat([Buffer.from([0x80 | opcode, 127]), (() => { const b = Buffer.alloc(8); b.writeBigUInt64BE(BigInt(length)); return b; })()]);
  return Buffer.concat([head, payload]);
}

// The texts a client sent, from its masked frames.
function readClientTexts(buffer, onText) {
  let offset = 0;
  while (buffer.length - offset >= 6) {
    const opcode = buffer[offset] & 15;
    let length = buffer[offset + 1] & 127;
    let at = offset + 2;
    if (length === 126) { length = buffer.readUInt16BE(at); at += 2; }
    if (length === 127) { length = Number(buffer.readBigUInt64BE(at)); at += 8; }
    if (buffer.length < at + 4 + length) break;
    const mask = buffer.subarray(at, at + 4);
    const payload = Buffer.from(buffer.subarray(at + 4, at + 4 + length)).map((byte, i) => byte ^ mask[i % 4]);
    if (opcode === 1) onText(payload.toString('utf8'));
    offset = at + 4 + length;
  }
  return buffer.subarray(offset);
}

// The room server of the test: the page's files, and /ws, which sends each new socket the
// current screen whole, then whatever the test sends.
function fakeRoom() {
  const room = { sockets: new Set(), received: [], screen: null, time: 0, status: null };
  const server = createServer((request, response) => {
    const path = new URL(request.url, 'http://127.0.0.1').pathname;
    const name = PAGES[path] || path.replace(/^\/+/, '');
    const file = join(pageDir, name);
    if (name.includes('..') || !existsSync(file)) { response.writeHead(404).end(); return; }
    response.writeHead(200, { 'Content-Type': TYPES[extname(name)] || 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  server.on('upgrade', (request, socket) => {
    const accept = createHash('sha1').update(`${request.headers['sec-websocket-key']}258EAFA5-E914-47DA-95CA-C5AB0DC85B11`).digest('base64');
    socket.write(`HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ${accept}\r\n\r\n`);
    room.sockets.add(socket);
    let pending = Buffer.alloc(0);
    socket.on('data', (data) => {
      pending = readClientTexts(Buffer.concat([pending, data]), (text) => room.received.push(JSON.parse(text)));
    });
    socket.on('close', () => room.sockets.delete(socket));
    socket.on('error', () => {});
    if (room.screen) socket.write(wsFrame(2, frameMessage(0, 0, 640, 400, room.time, room.screen)));
    if (room.status) socket.write(wsFrame(1, Buffer.from(JSON.stringify(room.status))));
  });
  room.listen = () => new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    room.url = (page, token = 'T0KEN') => `http://127.0.0.1:${server.address().port}${page}?token=${token}`;
    resolve();
  }));
  room.sendAll = (opcode, payload) => { for (const s of room.sockets) s.write(wsFrame(opcode, payload)); };
  room.show = (screen, time) => {
    room.screen = screen;
    room.time = time;
    room.sendAll(2, frameMessage(0, 0, 640, 400, time, screen));
  };
  room.tell = (status) => { room.status = status; room.sendAll(1, Buffer.from(JSON.stringify(status))); };
  room.dropAll = () => { for (const s of room.sockets) s.destroy(); };
  room.close = () => { room.dropAll(); return new Promise((resolve) => server.close(resolve)); };
  return room;
}

// A frame message: the head, then the rectangle of `screen` (640x400 RGBA).
function frameMessage(x, y, width, height, time, screen) {
  const out = Buffer.alloc(12 + width * height * 4);
  out.writeUInt16LE(x, 0); out.writeUInt16LE(y, 2); out.writeUInt16LE(width, 4); out.writeUInt16LE(height, 6);
  out.writeUInt32LE(time, 8);
  for (let row = 0; row < height; ++row) {
    screen.copy(out, 12 + row * width * 4, ((y + row) * 640 + x) * 4, ((y + row) * 640 + x + width) * 4);
  }
  return out;
}

function rgbaOf(png) {
  const { indices, palette } = decodeIndexedPng(png);
  const out = Buffer.alloc(indices.length * 4);
  indices.forEach((index, i) => { out.set([...palette[index], 255], i * 4); });
  return out;
}

// The timer's screen in external mode and while it counts, from the native program.
const native = runNative('zeltavin', { input: 'wait:100 snap:a.png key:i wait:3000 snap:b.png key:q', snapshots: ['a.png', 'b.png'] });
const screens = { external: rgbaOf(native.snapshots['a.png']), counting: rgbaOf(native.snapshots['b.png']) };

let room;
let browser;
before(async () => {
  room = fakeRoom();
  await room.listen();
  browser = await launchBrowser(chromium);
});
after(async () => {
  await browser.close();
  await room.close();
});

const open = (url, options) => openRoomPage(browser, url, options);
const readScreen = readRoomScreen;
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

async function screenBecomes(page, expected, time, timeout = 5000) {
  const until = Date.now() + timeout;
  for (;;) {
    const shown = await readScreen(page);
    if (shown.shownAt === time && shown.digest === sha256(expected)) return;
    if (Date.now() > until) assert.fail(`the view did not show the frame of ${time} ms (it shows ${shown.shownAt})`);
    await page.waitForTimeout(50);
  }
}

test('two views show the panel pixel for pixel, whole and then by changed rectangles', async () => {
  room.show(screens.external, 100);
  const views = [await open(room.url('/view')), await open(room.url('/view'))];
  try {
    for (const { page } of views) await screenBecomes(page, screens.external, 100);
    // Only the bands that changed: the count's digits, as rectangles of the counting screen.
    const changed = Buffer.from(screens.external);
    for (let y = 0; y < 400; y += 16) {
      let differs = false;
      for (let i = y * 640 * 4; i < (y + 16) * 640 * 4; ++i) if (screens.external[i] !== screens.counting[i]) { differs = true; break; }
      if (differs) {
        room.sendAll(2, frameMessage(0, y, 640, 16, 3100, screens.counting));
        screens.counting.copy(changed, y * 640 * 4, y * 640 * 4, (y + 16) * 640 * 4);
      }
    }
    assert.ok(changed.equals(screens.counting), 'the two screens differ only in whole bands');
    room.screen = screens.counting;
    room.time = 3100;
    for (const { page, errors } of views) {
      await screenBecomes(page, screens.counting, 3100);
      assert.deepEqual(errors, []);
      assert.equal(await page.locator('#connection').isVisible(), false);
      // View only: no key of the program on the page.
      assert.equal(await page.locator('button[data-key]').count(), 0);
    }
  } finally {
    for (const { context } of views) await context.close();
  }
});

test('a view says when the connection is lost and catches up by itself when it returns', async () => {
  room.show(screens.external, 100);
  const { page, context, errors } = await open(room.url('/view'));
  try {
    await screenBecomes(page, screens.external, 100);
    room.screen = screens.counting;  // what the panel shows meanwhile
    room.time = 5000;
    room.dropAll();
    await page.locator('#connection', { hasText: 'Connection to the panel lost' }).waitFor({ timeout: 5000 });
    await screenBecomes(page, screens.counting, 5000);
    assert.equal(await page.locator('#connection').isVisible(), false);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a view keeps the screen on: by the wake lock, or where there is none by a muted endless video', async () => {
  const withLock = await open(room.url('/view'));
  const without = await open(room.url('/view'), { init: () => { delete Navigator.prototype.wakeLock; } });
  try {
    await withLock.page.waitForFunction(() => window.lampPanel.wakeLock === 'held', null, { timeout: 5000 });
    await without.page.waitForFunction(() => window.lampPanel.wakeLock === 'video', null, { timeout: 5000 });
    const video = await without.page.evaluate(() => {
      const v = document.getElementById('wake-video');
      return { muted: v.muted, loop: v.loop, playing: !v.paused };
    });
    assert.deepEqual(video, { muted: true, loop: true, playing: true });
    assert.equal(await withLock.page.locator('#wake-video').count(), 0);
  } finally {
    await withLock.context.close();
    await without.context.close();
  }
});

test('the remote shows the state in words, and its buttons and presets send keys and limits', async () => {
  room.show(screens.counting, 3100);
  room.tell({ program: 'zeltavin', mode: 'counting', remaining: 25243, limit: 30000, lamps: [1, 8] });
  const { page, context, errors } = await open(room.url('/control', 'C0NTROL'));
  try {
    await page.locator('#state', { hasText: 'counting 4:12' }).waitFor({ timeout: 5000 });
    room.received.length = 0;
    await page.getByRole('button', { name: 'Stop' }).click();
    room.tell({ program: 'zeltavin', mode: 'external', remaining: 30000, limit: 30000, lamps: [2, 7] });
    await page.locator('#state', { hasText: 'external' }).waitFor({ timeout: 5000 });
    // In external mode a preset sets the limit and starts the count.
    await page.getByRole('button', { name: '3 min' }).click();
    await page.fill('#custom-limit', '1:75');
    await page.getByRole('button', { name: 'Set' }).click();
    assert.equal(await page.textContent('#custom-message'), 'The seconds go up to 59.');
    room.tell({ program: 'zeltavin', mode: 'last minute', remaining: 4200, limit: 18000, lamps: [1, 8, 9] });
    await page.locator('#state', { hasText: 'last minute 0:42' }).waitFor({ timeout: 5000 });
    // While it counts, the typed limit waits for the next start.
    await page.fill('#custom-limit', '1:30');
    await page.getByRole('button', { name: 'Set' }).click();
    await page.waitForFunction(() => window.lampRemote.sent.length === 4);
    await new Promise((resolve) => setTimeout(resolve, 200));
    assert.deepEqual(room.received, [{ key: 101 }, { limit: 18000 }, { key: 105 }, { limit: 9000 }]);
    // The sequence: one big key, no limits.
    room.tell({ program: 'morvisk', mode: 'waiting', lamps: [] });
    await page.locator('#state', { hasText: 'waiting' }).waitFor({ timeout: 5000 });
    assert.equal(await page.locator('#presets').isVisible(), false);
    room.received.length = 0;
    await page.getByRole('button', { name: 'Next (any key)' }).click();
    await page.waitForFunction(() => window.lampRemote.sent.length === 5);
    await new Promise((resolve) => setTimeout(resolve, 200));
    assert.deepEqual(room.received, [{ key: 32 }]);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
