// The room under attack, with the real panel counting on the real clock: refused tokens,
// a view token pressing keys, a cross-site post, a foreign Host, 1,000 connections, a
// request flood, a client reading a byte a second and a 100 MB message, all on
// 127.0.0.1 and bounded. The panel must count on untouched (no key reaches it) and end
// normally, and a view beside the slow one keeps getting the count. (The slow reader is
// not waited out: the loopback's socket buffers hold about a minute of a headless
// panel's frames before the server's own bound is reached.)
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import http from 'node:http';
import net from 'node:net';
import { test } from 'node:test';

import { SKIPPED } from './support.mjs';
import { clientFrame, endOf, rawWebSocket, roomMissing, startRoom } from './room_live_support.mjs';

const missing = roomMissing();
if (missing) {
  console.log(`skipped: ${missing}`);
  process.exit(SKIPPED);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// curl's status code and body, with any extra arguments.
function curl(url, ...args) {
  const out = execFileSync('curl', ['-sS', '--max-time', '5', '-o', '-', '-w', '\n%{http_code}', ...args, url], { encoding: 'utf8' });
  const at = out.lastIndexOf('\n');
  return { body: out.slice(0, at), code: Number(out.slice(at + 1)) };
}

// Resolves once the socket is closed, or with false after `ms`.
const closedWithin = (socket, ms) => new Promise((resolve) => {
  if (socket.destroyed) { resolve(true); return; }
  const timer = setTimeout(() => resolve(false), ms);
  socket.on('close', () => { clearTimeout(timer); resolve(true); });
  socket.on('error', () => {});
});

test('attacks on the room reach nothing, and the panel counts on and ends normally', { timeout: 110000 }, async () => {
  const room = startRoom('zeltavin', { clock: 'real', input: 'wait:100 key:i wait:100000 key:q' });
  let trickle = null;
  const sockets = [];
  try {
    await room.ready;
    const startedAt = Date.now();
    const control = room.controlToken;
    const wrong = control.replace(/^./, (c) => (c === '0' ? '1' : '0'));

    // A client that reads a byte a second, from the start to the end of the attacks.
    const slow = await rawWebSocket(room.port, `/ws?token=${room.viewToken}`);
    assert.equal(slow.status, 101);
    sockets.push(slow.socket);
    trickle = setInterval(() => slow.socket.read(1), 1000);
    // A view that reads everything, beside it.
    const reader = await rawWebSocket(room.port, `/ws?token=${room.viewToken}`);
    sockets.push(reader.socket);
    let readerBytes = 0;
    reader.socket.on('data', (data) => { readerBytes += data.length; });
    reader.socket.resume();

    // Refused alike: no token, a wrong one, a view token for a key, a cross-site post, a foreign Host.
    const refused = [
      [`${room.base}/api/key/q`],
      [`${room.base}/api/key/q?token=${wrong}`],
      [`${room.base}/api/status?token=${wrong}`],
      [`${room.base}/control?token=${room.viewToken}`],
      [`${room.base}/api/key/q?token=${room.viewToken}`],
      [`${room.base}/api/key/q?token=${control}`, '-X', 'POST', '-H', 'Origin: http://elsewhere.example'],
      [`${room.base}/api/key/q?token=${control}`, '-X', 'POST', '-H', 'Sec-Fetch-Site: cross-site'],
      [`${room.base}/api/key/q?token=${control}`, '-H', `Host: elsewhere.example:${room.port}`],
      [`${room.base}/view?token=${room.viewToken}`, '-H', 'Host: elsewhere.example'],
    ];
    for (const [url, ...args] of refused) assert.deepEqual(curl(url, ...args), { body: 'forbidden\n', code: 403 }, `${url} ${args.join(' ')}`);
    for (const token of ['', wrong]) assert.equal((await rawWebSocket(room.port, `/ws?token=${token}`)).status, 403);

    // A view token's socket that sends a key is ended, and the key goes nowhere.
    const viewer = await rawWebSocket(room.port, `/ws?token=${room.viewToken}`);
    sockets.push(viewer.socket);
    viewer.socket.resume();
    viewer.socket.write(clientFrame(1, Buffer.from('{"key":113}')));
    assert.ok(await closedWithin(viewer.socket, 5000), 'a view socket that sends a key is ended');

    // A 100 MB message on a remote's socket: refused long before its end.
    const big = await rawWebSocket(room.port, `/ws?token=${control}`);
    sockets.push(big.socket);
    big.socket.resume();
    const bigClosed = closedWithin(big.socket, 10000);
    const length = 100 * 1024 * 1024;
    big.socket.write(clientFrame(2, Buffer.alloc(0), length).subarray(0, 14));
    const chunk = Buffer.alloc(1024 * 1024, 0x71);
    let written = 0;
    while (written < length && !big.socket.destroyed) {
      if (!big.socket.write(chunk)) await Promise.race([new Promise((r) => big.socket.once('drain', r)), bigClosed]);
      written += chunk.length;
    }
    assert.ok(await bigClosed, 'a 100 MB message ends its socket');
    assert.ok(written < length, `the server read all ${written} bytes of a message over its bound`);

    // 1,000 connections at once, each sending half a request (those over the server's bound
    // are closed at once); then all gone.
    const many = await Promise.all(Array.from({ length: 1000 }, () => new Promise((resolve) => {
      const socket = net.connect(room.port, '127.0.0.1', () => { socket.write('GET /api/status HTTP/1.1\r\n'); resolve(socket); });
      socket.on('error', () => resolve(socket));
    })));
    await sleep(500);
    for (const socket of many) socket.destroy();
    await sleep(200);
    assert.equal(curl(`${room.base}/api/status?token=${wrong}`).code, 403, 'the server answers once the 1,000 are gone');

    // A flood: at most 10,000 requests a second for 5 s, with a wrong token.
    const agent = new http.Agent({ keepAlive: true, maxSockets: 64 });
    const flood = { sent: 0, answered: 0, refused: 0, failed: 0 };
    const floodEnd = Date.now() + 5000;
    const get = () => new Promise((resolve) => {
      const request = http.get({ agent, host: '127.0.0.1', port: room.port, path: `/api/key/q?token=${wrong}` }, (response) => {
        response.resume();
        response.on('end', () => { flood.answered++; if (response.statusCode === 403) flood.refused++; resolve(); });
      });
      request.on('error', () => { flood.failed++; resolve(); });
    });
    const inFlight = new Set();
    while (Date.now() < floodEnd) {
      const second = Date.now();
      for (let i = 0; i < 1000 && Date.now() < floodEnd; ++i) {
        flood.sent++;
        const p = get().then(() => inFlight.delete(p));
        inFlight.add(p);
        if (inFlight.size >= 256) await Promise.race(inFlight);
      }
      await sleep(Math.max(0, 100 - (Date.now() - second)));
    }
    await Promise.all(inFlight);
    agent.destroy();
    console.log(`# flood: ${flood.sent} requests in 5 s, ${flood.refused} refused with 403, ${flood.failed} not answered`);
    assert.equal(flood.answered, flood.refused, 'every answer of the flood is a refusal');

    // The slow reader holds up no other view: the one beside it still gets the count.
    const before = readerBytes;
    await sleep(1000);
    assert.ok(readerBytes - before > 1000, `a view got ${readerBytes - before} bytes in the last second`);
    assert.ok(!reader.socket.destroyed);

    // The panel has counted on since its start, never stopped nor started again.
    const now = JSON.parse(curl(`${room.base}/api/status?token=${control}`).body);
    const elapsed = (Date.now() - startedAt) / 10;
    assert.ok(now.mode === 'counting' || now.mode === 'last minute', `mode ${now.mode}`);
    assert.ok(now.remaining < 30000 - elapsed + 50 && now.remaining > 30000 - elapsed - 100, `remaining ${now.remaining} after ${elapsed} hundredths`);
    assert.equal(curl(`${room.base}/api/key/q?token=${control}`).body, '{"key":113}\n');
    const end = await endOf(room);
    assert.deepEqual(end, { status: 0, signal: null }, room.stderr);
  } finally {
    clearInterval(trickle);
    for (const socket of sockets) socket.destroy();
    room.remove();
  }
});
