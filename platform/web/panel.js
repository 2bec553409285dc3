// The page around one lamp-panel program built for the browser: reads the program, its
// command line and its settings from the URL, keeps its working folder in IndexedDB,
// turns key presses and taps into keys, and is the page's side of the canvas backend
// (Module.lampPage). What tests read is window.lampPanel.
'use strict';

(function () {
  const PROGRAMS = ['zeltavin', 'morvisk'];
  // The settings that mean something in a browser; each is read from the URL by its name.
  const SETTINGS = ['PC98_CLOCK', 'PC98_INPUT', 'PC98_POWER'];
  const WORKING_FOLDER = '/panel';
  const SCENE_FOLDER = '/scene';

  const params = new URLSearchParams(location.search);
  const program = params.get('program') || 'zeltavin';
  const args = (params.get('args') || '').split(' ').filter((word) => word !== '');

  const statusLine = document.getElementById('status');
  const canvases = [document.getElementById('screen'), document.getElementById('text')];
  // The panel is opaque and only ever written whole pixels at a time: a canvas kept in
  // memory takes putImageData for a copy, where a GPU one uploads each change.
  const contexts = [canvases[0].getContext('2d', { alpha: false, willReadFrequently: true }), canvases[1].getContext('2d')];

  // The stable interface for tests and for anyone embedding the page.
  const panel = {
    program,
    // snap:NAME of the input script -> the snapshot's PNG bytes; without a prototype, so
    // that any NAME (even __proto__) is only a key.
    snapshots: Object.create(null),
    exitStatus: null,   // null while the program runs
    text: '',           // everything the program printed, stdout and stderr
    saved: false,       // the working folder has been written back after the end
    firstFrameAt: null, // performance.now() when the first frame was shown
    warnings: [],       // what the page said went wrong around the program (storage)
    framesShown: 0,     // how many frames of the panel have been drawn
  };
  window.lampPanel = panel;

  function setStatus(message) { statusLine.textContent = message; }
  const noticeLine = document.getElementById('notice');
  function warn(message) {
    console.warn(`lamp panel: ${message}`);
    panel.warnings.push(message);
    noticeLine.textContent = panel.warnings.join('; ');
    noticeLine.hidden = false;
  }

  // What the program prints: its own bytes (Shift_JIS), to the console line by line.
  function printer(log) {
    const decoder = new TextDecoder('shift_jis');
    let line = [];
    return (byte) => {
      if (byte === null) return;
      panel.text += decoder.decode(new Uint8Array([byte]), { stream: true });
      if (byte === 10) {
        log(decoder.decode(new Uint8Array(line)));
        line = [];
      } else {
        line.push(byte);
      }
    };
  }

  // Keys wait here until the program's next poll takes them.
  const keys = [];
  let wakeSleeper = null;
  function wake() { if (wakeSleeper) wakeSleeper(); }
  function pushKey(code) {
    keys.push(code);
    wake();
  }

  const channel = new MessageChannel();
  const turns = [];
  channel.port1.onmessage = () => { const resolve = turns.shift(); if (resolve) resolve(); };

  let charging = -1;
  if (navigator.getBattery) {
    navigator.getBattery().then((battery) => {
      charging = battery.charging ? 1 : 0;
      battery.addEventListener('chargingchange', () => { charging = battery.charging ? 1 : 0; });
    }, () => {});
  }

  const lampPage = {
    frameDue: false,
    // Resolves after `ms`, or sooner on a key or an animation frame. A zero wait is a
    // turn for the page without the 4 ms floor of nested timeouts.
    sleep(ms) {
      if (ms <= 0) return new Promise((resolve) => { turns.push(resolve); channel.port2.postMessage(0); });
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
        requestAnimationFrame(onAnimationFrame);
      }
    },
    show(canvas, pixels, x, y, width, height) {
      contexts[canvas].putImageData(pixels, 0, 0, x, y, width, height);
      if (canvas === 0) {
        panel.framesShown += 1;
        if (panel.firstFrameAt === null) panel.firstFrameAt = performance.now();
      }
    },
    snapshotWritten(path) {
      // The bytes are kept here; the file would only fill the working folder's store.
      panel.snapshots[path] = Module.FS.readFile(path);
      Module.FS.unlink(path);
      // Listeners run now, while the canvas still shows the moment of the snapshot.
      window.dispatchEvent(new CustomEvent('lamppanel-snapshot', { detail: { name: path } }));
    },
    batteryCharging() { return charging; },
  };

  let running = true;
  let frameRequested = false;
  function onAnimationFrame() {
    frameRequested = false;
    if (!running) return;
    lampPage.frameDue = true;
    wake();
  }

  // The working folder is kept in IndexedDB (storage.js), so the mask file made on the
  // first visit is there on the next. Reading it starts at once, beside the program's
  // download; saves follow one another. Resolves true once the folder is stored.
  const stored = lampStorage.load(WORKING_FOLDER);
  let saving = Promise.resolve(true);
  function persist() {
    saving = saving.then(() => {
      const FS = Module.FS;
      const files = new Map();
      for (const name of FS.readdir(WORKING_FOLDER)) {
        const path = `${WORKING_FOLDER}/${name}`;
        const stat = FS.stat(path);
        if (FS.isFile(stat.mode)) files.set(name, { contents: FS.readFile(path), timestamp: stat.mtime });
      }
      return lampStorage.save(WORKING_FOLDER, files);
    }).then((warning) => {
      if (warning) warn(warning);
      return !warning;
    });
    return saving;
  }

  function sameBytes(a, b) {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
    return true;
  }

  // The shipped scene goes into the working folder; a picture or hot-spot file that
  // changed since the last visit drops the mask file made from the old one.
  function installScene() {
    const FS = Module.FS;
    for (const name of FS.readdir(SCENE_FOLDER)) {
      if (name === '.' || name === '..') continue;
      const shipped = FS.readFile(`${SCENE_FOLDER}/${name}`);
      const target = `${WORKING_FOLDER}/${name}`;
      let kept = null;
      try { kept = FS.readFile(target); } catch (e) { /* first visit */ }
      if (kept && sameBytes(kept, shipped)) continue;
      FS.writeFile(target, shipped);
      const mask = target.replace(/\.[^.]*$/, '.msk');
      try { FS.unlink(mask); } catch (e) { /* none yet */ }
    }
    FS.chdir(WORKING_FOLDER);
  }

  function finish(status, message) {
    if (panel.exitStatus !== null) return;
    running = false;
    panel.exitStatus = status;
    setStatus(message);
    if (Module.FS) persist().then((ok) => { panel.saved = ok; });
  }

  // Every exit passes through here, wherever it happens: from main's return, from exit()
  // called directly or inside a wait the program was resumed from (where the runtime
  // counts as kept alive and Emscripten skips onExit).
  function exited(status) {
    // A failure's reason is the last thing the program printed: show it with the status.
    const last = panel.text.trim().split('\n').pop();
    finish(status, `${program} ended (status ${status})${status !== 0 && last ? `: ${last}` : ''}`);
  }

  // Runs main() through Asyncify and ends the run with what it returns: a main that has
  // slept returns to nobody when started the usual way, and every run would look unended.
  // An exit() inside the program ends the run itself and arrives here as its ExitStatus.
  function runProgram() {
    const words = [program, ...args];
    const argv = Module._malloc(4 * (words.length + 1));
    words.forEach((word, i) => {
      const size = Module.lengthBytesUTF8(word) + 1;
      const bytes = Module._malloc(size);
      Module.stringToUTF8(word, bytes, size);
      Module.HEAPU32[(argv >> 2) + i] = bytes;
    });
    Module.HEAPU32[(argv >> 2) + words.length] = 0;
    // The exit itself has been reported through Module.quit; only its unwinding ends here.
    const ended = (error) => { if (!error || error.name !== 'ExitStatus') throw error; };
    let result;
    try {
      result = Module.ccall('main', 'number', ['number', 'number'], [words.length, argv], { async: true });
    } catch (error) {
      ended(error);
      return;
    }
    Promise.resolve(result).then((status) => {
      try { Module._exit(status); } catch (error) { ended(error); }
    }, ended);
  }

  const environment = {};
  for (const name of SETTINGS) {
    if (params.has(name)) environment[name] = params.get(name);
  }

  window.Module = {
    thisProgram: program,
    arguments: args,
    lampPage,
    preRun: [() => {
      const FS = Module.FS;
      FS.init(null, printer((line) => console.log(line)), printer((line) => console.error(line)));
      Object.assign(Module.ENV, environment);
      FS.mkdir(WORKING_FOLDER);
      Module.addRunDependency('working-folder');
      stored.then(({ files, warning }) => {
        if (warning) warn(warning);
        for (const [name, file] of files) {
          const path = `${WORKING_FOLDER}/${name}`;
          FS.writeFile(path, file.contents);
          FS.utime(path, file.timestamp.getTime(), file.timestamp.getTime());
        }
        Module.removeRunDependency('working-folder');
      });
    }],
    noInitialRun: true,
    onRuntimeInitialized() {
      installScene();
      setStatus(`${program} running`);
      runProgram();
    },
    quit(status, toThrow) {
      exited(status);
      throw toThrow;
    },
    onAbort(what) { finish(134, `${program} stopped: ${what}`); },
  };

  // Keys as the window gives them: characters as themselves, Enter, Escape, Backspace
  // and Tab as their control codes, Ctrl+letter as 1 to 26, and the keys without a
  // character as 0 and then their scan code. Any other key (a character outside ASCII)
  // is a 0, so that "any key" means any key. Modifiers and lock keys alone, Print Screen,
  // Pause, the menu key, F11 and the browser's own Ctrl/Alt/Meta shortcuts stay the
  // browser's.
  const NAMED_KEYS = { Enter: 13, Escape: 27, Backspace: 8, Tab: 9 };
  const SCAN_CODES = {
    F1: 59, F2: 60, F3: 61, F4: 62, F5: 63, F6: 64, F7: 65, F8: 66, F9: 67, F10: 68, F12: 134,
    Home: 71, ArrowUp: 72, PageUp: 73, ArrowLeft: 75, ArrowRight: 77, End: 79, ArrowDown: 80,
    PageDown: 81, Insert: 82, Delete: 83,
  };
  const NO_KEYS = new Set(['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock', 'NumLock', 'ScrollLock',
    'Fn', 'FnLock', 'OS', 'Hyper', 'Super', 'Symbol', 'SymbolLock', 'PrintScreen', 'Pause', 'ContextMenu', 'F11',
    'Dead', 'Process', 'Unidentified']);
  document.addEventListener('keydown', (event) => {
    if (event.target.closest && event.target.closest('input, select, textarea, summary')) return;
    if (NO_KEYS.has(event.key) || event.isComposing) return;
    const letter = /^[a-z]$/i.test(event.key);
    if ((event.ctrlKey && !letter) || event.altKey || event.metaKey) return;
    event.preventDefault();
    if (event.ctrlKey) pushKey(event.key.toLowerCase().charCodeAt(0) - 96);
    else if (event.key in NAMED_KEYS) pushKey(NAMED_KEYS[event.key]);
    else if (event.key in SCAN_CODES) { pushKey(0); pushKey(SCAN_CODES[event.key]); }
    else if (event.key.length === 1 && event.key.charCodeAt(0) < 0x80) pushKey(event.key.charCodeAt(0));
    else pushKey(0);
  });
  // A tap or click on the panel is a key press (the only key a tablet has).
  document.getElementById('panel').addEventListener('pointerdown', (event) => {
    event.preventDefault();
    pushKey(32);
  });
  for (const button of document.querySelectorAll('#keys button')) {
    button.addEventListener('pointerdown', (event) => event.preventDefault());
    button.addEventListener('click', () => pushKey(button.dataset.key.charCodeAt(0)));
  }
  document.getElementById('fullscreen').addEventListener('click', () => {
    const app = document.getElementById('app');
    if (document.fullscreenElement) document.exitFullscreen();
    else if (app.requestFullscreen) app.requestFullscreen();
  });
  document.addEventListener('visibilitychange', () => { if (document.hidden && panel.exitStatus === null) persist(); });

  // The form for people: the program, the limit and -note, as a new URL.
  const form = document.getElementById('settings-form');
  form.elements.program.value = PROGRAMS.includes(program) ? program : 'zeltavin';
  const limitAt = args.indexOf('-limit');
  if (limitAt >= 0 && limitAt + 1 < args.length) form.elements.limit.value = args[limitAt + 1];
  form.elements.note.checked = args.includes('-note');
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    const words = [];
    if (form.elements.limit.value) words.push('-limit', form.elements.limit.value);
    if (form.elements.note.checked) words.push('-note');
    const next = new URLSearchParams({ program: form.elements.program.value });
    if (words.length) next.set('args', words.join(' '));
    location.search = next.toString();
  });

  if (!PROGRAMS.includes(program)) {
    running = false;
    panel.exitStatus = 2;
    setStatus(`unknown program '${program}' (expected zeltavin or morvisk)`);
    return;
  }
  document.getElementById('keys').hidden = program !== 'zeltavin';
  const script = document.createElement('script');
  script.src = `${program}.js`;
  script.onerror = () => finish(127, `${program}.js could not be loaded`);
  document.body.appendChild(script);
})();
