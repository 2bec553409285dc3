// Makes the page's icons from the timer panel as it starts (every digit and lamp lit):
// the panel scaled into a square on the colour of its frame, for the manifest (192 and
// 512 px, and a maskable 512 px one with the panel inside the safe circle) and the
// favicon. Run after a native build; the icons are kept in platform/web/icons/.
//   node scripts/web-icons.mjs
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';

import { crc32, decodeIndexedPng, runNative, sourceDir } from '../tests/web/support.mjs';

const native = runNative('zeltavin', { input: 'wait:100 snap:start.png key:q', snapshots: ['start.png'] });
const panel = decodeIndexedPng(native.snapshots['start.png']);
const colourAt = (x, y) => panel.palette[panel.indices[y * panel.width + x]];
const frame = colourAt(2, 2);

// The panel, box-filtered down to `width`, centred in a `size` square of its frame colour.
function icon(size, width) {
  const height = Math.round((width * panel.height) / panel.width);
  const rgba = new Uint8Array(size * size * 4);
  for (let i = 0; i < size * size; ++i) rgba.set([...frame, 255], 4 * i);
  const left = Math.floor((size - width) / 2), top = Math.floor((size - height) / 2);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const x0 = Math.floor((x * panel.width) / width), x1 = Math.max(x0 + 1, Math.floor(((x + 1) * panel.width) / width));
      const y0 = Math.floor((y * panel.height) / height), y1 = Math.max(y0 + 1, Math.floor(((y + 1) * panel.height) / height));
      const sum = [0, 0, 0];
      for (let sy = y0; sy < y1; ++sy) for (let sx = x0; sx < x1; ++sx) colourAt(sx, sy).forEach((v, k) => { sum[k] += v; });
      const n = (x1 - x0) * (y1 - y0);
      rgba.set([...sum.map((v) => Math.round(v / n)), 255], 4 * ((top + y) * size + left + x));
    }
  }
  return png(size, size, rgba);
}

function chunk(type, body) {
  const out = Buffer.alloc(12 + body.length);
  out.writeUInt32BE(body.length, 0);
  out.write(type, 4, 'latin1');
  body.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + body.length)), 8 + body.length);
  return out;
}
function png(width, height, rgba) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const raw = Buffer.alloc(height * (width * 4 + 1));
  for (let y = 0; y < height; ++y) Buffer.from(rgba.subarray(y * width * 4, (y + 1) * width * 4)).copy(raw, y * (width * 4 + 1) + 1);
  return Buffer.concat([Buffer.from('\x89PNG\r\n\x1a\n', 'latin1'), chunk('IHDR', header), chunk('IDAT', deflateSync(raw, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
}

const folder = join(sourceDir, 'platform', 'web', 'icons');
// The maskable icon's safe zone is the circle of 80 % of its size: the panel's corners
// stay inside it at 70 % of the width.
for (const [name, size, width] of [['icon-192.png', 192, 184], ['icon-512.png', 512, 492], ['icon-maskable-512.png', 512, 340], ['favicon.png', 32, 32]]) {
  writeFileSync(join(folder, name), icon(size, width));
  console.log(`${name}: ${size}x${size}`);
}
