// Specks: a few pixels of lamp colour that anti-aliasing cut off inside a lamp, as at the
// narrow joins of a dark W or C drawn on it. No seed of the lamp reaches them, so they
// would stay lit while the lamp is dark. The rule is magconv's (tools/magconv/specks.cpp):
// an area of lamp colour (an index with bit 3, 4-connected) of at most MAX_SPECK_PIXELS
// that larger areas of lamp colour enclose.
import { HEIGHT, WIDTH } from './studio_picture.js';

export const MAX_SPECK_PIXELS = 40;

const lit = (index) => (index & 8) !== 0;

// Labels the 4-connected areas of the pixels `inside` holds: {label: Int32Array (-1
// outside), sizes}.
function labelAreas(inside) {
  const label = new Int32Array(WIDTH * HEIGHT).fill(-1);
  const sizes = [];
  const pending = [];
  for (let start = 0; start < label.length; ++start) {
    if (label[start] >= 0 || !inside(start)) continue;
    const area = sizes.length;
    sizes.push(0);
    label[start] = area;
    pending.push(start);
    while (pending.length > 0) {
      const p = pending.pop();
      ++sizes[area];
      const x = p % WIDTH;
      for (const q of [x > 0 ? p - 1 : -1, x + 1 < WIDTH ? p + 1 : -1, p - WIDTH, p + WIDTH]) {
        if (q < 0 || q >= label.length || label[q] >= 0 || !inside(q)) continue;
        label[q] = area;
        pending.push(q);
      }
    }
  }
  return { label, sizes };
}

// The specks of a 640x400 picture of colour indices: [{x, y, pixels}], each by its first
// pixel in reading order.
export function findSpecks(indices) {
  const areas = labelAreas((p) => lit(indices[p]));
  const small = (p) => areas.label[p] >= 0 && areas.sizes[areas.label[p]] <= MAX_SPECK_PIXELS;
  const basins = labelAreas((p) => areas.label[p] < 0 || small(p));
  const open = new Set();
  for (let x = 0; x < WIDTH; ++x) open.add(basins.label[x]).add(basins.label[(HEIGHT - 1) * WIDTH + x]);
  for (let y = 0; y < HEIGHT; ++y) open.add(basins.label[y * WIDTH]).add(basins.label[y * WIDTH + WIDTH - 1]);
  const specks = [];
  const seen = new Set();
  for (let p = 0; p < indices.length; ++p) {
    if (!small(p) || seen.has(areas.label[p])) continue;
    seen.add(areas.label[p]);
    if (!open.has(basins.label[p])) specks.push({ x: p % WIDTH, y: Math.floor(p / WIDTH), pixels: areas.sizes[areas.label[p]] });
  }
  return specks;
}

// Gives each speck's pixels the colour most pixels around it have (ties: the lowest
// index), so that its lamp is whole again as the picture shows it.
export function surroundSpecks(indices, specks) {
  for (const speck of specks) {
    const pixels = [speck.y * WIDTH + speck.x];
    const around = new Array(16).fill(0);
    for (let i = 0; i < pixels.length; ++i) {
      const p = pixels[i], x = p % WIDTH;
      for (const q of [x > 0 ? p - 1 : -1, x + 1 < WIDTH ? p + 1 : -1, p - WIDTH, p + WIDTH]) {
        if (q < 0 || q >= indices.length) continue;
        if (!lit(indices[q])) ++around[indices[q]];
        else if (!pixels.includes(q)) pixels.push(q);
      }
    }
    const colour = around.indexOf(Math.max(...around));
    for (const p of pixels) indices[p] = colour;
  }
}
