// The panel studio: a picture in, a scene (BASE.mag, BASE.hsp, BASE.msk) out. This file
// holds the work (picture, lamp colours, program, seeds), turns clicks, drags and files
// into changes of it, and draws what the engine answers; the engine makes every lamp,
// mask file and MAG byte. What tests drive is window.lampStudio.
import { loadEngine } from './studio_engine_api.js';
import { HEIGHT, MAX_LAMP_COLOURS, WIDTH, darkLook, decodePicture, layOut, reduceTo16, to4, to8 } from './studio_picture.js';
import { findSpecks, surroundSpecks } from './studio_specks.js';
import { download, isZip, readSceneArchive, zipScene } from './studio_files.js';
import { DIGIT_POSITIONS, digitNumbers, digitPart, lampPart, paintParts, partAt, thickestSegment } from './studio_parts.js';

const TRIAL_SCENE = 'studio-trial';
const SEED_REACH = 8;  // panel pixels around a seed that a press picks it up from

const $ = (id) => document.getElementById(id);
const statusLine = $('status');
const shown = $('shown').getContext('2d', { willReadFrequently: true });
const outlines = $('outlines').getContext('2d');
const marks = $('marks').getContext('2d');

const work = {
  source: null,       // {kind: 'picture' | 'mag', bytes, name}
  fit: 'fit',
  reduced: null,      // the 16-colour picture: {colours: [[r, g, b]], indices}
  lamps: [],          // lamp colours [{lit, dark}], 4-bit components
  relaid: false,      // a MAG's colours were changed, so its picture is laid out again
  program: 'zeltavin',
  seeds: [],          // [{number, x, y}] in hot-spot order
  parts: [],          // digits and lamp boxes not yet fixed into the picture (studio_parts.js)
  fixedParts: [],     // parts fixed into the picture: drawn under it, their seeds among `seeds`
  specks: 'join',     // a speck of lamp colour cut off inside a lamp: 'join' (a seed) or 'surround'
};
const view = {
  tool: 'seed', selected: null, seed: -1, lit: null, lightAll: true, built: { lamps: [], warnings: [] }, labels: null,
  skipped: null,  // {file, lines: [{line, why, text}]}: the lines of the last hot-spot file read that are not lamps
  part: -1,       // the part chosen, an index of work.parts
  painted: { reduced: null, seeds: [], boxes: [] },  // the parts as last drawn into the picture
  lastDigit: { height: 120, slant: 8 }, lastBox: { width: 70, height: 40 },  // the size of the next part
  zoom: 1, pan: { x: 0, y: 0 },  // the panel pixel at the stage's top left corner
  specks: new Set(),  // first pixels (y * WIDTH + x) of the layout's specks left to join their lamps
};
let engine = null;

function setStatus(text) { statusLine.textContent = text; }
const colourCss = (rgb) => `rgb(${rgb.map(to8).join(',')})`;
const colourHex = (rgb) => `#${rgb.map((c) => to8(c).toString(16).padStart(2, '0')).join('')}`;
const sameColour = (a, b) => a[0] === b[0] && a[1] === b[1] && a[2] === b[2];

function inPanel(x, y) { return Number.isInteger(x) && Number.isInteger(y) && x >= 0 && x < WIDTH && y >= 0 && y < HEIGHT; }

// ---- the work, changed only through these -------------------------------------------

// The seeds put by hand, then those of the parts.
function allSeeds() { return [...work.seeds, ...view.painted.seeds]; }

function hspText() { return allSeeds().map((s) => `${s.number} ${s.x} ${s.y}\n`).join(''); }

// Draws the picture with the engine, as the programs will: the file itself for an
// unchanged MAG, otherwise the layout of the reduced picture and its lamp colours.
function drawPicture() {
  let error;
  view.painted = paintParts(work.reduced, work.fixedParts, work.parts, engine, engine.programLamps('zeltavin'));
  view.specks = new Set();
  if (work.source.kind === 'mag' && !work.relaid) {
    error = engine.openMag(work.source.bytes, work.source.name);
  } else {
    const { indices, palette } = layOut(view.painted.reduced, work.lamps);
    const specks = findSpecks(indices);
    if (work.specks === 'surround') surroundSpecks(indices, specks);
    else view.specks = new Set(specks.map(({ x, y }) => y * WIDTH + x));
    error = engine.openPicture(indices, palette);
  }
  if (error) throw new Error(error);
  rebuild();
}

function rebuild() {
  view.built = engine.build(hspText());
  // The layout's specks that join their lamp get a seed of its number as soon as it has
  // one (a hole's first pixel is its speck's). A MAG file drawn as it is has none: its
  // holes are drawn, and Mend all is there for them.
  if (view.specks.size > 0 && seedHoles((w) => view.specks.has(w.y * WIDTH + w.x)) > 0) view.built = engine.build(hspText());
  view.labels = engine.labels();
  drawAll();
  keepLater();
}

// The lamp colours a MAG file already has: each lit entry 8 + k that a pixel uses, with
// entry k as its dark look.
function magLamps(reduced) {
  const used = new Set(reduced.indices);
  const lamps = [];
  for (let k = 0; k < 8; ++k) if (used.has(8 + k)) lamps.push({ lit: reduced.colours[8 + k], dark: reduced.colours[k] });
  return lamps;
}

// The picture file's pixels, or a refusal that names the file in words.
function decodeOpened(bytes, name) {
  return decodePicture(bytes, work.fit).catch(() => {
    throw new Error(`${name || 'the file'} is not a picture this browser can read, nor a .mag, a .hsp or a scene archive`);
  });
}

async function openPictureFile(bytes, name) {
  const rgba = await decodeOpened(bytes, name);
  Object.assign(work, { source: { kind: 'picture', bytes, name }, reduced: reduceTo16(rgba), lamps: [], relaid: false, seeds: [], parts: [], fixedParts: [] });
  view.part = -1;
  drawPicture();
}

// The seeds of a hot-spot file `name`; the lines that are not lamps are listed under
// the checks until another file is opened.
function hotSpotSeeds(bytes, name) {
  const built = engine.build(bytes);
  view.skipped = built.skipped.length > 0 ? { file: name, lines: built.skipped } : null;
  return built.lamps.map(({ number, x, y }) => ({ number, x, y }));
}

function openMagFile(bytes, name, hsp, hspName) {
  const error = engine.openMag(bytes, name);
  if (error) throw new Error(error);
  const palette = engine.palette();
  const colours = Array.from({ length: 16 }, (_, i) => Array.from(palette.subarray(3 * i, 3 * i + 3)));
  const reduced = { colours, indices: engine.render([], true) };
  Object.assign(work, { source: { kind: 'mag', bytes, name }, reduced, lamps: magLamps(reduced), relaid: false, seeds: [], parts: [], fixedParts: [] });
  view.part = -1;
  if (hsp) work.seeds = hotSpotSeeds(hsp, hspName);
  drawPicture();
}

function openHotSpots(bytes, name) {
  if (!work.source) throw new Error(`${name}: open a picture before its hot-spot file`);
  work.seeds = hotSpotSeeds(bytes, name);
  rebuild();
}

// A picture, a .mag, a .hsp or a scene archive, told apart by their first bytes. A file
// refused leaves the work as it was, the engine's picture and the listed lines too.
async function open(bytes, fileName = '') {
  const skippedBefore = view.skipped;
  try {
    await openFile(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes), String(fileName));
  } catch (error) {
    view.skipped = skippedBefore;
    if (work.source) drawPicture();
    throw error;
  }
}

