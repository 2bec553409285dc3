// The build tree's own `lamp-panel NAME --room=local --room-port 0`, headless, in a copy of
// the shipped scene: its room's addresses as the launcher prints them, and its end.
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { copyFileSync, mkdtempSync, readFileSync, existsSync, rmSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { sourceDir } from './support.mjs';

export const launcherPath = process.env.LAMPPANEL_LAUNCHER || join(sourceDir, 'build', 'release', 'launcher', 'lamp-panel');

// What is missing for a live room, or null: the launcher and the page it serves.
export function roomMissing() {
  if (!existsSync(launcherPath)) return `${launcherPath} not built (make build)`;
  const page = join(launcherPath, '..', '..', 'share', 'lamp-panels', 'web', 'room', 'room_view.html');
  if (!existsSync(page)) return `the page's room files not built (${page}; make web)`;
  return null;
}

// Starts the panel with its room; resolves once the three address lines are out.
// `clock` is PC98_CLOCK, `input` PC98_INPUT.
export function startRoom(program, { args = [], input, clock = 'virtual', extraEnv = {} }) {
  const folder = mkdtempSync(join(tmpdir(), 'lamp-panel-room-live-'));
  for (const ext of ['mag', 'hsp']) copyFileSync(join(sourceDir, 'assets', `${program}.${ext}`), join(folder, `${program}.${ext}`));
  const child = spawn(launcherPath, [program, '--room=local', '--room-port', '0', ...args], {
    cwd: folder, stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, PC98_DISPLAY: 'headless', PC98_CLOCK: clock, PC98_INPUT: input, ...extraEnv },
  });
  const room = { child, folder, stderr: '', stdout: '' };
  room.ended = new Promise((resolve) => child.on('exit', (status, signal) => resolve({ status, signal })));
  child.stdout.on('data', (data) => { room.stdout += data; });
  room.ready = new Promise((resolve, reject) => {
    child.stderr.on('data', (data) => {
      room.stderr += data;
      const view = /^view: (http:\/\/127\.0\.0\.1:(\d+)\/view\?token=([0-9a-f]{32}))$/m.exec(room.stderr);
      const control = /^control: (http:\/\/127\.0\.0\.1:\d+\/control\?token=([0-9a-f]{32}))$/m.exec(room.stderr);
      const osc = /^osc: 127\.0\.0\.1:(\d+)$/m.exec(room.stderr);
      if (view && control && osc) {
        Object.assign(room, {
          viewUrl: view[1], port: Number(view[2]), viewToken: view[3],
          controlUrl: control[1], controlToken: control[2], oscPort: Number(osc[1]),
        });
        room.base = `http://127.0.0.1:${room.port}`;
        resolve(room);
      }
    });
    room.ended.then(({ status }) => reject(new Error(`the panel ended (${status}) before its room was up: ${room.stderr}`)));
  });
  // The snapshot `name` the run wrote, and the folder removed.
  room.snapshot = (name) => readFileSync(join(folder, name));
  room.remove = () => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    rmSync(folder, { recursive: true, force: true });
  };
  return room;
}

// A run's end within `timeout` ms, or a failure with what it printed.
export async function endOf(room, timeout = 30000) {
  let timer;
  const late = new Promise((resolve) => { timer = setTimeout(() => resolve(null), timeout); });
  const ended = await Promise.race([room.ended, late]);
  clearTimeout(timer);
  if (!ended) throw new Error(`the panel did not end within ${timeout} ms: ${room.stderr}`);
  return ended;
}

// A WebSocket of the test's own, raw on TCP, so that it can misbehave: `connect` resolves
// with the answer's status line and the socket (the bytes after the answer unread in
// `rest`). `headers` replace the usual Host and Origin.
export function rawWebSocket(port, path, headers = {}) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    let answer = Buffer.alloc(0);
    const all = { Host: `127.0.0.1:${port}`, Origin: `http://127.0.0.1:${port}`, ...headers };
    socket.on('connect', () => {
      socket.write(`GET ${path} HTTP/1.1\r\n${Object.entries(all).map(([k, v]) => `${k}: ${v}\r\n`).join('')}`
        + 'Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n'
        + `Sec-WebSocket-Key: ${randomBytes(16).toString('base64')}\r\n\r\n`);
    });
    const onData = (data) => {
      answer = Buffer.concat([answer, data]);
      const end = answer.indexOf('\r\n\r\n');
      if (end < 0) return;
      socket.off('data', onData);
      socket.pause();
      const head = answer.subarray(0, end).toString('latin1');
      resolve({ socket, status: Number(head.split(' ')[1]), head, rest: answer.subarray(end + 4) });
    };
    socket.on('data', onData);
    socket.on('error', reject);
  });
}

// A client's WebSocket frame: masked, opcode 1 (text) or 2 (binary); `length` may claim
// more than `payload` holds.
export function clientFrame(opcode, payload, length = payload.length) {
  const mask = randomBytes(4);
  let head;
  if (length < 126) head = Buffer.from([0x80 | opcode, 0x80 | length]);
  else if (length < 65536) head = Buffer.from([0x80 | opcode, 0x80 | 126, length >> 8, length & 255]);
  else {
    head = Buffer.alloc(10);
    head[0] = 0x80 | opcode;
    head[1] = 0x80 | 127;
    head.writeBigUInt64BE(BigInt(length), 2);
  }
  const masked = Buffer.from(payload).map((byte, i) => byte ^ mask[i % 4]);
  return Buffer.concat([head, mask, masked]);
}
