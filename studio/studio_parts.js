// Parts on the picture: seven-segment digits and labelled lamp boxes, each held as a
// whole (place, move, resize, delete) until it is fixed into the picture. The engine
// draws each part (studio_parts.cpp); this file paints what it draws into the reduced
// picture in the part's lamp colour and numbers its seeds with the program's lamps.
import { HEIGHT, WIDTH } from './studio_picture.js';

const SEGMENT_LETTERS = 'abcdefg';
const INK = [0, 0, 0];  // a box's label: dark, so that it reads on the lit face and the dark one

export const DIGIT_POSITIONS = 5;

// A digit part `height` pixels high, its segments and gap in proportion unless given.
export function digitPart(position, x, y, height, colour, { slant = 8, thickness, gap } = {}) {
  return {
    kind: 'digit', position, x, y, height, colour, slant,
    thickness: thickness ?? Math.max(2, Math.round(height / 9)),
    gap: gap ?? Math.max(2, Math.round(height / 40)),
  };
}

export function lampPart(number, x, y, width, height, label, colour) {
  return { kind: 'lamp', number, x, y, width, height, label, colour };
}

// The thickest segments a digit `height` high with `gap` keeps: its top, middle and bottom
// segments need some length between their pointed ends.
export function thickestSegment(height, gap) {
  return Math.max(1, Math.min(Math.floor(height / 3), Math.floor((Math.round(height * 0.55) - gap) / 2) - 1));
}

// The lamp numbers of digit `position`'s segments a to g, from the timer's catalogue.
export function digitNumbers(catalogue, position) {
  return [...SEGMENT_LETTERS].map((letter) => catalogue.find((lamp) => lamp.name === `digit ${position} segment ${letter}`)?.number);
}

function drawPart(engine, part) {
  const at = { x: Math.round(part.x), y: Math.round(part.y) };
  return part.kind === 'digit'
    ? engine.drawDigit({ ...at, height: part.height, slant: part.slant, thickness: part.thickness, gap: part.gap })
    : engine.drawBox({ ...at, width: part.width, height: part.height, label: part.label });
}

const key = ([r, g, b]) => (r << 8) | (g << 4) | b;

// The reduced picture with the parts fixed into it and then `parts` painted over it, and
// the seeds of `parts` in part order: {reduced, seeds: [{number, x, y}], boxes: [[left,
// top, right, bottom]] a part of `parts`}. The fixed parts' seeds are the work's own.
// `catalogue` is the timer's lamp list, for the digits' numbers.
export function paintParts(reduced, fixedParts, parts, engine, catalogue) {
  if (fixedParts.length === 0 && parts.length === 0) return { reduced, seeds: [], boxes: [] };
  const colours = reduced.colours.map((c) => [...c]);
  const indexOf = (colour) => {
    let i = colours.findIndex((c) => key(c) === key(colour));
    if (i < 0) { colours.push([...colour]); i = colours.length - 1; }
    return i;
  };
  const indices = reduced.indices.slice();
  const seeds = [], boxes = [];
  [...fixedParts, ...parts].forEach((part, i) => {
    const drawn = drawPart(engine, part);
    const face = indexOf(part.colour), ink = indexOf(INK);
    for (let p = 0; p < WIDTH * HEIGHT; ++p) {
      if (drawn.pixels[p] === 1) indices[p] = face;
      else if (drawn.pixels[p] === 2) indices[p] = ink;
    }
    if (i < fixedParts.length) return;
    const numbers = part.kind === 'digit' ? digitNumbers(catalogue, part.position) : drawn.seeds.map(() => part.number);
    drawn.seeds.forEach(([x, y], k) => {
      if (x >= 0 && numbers[k] !== undefined) seeds.push({ number: numbers[k], x, y });
    });
    boxes.push(drawn.box);
  });
  return { reduced: { colours, indices }, seeds, boxes };
}

// The part whose box holds panel pixel (x, y), the last drawn first, or -1.
export function partAt(boxes, x, y) {
  for (let i = boxes.length - 1; i >= 0; --i) {
    const [left, top, right, bottom] = boxes[i];
    if (x >= left && x <= right && y >= top && y <= bottom) return i;
  }
  return -1;
}