async function openFile(bytes, name) {
  view.skipped = null;
  if (isZip(bytes)) {
    const scene = await readSceneArchive(bytes, engine.limits).catch((error) => { throw new Error(`${name || 'the archive'}: ${error.message}`); });
    openMagFile(scene.mag, scene.names.mag, scene.hsp, scene.hsp && scene.names.hsp);
    $('base').value = scene.base;
    waitingWork = null;
    view.seed = -1;
    $('drop-hint').hidden = true;
    const taken = [scene.names.mag, scene.names.hsp].filter(Boolean).join(' and ');
    setStatus(`${name || 'the archive'} open: ${taken}${scene.hsp ? '' : ' (no .hsp in it)'}${skippedNote()}`);
    return;
  } else if (waitingWork && name === waitingWork.source.name) {
    const kept = waitingWork;
    waitingWork = null;
    await reopen(kept, bytes);
    view.seed = -1;
    setStatus(`${name} open with the seeds and settings of the last visit`);
    return;
  } else if (new TextDecoder('latin1').decode(bytes.subarray(0, 6)) === 'MAKI02') {
    openMagFile(bytes, name, null);
    $('base').value = name.replace(/\.[^.]*$/, '') || $('base').value;
  } else if (/\.hsp$/i.test(name)) {
    openHotSpots(bytes, name);
  } else {
    await openPictureFile(bytes, name);
    $('base').value = name.replace(/\.[^.]*$/, '').replace(/[^A-Za-z0-9_-]/g, '').slice(0, 40) || 'mypanel';
  }
  if (!/\.hsp$/i.test(name)) waitingWork = null;
  view.seed = -1;
  $('drop-hint').hidden = true;
  setStatus(`${name || 'picture'} open${skippedNote()}`);
}

// What the status line adds when the hot-spot file just read had lines that are not lamps.
function skippedNote() {
  if (!view.skipped) return '';
  const n = view.skipped.lines.length;
  return `; ${n} line${n === 1 ? '' : 's'} of ${view.skipped.file} not taken (listed under Checks)`;
}

function openShipped(name) {
  const files = engine.shipped(name);
  view.skipped = null;
  openMagFile(files.mag, `${name}.mag`, files.hsp, `${name}.hsp`);
  setProgram(name);
  $('base').value = name;
  $('drop-hint').hidden = true;
  setStatus(`the shipped ${name} scene open`);
}

function lampColourAt(x, y) {
  if (!work.source) throw new Error('no picture is open');
  if (!inPanel(x, y)) throw new Error(`(${x}, ${y}) is outside the panel`);
  const { colours, indices } = view.painted.reduced;
  return holdLampColour(colours[indices[y * WIDTH + x]]);
}

// The lamp colour whose lit look is `colour` (4-bit), made one when it is not yet; the
// picture is drawn again unless `later` (the caller draws it).
function holdLampColour(colour, later = false) {
  const known = work.lamps.findIndex((lamp) => sameColour(lamp.lit, colour));
  if (known >= 0) return known;
  if (work.lamps.length >= MAX_LAMP_COLOURS) throw new Error('8 lamp colours already: remove one first');
  work.lamps.push({ lit: colour, dark: darkLook(colour) });
  work.relaid = true;
  if (!later) drawPicture();
  drawColours();
  return work.lamps.length - 1;
}

function removeLampColour(k) {
  work.lamps.splice(k, 1);
  work.relaid = true;
  drawPicture();
  drawColours();
}

function setDarkLook(k, hex) {
  work.lamps[k].dark = [1, 3, 5].map((i) => to4(parseInt(hex.slice(i, i + 2), 16)));
  work.relaid = true;
  drawPicture();
  drawColours();
}

function seed(number, x, y) {
  if (!Number.isInteger(number) || number < -32768 || number > 32767) throw new Error(`not a lamp number: ${number}`);
  if (!inPanel(x, y)) throw new Error(`(${x}, ${y}) is outside the panel`);
  work.seeds.push({ number, x, y });
  view.seed = work.seeds.length - 1;
  rebuild();
}

// Removes the seed of `number` at (x, y), or the one of that number nearest to it
// within reach. True when one went.
function unseed(number, x, y) {
  let best = -1, bestDistance = Infinity;
  work.seeds.forEach((s, i) => {
    const d = Math.hypot(s.x - x, s.y - y);
    if (s.number === number && d < bestDistance && d <= SEED_REACH) { best = i; bestDistance = d; }
  });
  if (best < 0) return false;
  work.seeds.splice(best, 1);
  view.seed = -1;
  rebuild();
  return true;
}

// Seeds each hole `which` takes that one lamp encloses with that lamp's number, at the
// hole's first pixel; the built lamps are then stale. How many were seeded.
function seedHoles(which) {
  const holes = view.built.warnings.filter((w) => w.kind === 'hole' && w.lamps.length === 1 && which(w));
  for (const hole of holes) work.seeds.push({ number: hole.lamps[0], x: hole.x, y: hole.y });
  return holes.length;
}

// "Mend all": every hole gets a seed of the lamp around it.
function mendAll() {
  const count = seedHoles(() => true);
  if (count > 0) rebuild();
  const left = view.built.warnings.filter((w) => w.kind === 'hole').length;
  setStatus(`${count} hole${count === 1 ? '' : 's'} mended${left > 0 ? `; ${left} between lamps of different numbers left to seed by hand` : ''}`);
  return count;
}

function setSpeckRule(rule) {
  if (rule !== 'surround' && rule !== 'join') throw new Error(`unknown speck rule '${rule}' (surround or join)`);
  work.specks = rule;
  $('specks').value = rule;
  if (work.source) drawPicture();
  else keepLater();
}

function moveSeed(i, x, y) {
  work.seeds[i] = { ...work.seeds[i], x, y };
  rebuild();
}


// ---- parts --------------------------------------------------------------------------

