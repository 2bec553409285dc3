// Figures of the room with the real panel (headless, real clock), on 127.0.0.1:
// - key to frame: a remote's key on its WebSocket until the first frame of the changed
//   screen reaches a view on the loopback, ROUNDS times;
// - bytes a second to a view while the timer counts;
// - countdown drift with the room under attack (a flood of wrong-token requests and five
//   views) against a run without the room: the time from the start (the instant of a
//   snapshot written just before the power source starts the count, seen by inotify)
//   to the time-up's "power-off requested" line, less the count's length.
// Run: node bench/room/room_live_figures.mjs [SECONDS_OF_COUNT, default 60]
import { spawn } from 'node:child_process';
import { copyFileSync, mkdtempSync, rmSync, watch } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { sourceDir } from '../../tests/web/support.mjs';
import { clientFrame, rawWebSocket, startRoom } from '../../tests/web/room_live_support.mjs';

const countSeconds = Number(process.argv[2] || 60);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const now = () => Number(process.hrtime.bigint()) / 1e6;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Frames (binary messages) of a raw view, as they arrive: calls onFrame(time of arrival).
function readFrames(socket, onFrame, onBytes) {
  let pending = Buffer.alloc(0);
  socket.on('data', (data) => {
    onBytes(data.length);
    pending = Buffer.concat([pending, data]);
    for (;;) {
      if (pending.length < 2) return;
      let length = pending[1] & 127;
      let at = 2;
      if (length === 126) { if (pending.length < 4) return; length = pending.readUInt16BE(2); at = 4; }
      if (length === 127) { if (pending.length < 10) return; length = Number(pending.readBigUInt64BE(2)); at = 10; }
      if (pending.length < at + length) return;
      if ((pending[0] & 15) === 2) onFrame(now());
      pending = pending.subarray(at + length);
    }
  });
  socket.resume();
}

async function keyToFrameAndBytes() {
  const room = startRoom('zeltavin', { clock: 'real', input: 'wait:600000 key:q' });
  try {
    await room.ready;
    const view = await rawWebSocket(room.port, `/ws?token=${room.viewToken}`);
    let lastFrame = 0;
    let bytes = 0;
    const waiters = [];
    readFrames(view.socket, (at) => { lastFrame = at; while (waiters.length) waiters.shift()(at); }, (n) => { bytes += n; });
    const remote = await rawWebSocket(room.port, `/ws?token=${room.controlToken}`);
    remote.socket.resume();
    await sleep(1000);
    const latencies = [];
    for (let round = 0; round < 20; ++round) {
      const key = round % 2 === 0 ? 105 : 101;  // i starts, e stops
      const frame = new Promise((resolve) => waiters.push(resolve));
      const sent = now();
      remote.socket.write(clientFrame(1, Buffer.from(JSON.stringify({ key }))));
      latencies.push((await frame) - sent);
      await sleep(round % 2 === 0 ? 1200 : 400);
    }
    // Counting: bytes over 5 s.
    remote.socket.write(clientFrame(1, Buffer.from('{"key":105}')));
    await sleep(500);
    const from = bytes;
    await sleep(5000);
    const perSecond = (bytes - from) / 5;
    remote.socket.write(clientFrame(1, Buffer.from('{"key":113}')));
    view.socket.destroy();
    remote.socket.destroy();
    void lastFrame;
    return { latencies, perSecond };
  } finally {
    room.remove();
  }
}

// One countdown of countSeconds: the drift in ms. With `room`, under attack meanwhile.
async function drift(withRoom) {
  const input = `wait:1000 snap:start.png power:battery wait:${countSeconds * 1000 + 2000} key:q`;
  const args = ['-note', '-off', '-limit', String(countSeconds)];
  const extraEnv = { PC98_POWEROFF: 'log', PC98_POWER: 'ac' };
  let room = null;
  let child;
  let folder;
  if (withRoom) {
    room = startRoom('zeltavin', { clock: 'real', input, args, extraEnv });
    child = room.child;
    folder = room.folder;
  } else {
    folder = mkdtempSync(join(tmpdir(), 'lamp-panel-drift-'));
    for (const ext of ['mag', 'hsp']) copyFileSync(join(sourceDir, 'assets', `zeltavin.${ext}`), join(folder, `zeltavin.${ext}`));
    child = spawn(join(sourceDir, 'build', 'release', 'zeltavin', 'zeltavin'), args, {
      cwd: folder, stdio: ['ignore', 'ignore', 'pipe'],
      env: { ...process.env, PC98_DISPLAY: 'headless', PC98_CLOCK: 'real', PC98_INPUT: input, ...extraEnv },
    });
  }
  let started = null;
  const watcher = watch(folder, (event, name) => { if (name === 'start.png' && started === null) started = now(); });
  const timeUp = new Promise((resolve) => {
    let text = '';
    child.stderr.on('data', (data) => {
      text += data;
      if (text.includes('power-off requested')) resolve(now());
    });
  });
  const attack = { stop: false, requests: 0 };
  const attacks = [];
  if (withRoom) {
    await room.ready;
    const views = await Promise.all(Array.from({ length: 5 }, () => rawWebSocket(room.port, `/ws?token=${room.viewToken}`)));
    for (const v of views) v.socket.resume();
    const agent = new http.Agent({ keepAlive: true, maxSockets: 32 });
    attacks.push((async () => {
      while (!attack.stop) {
        await Promise.all(Array.from({ length: 200 }, () => new Promise((resolve) => {
          http.get({ agent, host: '127.0.0.1', port: room.port, path: '/api/key/q?token=0' }, (r) => { r.resume(); r.on('end', resolve); })
            .on('error', resolve);
        })));
        attack.requests += 200;
        await sleep(100);  // at most 2,000 requests a second
      }
      agent.destroy();
      for (const v of views) v.socket.destroy();
    })());
  }
  const end = await timeUp;
  attack.stop = true;
  await Promise.all(attacks);
  watcher.close();
  child.kill('SIGTERM');
  if (room) room.remove(); else rmSync(folder, { recursive: true, force: true });
  // The start takes the first hundredth at once.
  return { drift: end - started - (countSeconds * 100 - 1) * 10, requests: attack.requests };
}

const { latencies, perSecond } = await keyToFrameAndBytes();
console.log(`key to frame: median ${median(latencies).toFixed(2)} ms, max ${Math.max(...latencies).toFixed(2)} ms over ${latencies.length} keys`);
console.log(`bytes to a view while counting: ${(perSecond / 1024).toFixed(1)} KiB/s`);
const without = await drift(false);
const under = await drift(true);
console.log(`drift of a ${countSeconds} s countdown: without the room ${without.drift.toFixed(2)} ms; with the room under attack ${under.drift.toFixed(2)} ms (${under.requests} requests, 5 views); difference ${(under.drift - without.drift).toFixed(2)} ms`);
