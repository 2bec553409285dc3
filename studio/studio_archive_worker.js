// Reads a scene archive off the page's thread: the zip's directory is read, the scene's
// entries are chosen by name (nothing else is unpacked) and each is unpacked only up to
// the largest file of its kind a scene can hold, so that an archive built to unpack to
// gigabytes (a zip bomb) is refused after a few megabytes of work.
//
// Asked with {bytes, limits: {mag, hsp}}; answers {base, names, mag, hsp} (hsp may be
// null) or {error}, a sentence for a person. A mask file in the archive is not read: the
// studio grows the lamps itself.
import { Inflate } from './fflate.mjs';

const EXTENSIONS = ['mag', 'hsp'];
const PUSH_BYTES = 1024;  // packed bytes inflated at a time, so the limit is kept closely

class Refusal extends Error {}

const megabytes = (n) => (n >= 1 << 30 ? `${(n / (1 << 30)).toFixed(1)} GiB` : `${(n / (1 << 20)).toFixed(1)} MiB`);

// The archive's entries from its central directory: [{name, method, flags, packed,
// size, offset}], in the directory's order. ZIP64 sizes and offsets are read.
function entries(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const damaged = () => new Refusal('the archive is damaged: its list of files cannot be read');
  let end = -1;
  for (let at = bytes.length - 22; at >= Math.max(0, bytes.length - 22 - 0xFFFF); --at) {
    if (view.getUint32(at, true) === 0x06054B50) { end = at; break; }
  }
  if (end < 0) throw damaged();
  let count = view.getUint16(end + 10, true);
  let start = view.getUint32(end + 16, true);
  if ((count === 0xFFFF || start === 0xFFFFFFFF) && end >= 20 && view.getUint32(end - 20, true) === 0x07064B50) {
    const record = Number(view.getBigUint64(end - 12, true));
    if (record + 56 > bytes.length || view.getUint32(record, true) !== 0x06064B50) throw damaged();
    count = Number(view.getBigUint64(record + 32, true));
    start = Number(view.getBigUint64(record + 48, true));
  }
  const list = [];
  let at = start;
  for (let i = 0; i < count; ++i) {
    if (at + 46 > bytes.length || view.getUint32(at, true) !== 0x02014B50) throw damaged();
    const nameLength = view.getUint16(at + 28, true), extraLength = view.getUint16(at + 30, true);
    const commentLength = view.getUint16(at + 32, true);
    if (at + 46 + nameLength + extraLength > bytes.length) throw damaged();
    const entry = {
      name: new TextDecoder().decode(bytes.subarray(at + 46, at + 46 + nameLength)),
      flags: view.getUint16(at + 8, true),
      method: view.getUint16(at + 10, true),
      packed: view.getUint32(at + 20, true),
      size: view.getUint32(at + 24, true),
      offset: view.getUint32(at + 42, true),
    };
    // The ZIP64 field holds, in this order, each of the three that reads 0xFFFFFFFF.
    for (let e = at + 46 + nameLength; e + 4 <= at + 46 + nameLength + extraLength;) {
      const id = view.getUint16(e, true), length = view.getUint16(e + 2, true);
      if (id === 0x0001) {
        let field = e + 4;
        for (const key of ['size', 'packed', 'offset']) {
          if (entry[key] === 0xFFFFFFFF && field + 8 <= e + 4 + length) { entry[key] = Number(view.getBigUint64(field, true)); field += 8; }
        }
      }
      e += 4 + length;
    }
    list.push(entry);
    at += 46 + nameLength + extraLength + commentLength;
  }
  return list;
}

const extensionOf = (name) => (/\.([^./]+)$/.exec(name) || [])[1]?.toLowerCase();
const folderOf = (name) => name.slice(0, name.lastIndexOf('/') + 1);
const stemOf = (name) => name.slice(name.lastIndexOf('/') + 1).replace(/\.[^.]*$/, '').toLowerCase();