function colourOfHex(hex) {
  if (typeof hex !== 'string' || !/^#[0-9a-fA-F]{6}$/.test(hex)) throw new Error(`not a colour #rrggbb: ${hex}`);
  return [1, 3, 5].map((i) => to4(parseInt(hex.slice(i, i + 2), 16)));
}

function checkSize(value, least, most, what) {
  if (!Number.isInteger(value) || value < least || value > most) throw new Error(`${what} is a whole number from ${least} to ${most}: ${value}`);
}

function checkLabel(label) {
  if (typeof label !== 'string' || !/^[\x20-\x7e]{0,40}$/.test(label)) throw new Error('a label is at most 40 letters, digits, spaces and signs of plain ASCII');
}

const digitPlaced = (position) => work.parts.some((p) => p.kind === 'digit' && p.position === position);

function addPart(part) {
  if (!work.source) throw new Error('no picture is open');
  if (!inPanel(part.x, part.y)) throw new Error(`(${part.x}, ${part.y}) is outside the panel`);
  holdLampColour(part.colour, true);
  work.parts.push(part);
  view.part = work.parts.length - 1;
  work.relaid = true;
  drawPicture();
  drawParts();
}

function placeDigit(position, x, y, height, hex) {
  if (!Number.isInteger(position) || position < 1 || position > DIGIT_POSITIONS) throw new Error(`a digit's position is 1 to ${DIGIT_POSITIONS}: ${position}`);
  checkSize(height, 8, HEIGHT, 'a digit\'s height');
  const colour = colourOfHex(hex);
  if (digitPlaced(position)) throw new Error(`digit ${position} is placed already: move it, or delete it first`);
  const part = digitPart(position, x, y, height, colour, { slant: view.lastDigit.slant });
  addPart(part);
  view.lastDigit = { height, slant: part.slant };
}

function placeLamp(number, x, y, width, height, label, hex) {
  if (!Number.isInteger(number) || number < -32768 || number > 32767) throw new Error(`not a lamp number: ${number}`);
  checkSize(width, 4, WIDTH, 'a box\'s width');
  checkSize(height, 4, HEIGHT, 'a box\'s height');
  checkLabel(label);
  addPart(lampPart(number, x, y, width, height, label, colourOfHex(hex)));
  view.lastBox = { width, height };
}

// What each field of a part may hold.
const PART_FIELDS = {
  x: [-200, WIDTH - 1], y: [-200, HEIGHT - 1], width: [4, WIDTH], height: [8, HEIGHT],
  slant: [-50, 50], thickness: [1, 100], gap: [0, 40],
};

function changePart(i, changes) {
  const part = work.parts[i];
  for (const [field, value] of Object.entries(changes)) {
    if (field === 'label') checkLabel(value);
    else checkSize(value, ...PART_FIELDS[field], field);
  }
  const changed = { ...part, ...changes };
  if (part.kind === 'digit' && 'height' in changes && !('thickness' in changes)) {
    const { thickness, gap } = digitPart(0, 0, 0, changed.height);
    Object.assign(changed, { thickness, gap });
  }
  if (part.kind === 'digit' && changed.thickness > thickestSegment(changed.height, changed.gap)) {
    throw new Error(`a digit ${changed.height} high with a gap of ${changed.gap} takes segments at most ${thickestSegment(changed.height, changed.gap)} thick`);
  }
  Object.assign(part, changed);
  // The next part is made the size of the last one changed.
  if (part.kind === 'digit') view.lastDigit = { height: part.height, slant: part.slant };
  else view.lastBox = { width: part.width, height: part.height };
  drawPicture();
  drawParts();
}

function deletePart(i) {
  work.parts.splice(i, 1);
  view.part = -1;
  drawPicture();
  drawParts();
}

// The parts become part of the picture: drawn under it for good, their seeds put by hand.
function fixParts() {
  work.seeds.push(...view.painted.seeds.map(({ number, x, y }) => ({ number, x, y })));
  work.fixedParts.push(...work.parts);
  work.parts = [];
  view.part = -1;
  drawPicture();
  drawParts();
}

// The next digit to place: the first whose segments are not all placed.
function nextDigitPosition() {
  const lamps = missing();
  const catalogue = engine.programLamps('zeltavin');
  for (let position = 1; position <= DIGIT_POSITIONS; ++position) {
    if (!digitPlaced(position) && digitNumbers(catalogue, position).some((n) => lamps.includes(n))) return position;
  }
  return -1;
}

const isSegment = (number) => /^digit /.test(programLamps().find((lamp) => lamp.number === number)?.name || '');

// The lamp a box placed now takes: the chosen one unless it is a digit's segment, or
// else the first missing lamp that is not.
function nextBoxLamp() {
  if (view.selected !== null && !isSegment(view.selected)) return view.selected;
  return missing().find((n) => !isSegment(n)) ?? null;
}

// The first missing lamp after `number` in the list (round to its top), or null.
function nextMissing(number) {
  const gone = missing();
  const order = programLamps().map((lamp) => lamp.number);
  const from = order.indexOf(number);
  for (let k = 1; k <= order.length; ++k) {
    const n = order[(from + k) % order.length];
    if (gone.includes(n)) return n;
  }
  return null;
}

// The list moves on to the next missing lamp, which it shows.
function selectNextMissing(after) {
  view.selected = nextMissing(after);
  drawLamps();
  if (view.selected !== null) document.querySelector(`#lamp-list button[data-number="${view.selected}"]`)?.scrollIntoView({ block: 'nearest' });
}

function placePartAt(x, y) {
  const hex = $('part-colour').value;
  if (view.tool === 'digit') {
    if (work.program !== 'zeltavin') throw new Error('the sequence has no digits: place lamp boxes');
    const position = nextDigitPosition();
    if (position < 0) throw new Error('every digit is placed');
    placeDigit(position, x, y, view.lastDigit.height, hex);
    setStatus(`digit ${position} at (${x}, ${y}): lamps ${digitNumbers(engine.programLamps('zeltavin'), position).join(', ')}`);
    return;
  }
  const number = nextBoxLamp();
  if (number === null) throw new Error('every lamp is placed');
  const lamp = programLamps().find((l) => l.number === number);
  const label = work.program === 'zeltavin' && lamp ? lamp.name : String(number);
  // As wide as the label needs at least, so that its letters keep a margin of face.
  const width = Math.min(WIDTH, Math.max(view.lastBox.width, 8 * label.length + 8));
  placeLamp(number, x, y, width, view.lastBox.height, label, hex);
  setStatus(`lamp box of lamp ${number} at (${x}, ${y})`);
  selectNextMissing(number);
}

function programLamps() { return engine.programLamps(work.program); }

function setProgram(name) {
  if (!lampPrograms.names.includes(name)) throw new Error(`unknown program '${name}' (${lampPrograms.namesText})`);
  work.program = name;
  $('program').value = name;
  if (!programLamps().some((lamp) => lamp.number === view.selected)) view.selected = null;
  drawLamps();
  keepLater();
}

function missing() {
  const placed = new Set(allSeeds().map((s) => s.number));
  return [...new Set(programLamps().map((lamp) => lamp.number))].filter((n) => !placed.has(n));
}

function warnings() {
  return view.built.warnings.map(({ kind, lamps, x, y, text }) => ({ kind, lamps: [...lamps], x, y, text }));
}

function sceneFiles() {
  if (!work.source) throw new Error('no picture is open');
  const files = engine.files();
  if (!files.msk) {
    const first = view.built.lamps[0];
    if (first && first.tiles < 0) {
      throw new Error(`no lamp is built: lamp ${first.number}, the first seed's, is over the limit of ${engine.limits.tiles} tiles, and no lamp after it is built`);
    }
    throw new Error('no lamp is built yet: place a seed first');
  }
  return files;
}

// ---- drawing ----------------------------------------------------------------------

function drawAll() {
  drawShown();
  drawOutlines();
  drawMarks();
  drawLamps();
  drawWarnings();
}

// Pixels are written as whole 32-bit words (RGBA in memory order, little-endian).
const rgbaWord = (r, g, b, a = 255) => ((a << 24) | (b << 16) | (g << 8) | r) >>> 0;

function drawShown() {
  if (!work.source) return;
  const lit = view.lit === null ? [] : [view.lit];
  const indices = engine.render(lit, view.lit === null && view.lightAll);
  const palette = engine.palette();
  const colours = Uint32Array.from({ length: 16 }, (_, i) => rgbaWord(to8(palette[3 * i]), to8(palette[3 * i + 1]), to8(palette[3 * i + 2])));
  const image = shown.createImageData(WIDTH, HEIGHT);
  const words = new Uint32Array(image.data.buffer);
  for (let p = 0; p < indices.length; ++p) words[p] = colours[indices[p]];
  shown.putImageData(image, 0, 0);
}

// Each region's edge: its pixels with a 4-neighbour outside it; the selected lamp's
// regions in yellow, the others in cyan.
function drawOutlines() {
  const labels = view.labels;
  const seeds = allSeeds();
  const image = outlines.createImageData(WIDTH, HEIGHT);
  const words = new Uint32Array(image.data.buffer);
  const selectedColour = rgbaWord(255, 230, 0), otherColour = rgbaWord(0, 220, 255, 200);
  if (labels) {
    for (let y = 0; y < HEIGHT; ++y) {
      for (let x = 0; x < WIDTH; ++x) {
        const p = y * WIDTH + x;
        const l = labels[p];
        if (l < 0) continue;
        const edge = x === 0 || x === WIDTH - 1 || y === 0 || y === HEIGHT - 1 ||
          labels[p - 1] !== l || labels[p + 1] !== l || labels[p - WIDTH] !== l || labels[p + WIDTH] !== l;
        if (!edge) continue;
        words[p] = seeds[l] && seeds[l].number === view.selected ? selectedColour : otherColour;
      }
    }
  }
  outlines.putImageData(image, 0, 0);
}

// A seed's mark (a dot and its number) drawn once and then copied: with thousands of
// seeds, drawing each text again at every change cost most of the change's time.
const MARK_LEFT = 12, MARK_MIDDLE = 12;  // the dot's centre in a mark
const markSprites = new Map();
function markSprite(fill, label) {
  const key = `${fill} ${label}`;
  let sprite = markSprites.get(key);
  if (sprite) return sprite;
  if (markSprites.size > 4096) markSprites.clear();
  const font = 'bold 18px sans-serif';
  const measure = new OffscreenCanvas(1, 1).getContext('2d');
  measure.font = font;
  sprite = new OffscreenCanvas(Math.ceil(MARK_LEFT + 10 + measure.measureText(label).width + 4), 2 * MARK_MIDDLE);
  const context = sprite.getContext('2d');
  context.font = font;
  context.textBaseline = 'middle';
  context.beginPath();
  context.arc(MARK_LEFT, MARK_MIDDLE, 7, 0, 2 * Math.PI);
  context.fillStyle = fill;
  context.strokeStyle = '#000';
  context.lineWidth = 3;
  context.stroke();
  context.fill();
  context.lineWidth = 4;
  context.strokeText(label, MARK_LEFT + 10, MARK_MIDDLE);
  context.fillText(label, MARK_LEFT + 10, MARK_MIDDLE);
  markSprites.set(key, sprite);
  return sprite;
}

// What the marks canvas shows: key -> {count, box} of each seed mark and warning box,
// or null when it shows nothing known. A change redraws only the places where marks
// came or went, unless there are many of them.
let drawnMarks = null;
const MANY_MARK_CHANGES = 256;

// The seeds' marks, then the warnings' boxes, in drawing order, each with its place on
// the canvas: {key, box: [x, y, width, height], draw()}.
function markItems() {
  const items = [];
  allSeeds().forEach((s, i) => {
    const fill = i === view.seed ? '#ff0' : s.number === view.selected ? '#fe6' : '#fff';
    const sprite = markSprite(fill, String(s.number));
    const x = 2 * s.x - MARK_LEFT, y = 2 * s.y - MARK_MIDDLE;
    items.push({ key: `m ${x} ${y} ${fill} ${s.number}`, box: [x, y, sprite.width, sprite.height], draw: () => marks.drawImage(sprite, x, y) });
  });
  for (const w of view.built.warnings) {
    const x = 2 * w.x - 12, y = 2 * w.y - 12;
    items.push({ key: `b ${x} ${y}`, box: [x - 2, y - 2, 28, 28], draw: () => marks.strokeRect(x, y, 24, 24) });
  }
  // Each part not yet fixed: its box dashed, the chosen one with its resizing corner.
  view.painted.boxes.forEach(([left, top, right, bottom], i) => {
    const chosen = i === view.part;
    const [x, y, w, h] = [2 * left - 2, 2 * top - 2, 2 * (right - left + 1) + 4, 2 * (bottom - top + 1) + 4];
    items.push({
      key: `p ${x} ${y} ${w} ${h} ${chosen}`, box: [x - 12, y - 12, w + 24, h + 24],
      draw: () => {
        marks.save();
        marks.strokeStyle = chosen ? '#ff0' : '#9cf';
        marks.lineWidth = 2;
        marks.setLineDash([8, 6]);
        marks.strokeRect(x, y, w, h);
        if (chosen) { marks.setLineDash([]); marks.fillStyle = '#ff0'; marks.fillRect(x + w - 10, y + h - 10, 20, 20); }
        marks.restore();
      },
    });
  });
  return items;
}

const meets = (a, b) => a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];

