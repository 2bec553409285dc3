// One lamp-panel program, run in a Worker so that the page's main thread only composites:
// the program draws into the page's two canvases handed over as OffscreenCanvas, takes its
// keys and the battery state from messages, and sends back what it printed, its
// snapshots, its working folder and how it ended. This is the program's side of the seam
// (Module.lampPage, called by canvas_backend.cpp and power_web.cpp); loading.js is the
// page's side. Messages in: start, keys, battery, ask, folder. Messages out: text,
// first-frame, overlay, snapshot, answer, folder, ended.
'use strict';

const WORKING_FOLDER = '/panel';
const SCENE_FOLDER = '/scene';

let screen = null;          // the panel's picture
let overlay = null;         // the text screen over it
let overlayShown = false;
let framesShown = 0;
let drawingFrame = false;   // a frame's bands are being drawn
let lastFrameAt = null;     // when the last frame was drawn, on the page's clock
let clockOffset = 0;        // the page's performance.now() minus this Worker's
let charging = -1;
let running = false;
const pageNow = () => performance.now() + clockOffset;

// Keys wait here until the program's next poll takes them; a sleeping program is woken.
const keys = [];
let wakeSleeper = null;
function wake() { if (wakeSleeper) wakeSleeper(); }

const turns = new MessageChannel();
const turnResolvers = [];
turns.port1.onmessage = () => { const resolve = turnResolvers.shift(); if (resolve) resolve(); };

// What the program prints (its own bytes, Shift_JIS) goes to the page in one message per
// turn; a line at a time also to the console.
const decoder = new TextDecoder('shift_jis');
let pendingText = '';
function flushText() {
  if (!pendingText) return;
  self.postMessage({ type: 'text', text: pendingText });
  pendingText = '';
}
function printer(log) {
  let line = [];
  return (byte) => {
    if (byte === null) return;
    if (!pendingText) queueMicrotask(flushText);
    pendingText += decoder.decode(new Uint8Array([byte]), { stream: true });
    if (byte === 10) {
      log(new TextDecoder('shift_jis').decode(new Uint8Array(line)));
      line = [];
    } else {
      line.push(byte);
    }
  };
}

// The working folder's plain files, for the page to keep.
function folderFiles() {
  const files = new Map();
  const FS = self.Module && self.Module.FS;
  if (!FS) return files;
  for (const name of FS.readdir(WORKING_FOLDER)) {
    const path = `${WORKING_FOLDER}/${name}`;
    const stat = FS.stat(path);
    if (FS.isFile(stat.mode)) files.set(name, { contents: FS.readFile(path), timestamp: stat.mtime });
  }
  return files;
}

// A folder that cannot be read (after a crash) is sent as null: the page keeps what it had.
function sendFolder(type, extra = {}) {
  let files = null;
  try {
    files = folderFiles();
  } catch (error) {
    console.warn('lamp panel: the working folder cannot be read:', error);
  }
  self.postMessage({ type, files, ...extra }, files ? [...files.values()].map((file) => file.contents.buffer) : []);
}

let endReported = false;
function ended(status, reason = null) {
  if (endReported) return;
  endReported = true;
  running = false;
  flushText();
  sendFolder('ended', { status, reason, framesShown });
}

function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

// The scene goes into the working folder; a picture or hot-spot file that changed since
// the kept copy drops the mask file made from the old one (its suffix comes from the
// build, as Module.sceneMaskSuffix). A scene that brings its own mask file (one made in
// the studio) keeps it: it was made from the files that come with it.
function installScene(FS, maskSuffix) {
  const names = FS.readdir(SCENE_FOLDER).filter((name) => name !== '.' && name !== '..');
  const stale = new Set();
  for (const name of names) {
    const shipped = FS.readFile(`${SCENE_FOLDER}/${name}`);
    const target = `${WORKING_FOLDER}/${name}`;
    let kept = null;
    try { kept = FS.readFile(target); } catch (e) { /* first visit */ }
    if (kept && sameBytes(kept, shipped)) continue;
    FS.writeFile(target, shipped);
    if (!name.endsWith(maskSuffix)) stale.add(name.replace(/\.[^.]*$/, maskSuffix));
  }
  for (const mask of stale) {
    if (names.includes(mask)) continue;
    try { FS.unlink(`${WORKING_FOLDER}/${mask}`); } catch (e) { /* none yet */ }
  }
  FS.chdir(WORKING_FOLDER);
}

// Runs main() through Asyncify and ends the run with what it returns: a main that has
// slept returns to nobody when started the usual way. An exit() anywhere (also inside a
// wait, where the runtime counts as kept alive and Emscripten skips onExit) is reported
// through Module.quit; only its unwinding arrives here.
function runProgram(Module, words) {
  const argv = Module._malloc(4 * (words.length + 1));
  words.forEach((word, i) => {
    const size = Module.lengthBytesUTF8(word) + 1;
    const bytes = Module._malloc(size);
    Module.stringToUTF8(word, bytes, size);
    Module.HEAPU32[(argv >> 2) + i] = bytes;
  });
  Module.HEAPU32[(argv >> 2) + words.length] = 0;
  const unwound = (error) => { if (!error || error.name !== 'ExitStatus') throw error; };
  let result;
  try {
    result = Module.ccall('main', 'number', ['number', 'number'], [words.length, argv], { async: true });
  } catch (error) {
    unwound(error);
    return;
  }
  Promise.resolve(result).then((status) => {
    try { Module._exit(status); } catch (error) { unwound(error); }
  }, unwound);
}