// The entries of the scene: the first .mag names it; its .hsp is the one of its name in
// its folder, else the one of its name elsewhere, else the archive's only one. Two
// entries of one name are refused: which one is meant is unknown.
function sceneEntries(list) {
  const files = list.filter((entry) => !entry.name.endsWith('/') && EXTENSIONS.includes(extensionOf(entry.name)));
  const seen = new Set();
  for (const entry of files) {
    const key = entry.name.toLowerCase();
    if (seen.has(key)) throw new Refusal(`the archive holds '${entry.name}' twice: which one is meant cannot be told`);
    seen.add(key);
  }
  const mag = files.find((entry) => extensionOf(entry.name) === 'mag');
  if (!mag) throw new Refusal('the archive holds no .mag file');
  const chosen = { mag };
  const spots = files.filter((entry) => extensionOf(entry.name) === 'hsp');
  const named = spots.filter((entry) => stemOf(entry.name) === stemOf(mag.name));
  chosen.hsp = named.find((entry) => folderOf(entry.name) === folderOf(mag.name)) ||
    (named.length === 1 ? named[0] : null) || (spots.length === 1 ? spots[0] : null);
  return chosen;
}

// The bytes of `entry`, unpacked up to `limit`.
function unpack(bytes, entry, limit, what) {
  if (entry.flags & 1) throw new Refusal(`'${entry.name}' in the archive is encrypted: the studio cannot open it`);
  if (entry.method !== 0 && entry.method !== 8) {
    throw new Refusal(`'${entry.name}' in the archive is packed in a way the studio cannot unpack (method ${entry.method}): pack it with the usual method (deflate)`);
  }
  const tooLarge = () => new Refusal(`'${entry.name}' in the archive unpacks to more than ${megabytes(limit)}, the most ${what} can hold: it is not opened`);
  if (entry.size > limit) throw new Refusal(`'${entry.name}' in the archive unpacks to ${megabytes(entry.size)}, more than the ${megabytes(limit)} ${what} can hold: it is not opened`);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const damaged = () => new Refusal(`the archive is damaged: '${entry.name}' cannot be unpacked`);
  if (entry.offset + 30 > bytes.length || view.getUint32(entry.offset, true) !== 0x04034B50) throw damaged();
  const data = entry.offset + 30 + view.getUint16(entry.offset + 26, true) + view.getUint16(entry.offset + 28, true);
  if (data + entry.packed > bytes.length) throw damaged();
  const packed = bytes.subarray(data, data + entry.packed);
  if (entry.method === 0) {
    if (packed.length > limit) throw tooLarge();
    return packed.slice();
  }
  const parts = [];
  let total = 0;
  let ended = false;
  const inflater = new Inflate((chunk, final) => {
    total += chunk.length;
    if (total > limit) throw tooLarge();
    parts.push(chunk);
    ended = ended || final;
  });
  try {
    for (let at = 0; at < packed.length; at += PUSH_BYTES) inflater.push(packed.subarray(at, at + PUSH_BYTES), at + PUSH_BYTES >= packed.length);
    if (packed.length === 0) inflater.push(packed, true);
  } catch (error) {
    throw error instanceof Refusal ? error : damaged();
  }
  if (!ended || total !== entry.size) throw damaged();
  const out = new Uint8Array(total);
  let at = 0;
  for (const part of parts) { out.set(part, at); at += part.length; }
  return out;
}

const WHAT = { mag: "a scene's picture", hsp: "a scene's hot-spot file" };

self.onmessage = ({ data: { bytes, limits } }) => {
  try {
    const chosen = sceneEntries(entries(bytes));
    const answer = { base: chosen.mag.name.split('/').pop().replace(/\.[^.]*$/, ''), names: {} };
    for (const ext of EXTENSIONS) {
      answer[ext] = chosen[ext] ? unpack(bytes, chosen[ext], limits[ext], WHAT[ext]) : null;
      answer.names[ext] = chosen[ext] ? chosen[ext].name : null;
    }
    self.postMessage(answer);
  } catch (error) {
    self.postMessage({ error: error instanceof Refusal ? error.message : `the archive cannot be read: ${error.message}` });
  }
};