function drawMarks() {
  const items = markItems();
  const shown = new Map();
  for (const item of items) {
    const entry = shown.get(item.key);
    if (entry) entry.count += 1;
    else shown.set(item.key, { count: 1, box: item.box });
  }
  let dirty = null;
  if (drawnMarks) {
    dirty = [];
    for (const [key, entry] of shown) if (drawnMarks.get(key)?.count !== entry.count) dirty.push(entry.box);
    for (const [key, entry] of drawnMarks) if (!shown.has(key)) dirty.push(entry.box);
    if (dirty.length > MANY_MARK_CHANGES) dirty = null;
  }
  drawnMarks = shown;
  marks.strokeStyle = '#f40';
  marks.lineWidth = 3;
  if (dirty === null) {
    marks.clearRect(0, 0, 2 * WIDTH, 2 * HEIGHT);
    for (const item of items) item.draw();
    return;
  }
  if (dirty.length === 0) return;
  marks.save();
  marks.beginPath();
  for (const box of dirty) marks.rect(...box);
  marks.clip();
  for (const box of dirty) marks.clearRect(...box);
  for (const item of items) if (dirty.some((box) => meets(box, item.box))) item.draw();
  marks.restore();
}

// Marks the circle of a flash as a place to draw again at the next change.
function forgetMarksAround(x, y, radius) {
  if (drawnMarks) drawnMarks.set(`flash ${x} ${y}`, { count: 1, box: [x - radius, y - radius, 2 * radius, 2 * radius] });
}

function drawColours() {
  const list = $('lamp-colours');
  list.replaceChildren();
  work.lamps.forEach((lamp, k) => {
    const item = document.createElement('li');
    const lit = document.createElement('span');
    lit.className = 'swatch';
    lit.style.background = colourCss(lamp.lit);
    lit.title = `lit look, colour ${8 + k}`;
    const dark = document.createElement('input');
    dark.type = 'color';
    dark.value = colourHex(lamp.dark);
    dark.title = `dark look, colour ${k}`;
    dark.setAttribute('aria-label', `dark look of lamp colour ${k + 1}`);
    dark.addEventListener('change', () => setDarkLook(k, dark.value));
    const remove = document.createElement('button');
    remove.type = 'button';
    remove.textContent = 'Remove';
    remove.addEventListener('click', () => removeLampColour(k));
    const label = document.createElement('span');
    label.textContent = `lit ${8 + k} / dark ${k}`;
    item.append(lit, dark, label, remove);
    list.append(item);
  });
}

function drawLamps() {
  if (!engine) return;
  const lamps = programLamps();
  const placed = new Set(allSeeds().map((s) => s.number));
  const list = $('lamp-list');
  list.replaceChildren();
  for (const lamp of lamps) {
    const item = document.createElement('li');
    item.className = `${placed.has(lamp.number) ? 'placed' : 'missing'}${lamp.number === view.selected ? ' selected' : ''}`;
    const button = document.createElement('button');
    button.type = 'button';
    button.title = lamp.meaning;
    button.dataset.number = lamp.number;
    const number = document.createElement('span');
    number.className = 'number';
    number.textContent = lamp.number;
    const name = document.createElement('span');
    name.className = 'name';
    name.textContent = lamp.name;
    const meaning = document.createElement('small');
    meaning.textContent = lamp.meaning;
    name.append(meaning);
    const state = document.createElement('span');
    state.className = 'state';
    state.textContent = placed.has(lamp.number) ? 'placed' : 'missing';
    button.append(number, name, state);
    button.addEventListener('click', () => { view.selected = lamp.number; view.tool = 'seed'; drawTools(); drawLamps(); drawOutlines(); drawMarks(); });
    button.addEventListener('pointerenter', () => lightOne(lamp.number));
    button.addEventListener('pointerleave', () => lightOne(null));
    button.addEventListener('focus', () => lightOne(lamp.number));
    button.addEventListener('blur', () => lightOne(null));
    item.append(button);
    list.append(item);
  }
  const gone = missing().length;
  $('lamp-count').textContent = gone === 0 ? `All ${lamps.length} lamps placed.` : `${gone} of ${lamps.length} lamps missing.`;
}

