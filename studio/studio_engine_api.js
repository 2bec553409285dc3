// The studio's side of the engine (studio_engine.wasm): files go in and out through the
// module's in-memory file system, answers come back as JSON texts. Every lamp, tile,
// mask file and MAG byte the studio shows or writes is made here, by the programs' code.
import createStudioEngine from './studio_engine.js';

const FOLDER = '/studio';
const MAG = `${FOLDER}/scene.mag`;
const HSP = `${FOLDER}/scene.hsp`;
const MSK = `${FOLDER}/scene.msk`;
const PIXELS = 640 * 400;

export async function loadEngine() {
  let messages = [];
  const module = await createStudioEngine({
    print: (line) => console.log(line),
    printErr: (line) => { messages.push(line); console.warn(line); },
  });
  const FS = module.FS;
  FS.mkdir(FOLDER);

  // Constant strings live in the module's memory for good; there are only a few.
  const strings = new Map();
  function cString(text) {
    if (!strings.has(text)) {
      const bytes = new TextEncoder().encode(`${text}\0`);
      const at = module._malloc(bytes.length);
      module.HEAPU8.set(bytes, at);
      strings.set(text, at);
    }
    return strings.get(text);
  }
  function withBytes(bytes, use) {
    const at = module._malloc(Math.max(1, bytes.length));
    try {
      module.HEAPU8.set(bytes, at);
      return use(at);
    } finally {
      module._free(at);
    }
  }
  const failure = () => { const text = messages.join(' ').trim(); messages = []; return text || 'the picture cannot be read'; };

  const partPixels = () => { const at = module._studio_part_pixels(); return module.HEAPU8.slice(at, at + PIXELS); };

  return {
    // The shipped scenes' files, packed with the engine.
    shipped(name) {
      return { mag: FS.readFile(`/shipped/${name}.mag`), hsp: FS.readFile(`/shipped/${name}.hsp`) };
    },
    // Draws a MAG file with the programs' loader. Null, or the loader's message, which
    // names the file as `name` (the person's own file, not the engine's copy).
    openMag(bytes, name) {
      messages = [];
      FS.writeFile(MAG, bytes);
      return module._studio_load_mag(cString(MAG)) === 0 ? null : failure().split(MAG).join(name);
    },
    // Encodes 640x400 colour indices and their palette (16 x red, green, blue, 4 bits)
    // as a MAG file and draws it: the picture becomes what the programs will show.
    openPicture(indices, palette) {
      messages = [];
      const written = withBytes(indices, (pixels) => withBytes(palette, (colours) =>
        module._studio_write_mag(pixels, colours, cString(MAG))));
      if (written !== 0) return 'the picture cannot be encoded';
      return module._studio_load_mag(cString(MAG)) === 0 ? null : failure();
    },
    // The largest .mag and .hsp a scene holds, and a lamp's tile limit.
    limits: JSON.parse(module.UTF8ToString(module._studio_limits())),
    // Grows the lamps of a hot-spot text: {lamps: [{number, x, y, tiles}], warnings,
    // skipped: [{line, why, text}] for the lines that are not lamps}.
    build(hspText) {
      FS.writeFile(HSP, hspText);
      return JSON.parse(module.UTF8ToString(module._studio_build(cString(HSP))));
    },
    // The picture with every lamp dark but `lit` (all with `all`): one index a pixel.
    render(lit, all) {
      const numbers = Int16Array.from(lit);
      const at = withBytes(new Uint8Array(numbers.buffer), (p) => module._studio_render(p, numbers.length, all ? 1 : 0));
      return module.HEAPU8.slice(at, at + PIXELS);
    },
    palette() {
      const at = module._studio_palette();
      return module.HEAPU8.slice(at, at + 48);
    },
    // For each pixel the index of the seed whose region holds it, or -1.
    labels() {
      const at = module._studio_labels();
      return module.HEAP16.slice(at >> 1, (at >> 1) + PIXELS);
    },
    programLamps(program) {
      return JSON.parse(module.UTF8ToString(module._studio_program_lamps(cString(program))));
    },
    // A seven-segment digit and a labelled box, drawn as the studio places them:
    // {seeds: [[x, y]], box: [left, top, right, bottom], pixels: one byte a panel pixel,
    // 0 untouched, 1 the lamp's face, 2 the label's ink}.
    drawDigit({ x, y, height, slant, thickness, gap }) {
      const answer = JSON.parse(module.UTF8ToString(module._studio_draw_digit(x, y, height, slant, thickness, gap)));
      return { ...answer, pixels: partPixels() };
    },
    drawBox({ x, y, width, height, label }) {
      const text = withBytes(new TextEncoder().encode(`${label}\0`), (at) => module.UTF8ToString(module._studio_draw_box(x, y, width, height, at)));
      return { ...JSON.parse(text), pixels: partPixels() };
    },
    // The scene's three files as last built (msk is null while no lamp is built).
    files() {
      module._studio_write_mask(cString(MSK));
      const read = (path) => { try { return FS.readFile(path); } catch (e) { return null; } };
      return { mag: read(MAG), hsp: read(HSP), msk: read(MSK) };
    },
  };
}