let frameRequested = false;
function onAnimationFrame() {
  frameRequested = false;
  if (!running) return;
  lampPage.frameDue = true;
  wake();
}

const lampPage = {
  frameDue: false,
  powerChanged: false,  // the battery's state changed since the program last looked
  // Resolves after `ms`, or sooner on a key or an animation frame. A zero wait is a turn
  // for the Worker's messages without the 4 ms floor of nested timeouts.
  sleep(ms) {
    if (ms <= 0) return new Promise((resolve) => { turnResolvers.push(resolve); turns.port2.postMessage(0); });
    return new Promise((resolve) => {
      const done = () => { clearTimeout(timer); wakeSleeper = null; resolve(); };
      const timer = setTimeout(done, ms);
      wakeSleeper = done;
    });
  },
  takeKey() { return keys.length ? keys.shift() : -1; },
  // The program asks for a frame when it has changed something; it draws the frame in
  // its next pass after the animation frame, so that nothing is drawn twice a frame.
  requestFrame() {
    if (running && !frameRequested) {
      frameRequested = true;
      self.requestAnimationFrame(onAnimationFrame);
    }
  },
  // Only the changed bands are written (the bands of one frame come one call each); the
  // text screen is taken out of the page's frame while it has no glyph (most of the
  // time), so that the compositor has one layer to draw.
  show(canvas, pixels, x, y, width, height, blank) {
    if (canvas === 0) {
      screen.putImageData(pixels, 0, 0, x, y, width, height);
      lastFrameAt = pageNow();
      if (!drawingFrame) {
        drawingFrame = true;
        queueMicrotask(() => { drawingFrame = false; });
        framesShown += 1;
        if (framesShown === 1) self.postMessage({ type: 'first-frame', at: lastFrameAt });
      }
      return;
    }
    if (blank) overlay.clearRect(0, 0, 640, 400);
    else if (!overlayShown) overlay.putImageData(pixels, 0, 0);
    else overlay.putImageData(pixels, 0, 0, x, y, width, height);
    if (blank === overlayShown) {
      overlayShown = !blank;
      self.postMessage({ type: 'overlay', shown: overlayShown });
    }
  },
  // The beeper's sounds go to the page, which plays them through Web Audio.
  soundOpen(volume) { self.postMessage({ type: 'sound-open', volume }); },
  sound(name, notes) { self.postMessage({ type: 'sound', name, notes, at: pageNow() }); },
  snapshotWritten(path) {
    // The bytes go to the page; the file would only fill the working folder's store. The
    // canvas goes with them as it is at this moment, so a test can compare the two.
    const FS = self.Module.FS;
    const bytes = FS.readFile(path);
    FS.unlink(path);
    const pixels = screen.getImageData(0, 0, 640, 400).data;
    flushText();
    self.postMessage({ type: 'snapshot', name: path, bytes, pixels }, [bytes.buffer, pixels.buffer]);
  },
  batteryCharging() { return charging; },
};

function start({ program, args, environment, files, scene, canvases, pageTimeAtStart, batteryCharging }) {
  clockOffset = pageTimeAtStart - performance.now();
  charging = batteryCharging;
  screen = canvases[0].getContext('2d', { alpha: false, willReadFrequently: true });
  overlay = canvases[1].getContext('2d', { willReadFrequently: true });
  running = true;
  self.Module = {
    thisProgram: program,
    arguments: args,
    lampPage,
    noInitialRun: true,
    preRun: [() => {
      const FS = self.Module.FS;
      FS.init(null, printer((line) => console.log(line)), printer((line) => console.error(line)));
      Object.assign(self.Module.ENV, environment);
      FS.mkdir(WORKING_FOLDER);
      for (const [name, file] of files) {
        const path = `${WORKING_FOLDER}/${name}`;
        FS.writeFile(path, file.contents);
        FS.utime(path, file.timestamp.getTime(), file.timestamp.getTime());
      }
    }],
    onRuntimeInitialized() {
      // A scene from the studio (name -> bytes) takes the shipped one's place.
      if (scene) for (const [name, bytes] of scene) self.Module.FS.writeFile(`${SCENE_FOLDER}/${name}`, bytes);
      installScene(self.Module.FS, self.Module.sceneMaskSuffix);
      self.postMessage({ type: 'running' });
      runProgram(self.Module, [program, ...args]);
    },
    quit(status, toThrow) {
      ended(status);
      throw toThrow;
    },
    onAbort(what) { ended(134, String(what)); },
  };
  try {
    importScripts(`${program}.js`);
  } catch (error) {
    ended(127, `${program}.js could not be loaded`);
  }
}

self.onmessage = ({ data }) => {
  switch (data.type) {
    case 'start': start(data); break;
    case 'keys': keys.push(...data.codes); wake(); break;
    case 'battery':
      charging = data.charging;
      lampPage.powerChanged = true;
      wake();
      break;
    case 'folder': sendFolder('folder', { id: data.id }); break;
    case 'ask': {
      const answer = { type: 'answer', id: data.id, framesShown, lastFrameAt };
      if (data.what === 'screen' && screen) {
        answer.pixels = screen.getImageData(0, 0, 640, 400).data;
        self.postMessage(answer, [answer.pixels.buffer]);
      } else {
        self.postMessage(answer);
      }
      break;
    }
    default: break;
  }
};