// A list a person can read: at most this many entries of one kind, then their count.
const SHOWN_OF_A_KIND = 50;

const WARNING_GROUPS = {
  'seed-off-lamp': 'seeds not on a lamp colour', 'over-limit': 'lamps over the tile limit',
  'near-limit': 'lamps near the tile limit', merged: 'regions shared by different lamp numbers',
  hole: 'holes: lamp colour enclosed by a lamp but in none',
};

function drawWarnings() {
  const list = $('warning-list');
  list.replaceChildren();
  const warnings = view.built.warnings;
  if (view.skipped) {
    const { file, lines } = view.skipped;
    const texts = lines.map((l) => (l.kind === 'long' ? `${file}:${l.line}: ${l.why}` : `${file}:${l.line}: skipped (${l.why}): '${l.text}'`));
    list.append(folded(`${lines.length} line${lines.length === 1 ? '' : 's'} of ${file} not taken`, texts, textItem, ' lines not taken', 'skipped', true));
  }
  if (work.source && warnings.length === 0) list.append(textItem('No warning.'));
  const warningItem = (w) => {
    const item = document.createElement('li');
    const button = document.createElement('button');
    button.type = 'button';
    button.dataset.kind = w.kind;
    button.textContent = `(${w.x}, ${w.y}) ${w.text}`;
    button.addEventListener('click', () => {
      if (w.kind === 'hole' && w.lamps.length === 1) view.selected = w.lamps[0];
      drawLamps();
      flash(w.x, w.y);
    });
    item.append(button);
    return item;
  };
  // Faults one by one while they are few, a kind's many in one folded entry; lamp colour
  // open in the picture may be meant (a title in a lit colour): those areas are always
  // listed together, folded, after the faults.
  const kinds = new Map();
  for (const w of warnings) {
    if (!kinds.has(w.kind)) kinds.set(w.kind, []);
    kinds.get(w.kind).push(w);
  }
  for (const [kind, ofKind] of kinds) {
    if (kind === 'stray') continue;
    if (ofKind.length <= SHOWN_OF_A_KIND) ofKind.forEach((w) => list.append(warningItem(w)));
    else list.append(folded(`${ofKind.length} ${WARNING_GROUPS[kind] || kind}`, ofKind, warningItem, ', each marked on the picture', kind));
  }
  const open = kinds.get('stray') || [];
  if (open.length > 0) {
    const pixels = open.reduce((sum, w) => sum + w.pixels, 0);
    list.append(folded(`${open.length} area${open.length === 1 ? '' : 's'} of lamp colour in no lamp (${pixels} pixels, always lit)`, open, warningItem, ', each marked on the picture', 'stray'));
  }
}

// A folded entry titled `title` holding the items `make` makes of the first
// SHOWN_OF_A_KIND of `entries`, then how many more there are, and `more` after the count.
function folded(title, entries, make, more, group, openFold = false) {
  const item = document.createElement('li');
  item.dataset.group = group;
  const fold = document.createElement('details');
  fold.open = openFold;
  const summary = document.createElement('summary');
  summary.textContent = title;
  const inner = document.createElement('ul');
  inner.className = 'folded';
  inner.append(...entries.slice(0, SHOWN_OF_A_KIND).map(make));
  if (entries.length > SHOWN_OF_A_KIND) inner.append(textItem(`and ${entries.length - SHOWN_OF_A_KIND} more${more}`));
  fold.append(summary, inner);
  item.append(fold);
  return item;
}

function textItem(text) {
  const item = document.createElement('li');
  item.textContent = text;
  return item;
}

function flash(x, y) {
  drawMarks();
  marks.strokeStyle = '#ff0';
  marks.lineWidth = 4;
  marks.beginPath();
  marks.arc(2 * x, 2 * y, 30, 0, 2 * Math.PI);
  marks.stroke();
  forgetMarksAround(2 * x, 2 * y, 33);
}

function lightOne(number) {
  view.lit = number;
  drawShown();
}

function drawTools() {
  for (const tool of ['seed', 'colour', 'digit', 'lamp']) $(`tool-${tool}`).setAttribute('aria-pressed', String(view.tool === tool));
  $('delete-seed').disabled = view.seed < 0;
  $('light-all').setAttribute('aria-pressed', String(view.lightAll));
}

// ---- the picture under a finger or a mouse ------------------------------------------

const MAX_ZOOM = 8;
const FINGER_REACH = 22;  // CSS px around a finger's press where a hole is found (a 44 px target)

// The panel pixel under a pointer, through the zoom and pan (the canvases' own box).
function panelPoint(event) {
  const box = $('shown').getBoundingClientRect();
  const x = Math.floor(((event.clientX - box.left) / box.width) * WIDTH);
  const y = Math.floor(((event.clientY - box.top) / box.height) * HEIGHT);
  return [Math.max(0, Math.min(WIDTH - 1, x)), Math.max(0, Math.min(HEIGHT - 1, y))];
}

// Panel pixels a CSS pixel covers at the present zoom.
function panelPixelsPerCss() { return WIDTH / $('shown').getBoundingClientRect().width; }

function drawZoom() {
  const { zoom, pan } = view;
  $('view').style.transform = zoom === 1 ? '' : `scale(${zoom}) translate(${(-100 * pan.x) / WIDTH}%, ${(-100 * pan.y) / HEIGHT}%)`;
  $('zoom-out').disabled = zoom <= 1;
  $('zoom-in').disabled = zoom >= MAX_ZOOM;
}

// Zooms to `zoom`, keeping the panel point under the stage's (fx, fy) (fractions of its
// size) where it is; the picture always fills the stage.
function zoomTo(zoom, fx = 0.5, fy = 0.5) {
  const z = Math.max(1, Math.min(MAX_ZOOM, zoom));
  const at = { x: view.pan.x + (fx * WIDTH) / view.zoom, y: view.pan.y + (fy * HEIGHT) / view.zoom };
  view.zoom = z;
  panTo(at.x - (fx * WIDTH) / z, at.y - (fy * HEIGHT) / z);
}

function panTo(x, y) {
  view.pan = {
    x: Math.max(0, Math.min(WIDTH - WIDTH / view.zoom, x)),
    y: Math.max(0, Math.min(HEIGHT - HEIGHT / view.zoom, y)),
  };
  drawZoom();
}

function stageFraction(clientX, clientY) {
  const box = $('stage').getBoundingClientRect();
  return [(clientX - box.left) / box.width, (clientY - box.top) / box.height];
}

function seedNear(x, y) {
  let best = -1, bestDistance = SEED_REACH + 1;
  work.seeds.forEach((s, i) => {
    const d = Math.hypot(s.x - x, s.y - y);
    if (d < bestDistance) { best = i; bestDistance = d; }
  });
  return best;
}

// Lamp colour that no lamp's region holds, as in a hole of a letter: with every lamp
// dark, only such pixels keep the intensity bit. A press there puts a seed even within
// reach of another seed, or a hole beside a seed could never get one of its own.
function isUnheldLampColour(x, y, dark = engine.render([], false)) {
  const p = y * WIDTH + x;
  if (!view.labels || view.labels[p] >= 0) return false;
  return (dark[p] & 8) !== 0;
}

