// Pictures into the 16 colours of the panel. A picture file is decoded by the browser and
// fitted or cropped to 640x400; image-q reduces it to 16 colours of 4 bits a component
// (the "reduced picture", where lamp colours are picked). The panel's layout then keeps
// each lamp colour as a pair, lit look at 8 + k and dark look at k, and reduces every
// other pixel to the 8 entries below 8 (the free ones and the lamps' dark looks), so
// that only lamp pixels have the intensity bit.
import * as iq from './image-q.mjs';

export const WIDTH = 640;
export const HEIGHT = 400;
export const MAX_LAMP_COLOURS = 8;

const distance = new iq.distance.EuclideanBT709NoAlpha();

// Wu's quantiser over a histogram of 4 bits a component, the panel's own depth: as good a
// palette for 4-bit colours as the default 5 bits, in a tenth of the time.
function wuPalette(image, colours) {
  const quantiser = new iq.palette.WuQuant(distance, colours, 4);
  quantiser.sample(image);
  return quantiser.quantizeSync().getPointContainer().getPointArray().map((p) => [p.r, p.g, p.b].map(to4));
}

// A 4-bit component shown as 8 bits, and the nearest 4-bit one to an 8-bit value.
export const to8 = (c) => c * 17;
export const to4 = (v) => Math.max(0, Math.min(15, Math.round(v / 17)));

// The dark look derived from a lit one: a little over a third of its brightness.
export function darkLook([r, g, b]) {
  return [r, g, b].map((c) => Math.round(c * 0.35));
}

// RGBA pixels of the picture in `bytes`, fitted inside 640x400 on black or cropped to
// fill it, centred either way.
export async function decodePicture(bytes, how) {
  const bitmap = await createImageBitmap(new Blob([bytes]));
  const canvas = new OffscreenCanvas(WIDTH, HEIGHT);
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.fillStyle = '#000';
  context.fillRect(0, 0, WIDTH, HEIGHT);
  const scale = how === 'crop'
    ? Math.max(WIDTH / bitmap.width, HEIGHT / bitmap.height)
    : Math.min(WIDTH / bitmap.width, HEIGHT / bitmap.height);
  const width = bitmap.width * scale, height = bitmap.height * scale;
  context.imageSmoothingQuality = 'high';
  context.drawImage(bitmap, (WIDTH - width) / 2, (HEIGHT - height) / 2, width, height);
  bitmap.close();
  return context.getImageData(0, 0, WIDTH, HEIGHT).data;
}

const key = ([r, g, b]) => (r << 8) | (g << 4) | b;

// The picture reduced to at most 16 colours of 4 bits: {colours: [[r, g, b] 4-bit],
// indices: one a pixel}. Colours that differ before rounding may meet after it.
export function reduceTo16(rgba) {
  const image = iq.utils.PointContainer.fromUint8Array(new Uint8Array(rgba.buffer, rgba.byteOffset, rgba.length), WIDTH, HEIGHT);
  return nearestOf(image, wuPalette(image, 16));
}

// Every pixel of `image` as the index of the nearest of `colours` (4-bit, no repeats kept).
function nearestOf(image, colours) {
  const unique = [];
  const seen = new Set();
  for (const colour of colours) if (!seen.has(key(colour))) { seen.add(key(colour)); unique.push(colour); }
  const palette = new iq.utils.Palette();
  const indexOf = new Map();
  unique.forEach((colour, i) => {
    const point = iq.utils.Point.createByRGBA(...colour.map(to8), 255);
    palette.add(point);
    indexOf.set(point.uint32, i);
  });
  const mapped = iq.applyPaletteSync(image, palette, { colorDistanceFormula: 'euclidean-bt709-noalpha', imageQuantization: 'nearest' });
  const indices = Uint8Array.from(mapped.getPointArray(), (p) => indexOf.get(p.uint32));
  return { colours: unique, indices };
}

// The panel's picture from a reduced one and its lamps [{lit, dark}] (4-bit colours of the
// reduced picture's palette; at most 8): {indices, palette} with palette 16 x r, g, b.
export function layOut(reduced, lamps) {
  const lampOf = new Map(lamps.map((lamp, k) => [key(lamp.lit), k]));
  const pixelLamp = reduced.colours.map((colour) => (lampOf.has(key(colour)) ? lampOf.get(key(colour)) : -1));
  const indices = new Uint8Array(WIDTH * HEIGHT);
  const others = [];
  for (let p = 0; p < indices.length; ++p) {
    const k = pixelLamp[reduced.indices[p]];
    if (k >= 0) indices[p] = 8 + k;
    else others.push(p);
  }
  // The other pixels share the entries below 8: the lamps' dark looks and the free ones.
  const rgba = new Uint8Array(4 * Math.max(1, others.length));
  others.forEach((p, i) => {
    rgba.set([...reduced.colours[reduced.indices[p]].map(to8), 255], 4 * i);
  });
  const image = iq.utils.PointContainer.fromUint8Array(rgba, Math.max(1, others.length), 1);
  const free = MAX_LAMP_COLOURS - lamps.length;
  let freeColours = [];
  if (free > 0 && others.length > 0) {
    const distinct = new Map();
    for (const p of others) distinct.set(key(reduced.colours[reduced.indices[p]]), reduced.colours[reduced.indices[p]]);
    freeColours = distinct.size <= free
      ? [...distinct.values()]
      : wuPalette(image, free);
  }
  const low = [...lamps.map((lamp) => lamp.dark), ...freeColours].slice(0, MAX_LAMP_COLOURS);
  if (others.length > 0) {
    const mapped = nearestOf(image, low);
    const slot = mapped.colours.map((colour) => low.findIndex((c) => key(c) === key(colour)));
    others.forEach((p, i) => { indices[p] = slot[mapped.indices[i]]; });
  }
  const palette = new Uint8Array(48);
  low.forEach((colour, i) => palette.set(colour, 3 * i));
  lamps.forEach((lamp, k) => palette.set(lamp.lit, 3 * (8 + k)));
  return { indices, palette };
}
