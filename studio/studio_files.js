// The scene's files going out of the studio and coming back: one zip archive (fflate)
// holding BASE.mag, BASE.hsp and BASE.msk, or the three files one by one.
import { unzipSync, zipSync } from './fflate.mjs';

export function zipScene(base, files) {
  return zipSync({ [`${base}.mag`]: files.mag, [`${base}.hsp`]: files.hsp, [`${base}.msk`]: files.msk }, { level: 9 });
}

export function isZip(bytes) {
  return bytes.length >= 4 && bytes[0] === 0x50 && bytes[1] === 0x4B && bytes[2] === 0x03 && bytes[3] === 0x04;
}

// The scene files of an archive: {base, mag, hsp, msk} (hsp and msk may be missing); the
// first .mag in it names the scene. Throws when there is none.
export function unzipScene(bytes) {
  const entries = unzipSync(bytes);
  const names = Object.keys(entries).filter((name) => !name.endsWith('/'));
  const mag = names.find((name) => /\.mag$/i.test(name));
  if (!mag) throw new Error('the archive holds no .mag file');
  const stem = mag.replace(/\.mag$/i, '');
  const sibling = (ext) => names.find((name) => name.toLowerCase() === `${stem}.${ext}`.toLowerCase());
  return {
    base: stem.split('/').pop(),
    mag: entries[mag],
    hsp: sibling('hsp') ? entries[sibling('hsp')] : null,
    msk: sibling('msk') ? entries[sibling('msk')] : null,
  };
}

// Hands `bytes` to the browser as a download called `name`.
export function download(name, bytes, type = 'application/octet-stream') {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}