// A finger covers more than a hole of a few pixels: the nearest pixel of lamp colour in
// no lamp within reach of the press, or the press itself.
function fingerPoint(x, y) {
  if (isUnheldLampColour(x, y)) return [x, y];
  const dark = engine.render([], false);
  const reach = Math.ceil(FINGER_REACH * panelPixelsPerCss());
  let best = null, bestDistance = Infinity;
  for (let dy = -reach; dy <= reach; ++dy) {
    for (let dx = -reach; dx <= reach; ++dx) {
      const d = Math.hypot(dx, dy);
      if (d > reach || d >= bestDistance || !inPanel(x + dx, y + dy) || !isUnheldLampColour(x + dx, y + dy, dark)) continue;
      best = [x + dx, y + dy];
      bestDistance = d;
    }
  }
  return best || [x, y];
}

// A press on a part's bottom right corner resizes it, elsewhere in its box moves it.
function pressPart(x, y) {
  const i = partAt(view.painted.boxes, x, y);
  if (i < 0) return null;
  const [, , right, bottom] = view.painted.boxes[i];
  const reach = Math.max(3, FINGER_REACH * panelPixelsPerCss());
  const part = work.parts[i];
  const resize = Math.hypot(right - x, bottom - y) <= reach;
  return { part: i, resize, from: [x, y], start: { x: part.x, y: part.y, width: part.width, height: part.height } };
}

let drag = null;
const fingers = new Map();  // touch pointers down: id -> [clientX, clientY]
let pinch = null;
let heldTap = null;         // a finger's press that places something, done when it lifts

function onPress(event) {
  if (!work.source) return;
  if (event.pointerType === 'touch') {
    fingers.set(event.pointerId, [event.clientX, event.clientY]);
    if (fingers.size === 2) { startPinch(); return; }
  }
  const [x, y] = panelPoint(event);
  try {
    if (view.tool === 'colour') {
      const k = lampColourAt(x, y);
      setStatus(`lamp colour ${k + 1}: lit ${8 + k}, dark ${k}`);
      return;
    }
    const near = isUnheldLampColour(x, y) ? -1 : seedNear(x, y);
    if (near >= 0) {
      view.seed = near;
      view.part = -1;
      view.selected = work.seeds[near].number;
      drag = { seed: near, pointer: event.pointerId, moved: false };
      $('stage').setPointerCapture(event.pointerId);
      drawTools();
      drawLamps();
      drawParts();
      drawOutlines();
      drawMarks();
      return;
    }
    const pressed = pressPart(x, y);
    if (pressed) {
      view.part = pressed.part;
      view.seed = -1;
      drag = { ...pressed, pointer: event.pointerId, moved: false };
      $('stage').setPointerCapture(event.pointerId);
      drawTools();
      drawParts();
      return;
    }
    if (event.pointerType === 'touch') heldTap = { pointer: event.pointerId, x, y };
    else place(x, y, false);
  } catch (error) {
    setStatus(error.message);
  }
}

// What a press on the picture away from seeds and parts does with the tool chosen.
function place(x, y, finger) {
  if (view.tool === 'digit' || view.tool === 'lamp') {
    placePartAt(x, y);
    return;
  }
  if (view.selected === null) {
    setStatus('choose a lamp in the list first, then click where it is');
    return;
  }
  const [sx, sy] = finger ? fingerPoint(x, y) : [x, y];
  const number = view.selected;
  seed(number, sx, sy);
  drawTools();
  setStatus(`seed of lamp ${number} at (${sx}, ${sy})`);
  selectNextMissing(number);
}

function startPinch() {
  heldTap = null;
  drag = null;
  const [a, b] = [...fingers.values()];
  pinch = { distance: Math.hypot(a[0] - b[0], a[1] - b[1]), zoom: view.zoom, middle: [(a[0] + b[0]) / 2, (a[1] + b[1]) / 2], pan: { ...view.pan } };
}

function movePinch() {
  const [a, b] = [...fingers.values()];
  const middle = [(a[0] + b[0]) / 2, (a[1] + b[1]) / 2];
  const [fx, fy] = stageFraction(...pinch.middle);
  view.zoom = pinch.zoom;
  view.pan = { ...pinch.pan };
  zoomTo(pinch.zoom * (Math.hypot(a[0] - b[0], a[1] - b[1]) / Math.max(1, pinch.distance)), fx, fy);
  const box = $('stage').getBoundingClientRect();
  panTo(view.pan.x - ((middle[0] - pinch.middle[0]) / box.width) * (WIDTH / view.zoom),
    view.pan.y - ((middle[1] - pinch.middle[1]) / box.height) * (HEIGHT / view.zoom));
}

let dragFrame = null;
function onMove(event) {
  if (fingers.has(event.pointerId)) {
    fingers.set(event.pointerId, [event.clientX, event.clientY]);
    if (pinch && fingers.size === 2) { movePinch(); return; }
  }
  if (!drag || event.pointerId !== drag.pointer) return;
  const [x, y] = panelPoint(event);
  if (drag.seed !== undefined) {
    const s = work.seeds[drag.seed];
    if (s.x === x && s.y === y) return;
    drag.moved = true;
    moveSeed(drag.seed, x, y);
    return;
  }
  // A part follows the pointer once a frame, however many moves come in between.
  drag.to = [x, y];
  drag.moved = true;
  if (dragFrame === null) dragFrame = requestAnimationFrame(followDrag);
}

function followDrag() {
  dragFrame = null;
  if (!drag || drag.part === undefined || !drag.to) return;
  const [dx, dy] = [drag.to[0] - drag.from[0], drag.to[1] - drag.from[1]];
  const { start } = drag;
  const part = work.parts[drag.part];
  try {
    if (!drag.resize) changePart(drag.part, { x: start.x + dx, y: start.y + dy });
    else if (part.kind === 'digit') changePart(drag.part, { height: Math.max(8, Math.min(HEIGHT, start.height + dy)) });
    else changePart(drag.part, { width: Math.max(4, Math.min(WIDTH, start.width + dx)), height: Math.max(8, Math.min(HEIGHT, start.height + dy)) });
  } catch (error) {
    setStatus(error.message);
  }
}

function onRelease(event) {
  fingers.delete(event.pointerId);
  if (pinch) {
    if (fingers.size === 0) pinch = null;
    return;
  }
  if (heldTap && heldTap.pointer === event.pointerId) {
    const { x, y } = heldTap;
    heldTap = null;
    try {
      place(x, y, true);
    } catch (error) {
      setStatus(error.message);
    }
  }
  if (!drag || event.pointerId !== drag.pointer) return;
  if (drag.part !== undefined) {
    followDrag();
    const part = work.parts[drag.part];
    if (drag.moved) setStatus(`${partName(part)} at (${part.x}, ${part.y}), ${part.kind === 'digit' ? `${part.height} high` : `${part.width}x${part.height}`}`);
  } else if (drag.moved) {
    setStatus(`seed of lamp ${work.seeds[drag.seed].number} moved to (${work.seeds[drag.seed].x}, ${work.seeds[drag.seed].y})`);
  }
  drag = null;
}

function onWheel(event) {
  if (!work.source) return;
  event.preventDefault();
  zoomTo(view.zoom * (event.deltaY < 0 ? 1.25 : 0.8), ...stageFraction(event.clientX, event.clientY));
}

const partName = (part) => (part.kind === 'digit' ? `digit ${part.position}` : `lamp box of lamp ${part.number}`);

// The chosen part's fields, and whether there are parts to fix.
function drawParts() {
  const part = work.parts[view.part];
  $('part-fields').hidden = !part;
  $('fix-parts').disabled = work.parts.length === 0;
  drawMarks();
  if (!part) return;
  $('part-title').textContent = partName(part);
  for (const label of $('part-fields').querySelectorAll('label[data-for]')) {
    label.hidden = !label.dataset.for.split(' ').includes(part.kind);
    const input = label.querySelector('input');
    if (!label.hidden) input.value = part[input.dataset.field];
  }
}

