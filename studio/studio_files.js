// The scene's files going out of the studio and coming back: one zip archive (fflate)
// holding BASE.mag, BASE.hsp and BASE.msk, or the three files one by one.
import { zipSync } from './fflate.mjs';

export function zipScene(base, files) {
  return zipSync({ [`${base}.mag`]: files.mag, [`${base}.hsp`]: files.hsp, [`${base}.msk`]: files.msk }, { level: 9 });
}

export function isZip(bytes) {
  return bytes.length >= 4 && bytes[0] === 0x50 && bytes[1] === 0x4B && bytes[2] === 0x03 && bytes[3] === 0x04;
}

// The scene files of an archive, read in a Worker (studio_archive_worker.js): {base,
// names, mag, hsp} (hsp may be null; names are the entries taken). Rejects with the
// reason when the archive is refused. `limits` are the largest .mag and .hsp a scene
// can hold.
export function readSceneArchive(bytes, limits) {
  return new Promise((resolve, reject) => {
    const worker = new Worker(new URL('./studio_archive_worker.js', import.meta.url), { type: 'module' });
    const done = () => worker.terminate();
    worker.onmessage = ({ data }) => {
      done();
      if (data.error) reject(new Error(data.error));
      else resolve(data);
    };
    worker.onerror = (event) => {
      done();
      event.preventDefault();
      reject(new Error(`the archive cannot be read: ${event.message || 'its reader stopped'}`));
    };
    const copy = bytes.slice();
    worker.postMessage({ bytes: copy, limits }, [copy.buffer]);
  });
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