function deleteChosen() {
  if (view.part >= 0) {
    const name = partName(work.parts[view.part]);
    deletePart(view.part);
    setStatus(`${name} deleted`);
  } else {
    deleteSelectedSeed();
  }
}

function deleteSelectedSeed() {
  if (view.seed < 0) return;
  const s = work.seeds[view.seed];
  unseed(s.number, s.x, s.y);
  drawTools();
  setStatus(`seed of lamp ${s.number} at (${s.x}, ${s.y}) deleted`);
}

// ---- keeping the work ---------------------------------------------------------------

// The work is kept at every change: the write starts at once, and changes made while one
// is under way are kept by one more write when it ends; the page going away (hidden,
// left or reloaded) and the Panel link write at once too. A work the store refuses (too
// large, a full quota) is said on the page with the reason; then what can be kept is
// kept: everything but the opened file's bytes, so that the next visit names the file
// to open again instead of opening an older work (and when not even that can be kept,
// the older work is dropped).
const store = self.lampStorage;
let writing = 0;            // writes under way
let changedSince = false;   // a change came while one was under way
let lastWrite = Promise.resolve();
// The kept work of a visit whose file could not be kept: its seeds and settings wait
// for that file to be opened again.
let waitingWork = null;

function keepLater() {
  if (writing > 0) changedSince = true;
  else keepNow();
}

function showKeepFailure(message) {
  const line = $('keep-notice');
  line.textContent = message;
  line.hidden = !message;
}

// Writes the work as it is now; resolves once it is kept or its failure is shown.
function keepNow() {
  if (!work.source) return lastWrite;
  changedSince = false;
  writing += 1;
  lastWrite = keepWhole({ ...work, reduced: undefined, base: $('base').value }).finally(() => {
    writing -= 1;
    if (writing === 0 && changedSince) keepNow();
  });
  return lastWrite;
}

// The opened file the store refused as too large, and why: later changes of the same
// work keep only what can be kept, instead of copying that file at every change.
let refused = { source: null, reason: '' };

function keepWhole(whole) {
  const attempt = whole.source === refused.source ? Promise.reject(new Error(refused.reason)) : store.work.save(whole);
  return attempt.then(() => showKeepFailure(''), async (error) => {
    const reason = error.message;
    if (error.tooLarge) refused = { source: whole.source, reason };
    const { bytes, ...source } = whole.source;
    try {
      await store.work.save({ ...whole, source: { ...source, lost: reason } });
      showKeepFailure(`This work is not kept in this browser: ${reason}. Its seeds and settings are kept: open ${source.name || 'the file'} again on the next visit to go on with them.`);
    } catch (again) {
      // Nothing of it can be kept: the work kept before it goes, or the next visit
      // would open that one as this visit's.
      const dropped = await store.work.drop().then(() => true, () => false);
      showKeepFailure(`This work is not kept in this browser: ${reason}.${dropped ? ' The work kept before it is dropped, so that it is not taken for this one.' : ''}`);
    }
  });
}

// Opens the work kept on the last visit. Its caption for the status line, or null when
// nothing is kept.
async function restore() {
  const kept = await store.work.load();
  if (!kept || !kept.source) return null;
  if (kept.source.lost) {
    waitingWork = kept;
    return `the file of the last visit, ${kept.source.name || 'a picture'}, could not be kept (${kept.source.lost}): open it again to go on with its ${kept.seeds.length} seed${kept.seeds.length === 1 ? '' : 's'}`;
  }
  await reopen(kept, kept.source.bytes);
  return 'the work of the last visit is open';
}

// The kept work `kept` on the file `bytes`: its fit, lamp colours, program, seeds and name.
async function reopen(kept, bytes) {
  work.fit = kept.fit || 'fit';
  $('fit').value = work.fit;
  const source = { kind: kept.source.kind, bytes, name: kept.source.name };
  if (source.kind === 'mag') {
    openMagFile(bytes, source.name, null);
  } else {
    work.reduced = reduceTo16(await decodeOpened(bytes, source.name));
    work.source = source;
  }
  Object.assign(work, { lamps: kept.lamps, relaid: kept.relaid, seeds: kept.seeds, parts: kept.parts || [], fixedParts: kept.fixedParts || [] });
  view.part = -1;
  work.specks = kept.specks === 'surround' ? 'surround' : 'join';
  $('specks').value = work.specks;
  setProgram(kept.program);
  $('base').value = kept.base || 'mypanel';
  drawPicture();
  drawColours();
  $('drop-hint').hidden = true;
}

// "Kept on this device: ADDRESS" under the buttons while a scene of the name is kept.
function showKeptLink(address) {
  const link = document.createElement('a');
  link.href = address;
  link.textContent = address;
  $('use-link').replaceChildren('Kept on this device: ', link);
}

// Shows the link when a scene of the name in the Name field is kept, or nothing.
async function findKeptLink() {
  const base = $('base').value.trim();
  const kept = store.scenes.validName(base) ? await store.scenes.load(base).catch(() => null) : null;
  if (base !== $('base').value.trim()) return;  // the name changed meanwhile
  if (kept) showKeptLink(sceneAddress(kept.program, base));
  else $('use-link').replaceChildren();
}

function baseName() {
  const base = $('base').value.trim();
  if (!store.scenes.validName(base)) throw new Error('a name is letters, digits, - and _ (at most 40)');
  return base;
}

async function saveScene(name) {
  const files = sceneFiles();
  await store.scenes.save({ name, program: work.program, ...files });
  return sceneAddress(work.program, name);
}

function sceneAddress(program, name) { return `index.html?program=${program}&scene=${encodeURIComponent(name)}`; }

// Runs the real program on the scene in the panel page, inside the studio. `query` adds
// settings to the page's address (PC98_CLOCK, PC98_INPUT, args). Resolves once the page
// has loaded.
// Without args of its own, the trial takes the panel page's last Settings for the same
// program (a limit, the talk timer's choices), as the panel itself would.
async function tryIt(query = {}) {
  const settings = self.lampSettings && lampSettings.remembered();
  const given = { ...query };
  if (given.args === undefined && settings && settings.program === work.program && settings.args.length > 0) given.args = settings.args.join(' ');
  const address = `${await saveScene(TRIAL_SCENE)}&embedded&${new URLSearchParams(given)}`;
  const frame = $('trial-frame');
  const loaded = new Promise((resolve) => { frame.onload = resolve; });
  frame.src = address;
  $('trial-title').textContent = `${work.program} on this scene (keys go to the panel)`;
  if (!$('trial').open) $('trial').showModal();
  await loaded;
  frame.focus();
}

// ---- the controls -------------------------------------------------------------------

async function openFiles(files) {
  // A picture or archive first, so that a .hsp dropped with its .mag finds its picture.
  const sorted = [...files].sort((a, b) => /\.hsp$/i.test(a.name) - /\.hsp$/i.test(b.name));
  for (const file of sorted) {
    try {
      await open(new Uint8Array(await file.arrayBuffer()), file.name);
    } catch (error) {
      setStatus(error.message);
      return;
    }
  }
  drawColours();
}

// An arrow key moves the view an eighth of what it shows.
const PAN_KEYS = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };

function wire() {
  const stage = $('stage');
  stage.addEventListener('pointerdown', (event) => { event.preventDefault(); onPress(event); });
  stage.addEventListener('pointermove', onMove);
  stage.addEventListener('pointerup', onRelease);
  stage.addEventListener('pointercancel', onRelease);
  stage.addEventListener('wheel', onWheel, { passive: false });
  $('zoom-in').addEventListener('click', () => zoomTo(view.zoom * 1.5));
  $('zoom-out').addEventListener('click', () => zoomTo(view.zoom / 1.5));
  stage.addEventListener('dragover', (event) => { event.preventDefault(); stage.classList.add('dragging'); });
  stage.addEventListener('dragleave', () => stage.classList.remove('dragging'));
  stage.addEventListener('drop', (event) => {
    event.preventDefault();
    stage.classList.remove('dragging');
    openFiles(event.dataTransfer.files);
  });
  $('open-file').addEventListener('change', (event) => { openFiles(event.target.files); event.target.value = ''; });
  $('fit').addEventListener('change', async () => {
    work.fit = $('fit').value;
    if (work.source && work.source.kind === 'picture') {
      const { lamps } = work;
      work.reduced = reduceTo16(await decodePicture(work.source.bytes, work.fit));
      work.lamps = lamps.filter((lamp) => work.reduced.colours.some((c) => sameColour(c, lamp.lit)));
      drawPicture();
      drawColours();
    }
  });
  for (const button of document.querySelectorAll('[data-shipped]')) {
    button.addEventListener('click', () => { openShipped(button.dataset.shipped); drawColours(); });
  }
  $('tool-seed').addEventListener('click', () => { view.tool = 'seed'; drawTools(); });
  $('tool-colour').addEventListener('click', () => { view.tool = 'colour'; drawTools(); });
  $('tool-digit').addEventListener('click', () => { view.tool = 'digit'; drawTools(); });
  $('tool-lamp').addEventListener('click', () => { view.tool = 'lamp'; drawTools(); });
  $('delete-seed').addEventListener('click', deleteSelectedSeed);
  $('delete-part').addEventListener('click', deleteChosen);
  $('fix-parts').addEventListener('click', () => { const n = work.parts.length; fixParts(); setStatus(`${n} part${n === 1 ? '' : 's'} fixed into the picture`); });
  for (const input of $('part-fields').querySelectorAll('input[data-field]')) {
    input.addEventListener('change', () => {
      const { field } = input.dataset;
      try {
        changePart(view.part, { [field]: field === 'label' ? input.value : Number(input.value) });
      } catch (error) {
        setStatus(error.message);
        drawParts();
      }
    });
  }
  $('light-all').addEventListener('click', () => { view.lightAll = !view.lightAll; drawTools(); drawShown(); });
  document.addEventListener('keydown', (event) => {
    if (event.target.closest('input, select, textarea')) return;
    if (event.key === 'Delete' || event.key === 'Backspace') deleteChosen();
    else if (event.key === '+' || event.key === '=') zoomTo(view.zoom * 1.5);
    else if (event.key === '-') zoomTo(view.zoom / 1.5);
    else if (event.key === '0') zoomTo(1);
    else if (PAN_KEYS[event.key] && view.zoom > 1) {
      event.preventDefault();
      const [dx, dy] = PAN_KEYS[event.key];
      panTo(view.pan.x + (dx * WIDTH) / (8 * view.zoom), view.pan.y + (dy * HEIGHT) / (8 * view.zoom));
    }
  });
  $('program').addEventListener('change', () => setProgram($('program').value));
  $('specks').addEventListener('change', () => setSpeckRule($('specks').value));
  $('mend-all').addEventListener('click', mendAll);
  $('base').addEventListener('change', () => { keepLater(); findKeptLink(); });
  const guarded = (action) => async () => {
    try {
      await action();
    } catch (error) {
      setStatus(error.message);
    }
  };
  $('export-zip').addEventListener('click', guarded(() => {
    const base = baseName();
    download(`${base}.zip`, zipScene(base, sceneFiles()), 'application/zip');
    setStatus(`${base}.zip exported: ${base}.mag, ${base}.hsp and ${base}.msk`);
  }));
  $('export-files').addEventListener('click', guarded(() => {
    const base = baseName();
    const files = sceneFiles();
    for (const ext of ['mag', 'hsp', 'msk']) download(`${base}.${ext}`, files[ext]);
    setStatus(`${base}.mag, ${base}.hsp and ${base}.msk exported`);
  }));
  $('use-here').addEventListener('click', guarded(async () => {
    let address;
    try {
      address = await saveScene(baseName());
    } catch (error) {
      $('use-link').textContent = `Not kept on this device: ${error.message}`;
      throw error;
    }
    showKeptLink(address);
  }));
  $('run').addEventListener('click', guarded(() => tryIt()));
  $('trial-close').addEventListener('click', () => { $('trial-frame').src = 'about:blank'; $('trial').close(); });
  // What the page holds in sight at its top and foot, for the scroll padding (studio.css).
  new ResizeObserver(() => {
    const root = document.documentElement.style;
    root.setProperty('--picture-height', `${$('picture').getBoundingClientRect().height}px`);
    root.setProperty('--reach-height', `${$('in-reach').getBoundingClientRect().height}px`);
  }).observe($('picture'));
  document.addEventListener('visibilitychange', () => { if (document.hidden) keepNow(); });
  window.addEventListener('pagehide', keepNow);
  // The Panel link is followed once the work is kept (or the store has failed to keep it).
  $('panel-link').addEventListener('click', (event) => {
    if (event.button !== 0 || event.ctrlKey || event.metaKey || event.shiftKey || event.altKey) return;
    event.preventDefault();
    const { href } = event.currentTarget;
    keepNow().then(() => { location.href = href; });
  });
}

// The stable interface for tests and automation: what the controls do.
window.lampStudio = {
  ready: false,
  open: (bytes, fileName) => open(bytes, fileName).then(() => drawColours()),
  program: (name) => setProgram(name),
  lampColourAt: (x, y) => lampColourAt(x, y),
  seed: (number, x, y) => seed(number, x, y),
  unseed: (number, x, y) => unseed(number, x, y),
  seeds: () => allSeeds().map(({ number, x, y }) => ({ number, x, y })),
  // Parts, each resolving once it is drawn into the picture and its seeds placed.
  placeDigit: async (position, x, y, height, colour) => placeDigit(position, x, y, height, colour),
  placeLamp: async (number, x, y, width, height, label, colour) => placeLamp(number, x, y, width, height, label, colour),
  parts: () => work.parts.map((part) => ({ ...part, colour: [...part.colour] })),
  fixParts: () => fixParts(),
  // The lamps as last grown, in seed order: {number, x, y, tiles} (tiles -1: over the limit).
  regions: () => view.built.lamps.map((lamp) => ({ ...lamp })),
  lampColours: () => work.lamps.map((lamp) => ({ lit: [...lamp.lit], dark: [...lamp.dark] })),
  missing: () => missing(),
  warnings: () => warnings(),
  specks: (rule) => setSpeckRule(rule),
  mendAll: () => mendAll(),
  exportFiles: async (base) => {
    if (base !== undefined && !store.scenes.validName(base)) throw new Error(`not a scene name: ${base}`);
    const files = sceneFiles();
    return { mag: files.mag.slice(), hsp: files.hsp.slice(), msk: files.msk.slice() };
  },
  lamps: () => programLamps(),
  exportArchive: async (base) => zipScene(base, sceneFiles()),
  useOnThisDevice: (name) => saveScene(name),
  tryIt: (query) => tryIt(query),
  keep: () => keepNow(),
};

(async () => {
  wire();
  drawTools();
  drawZoom();
  try {
    engine = await loadEngine();
  } catch (error) {
    setStatus(`the engine cannot start: ${error.message}`);
    return;
  }
  drawLamps();
  try {
    setStatus((await restore()) || 'open a picture, a .mag or a shipped scene');
  } catch (error) {
    setStatus(`the kept work cannot be opened: ${error.message}`);
  }
  await findKeptLink();
  window.lampStudio.ready = true;
})();
