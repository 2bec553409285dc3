// The page around one lamp-panel program built for the browser. It takes what to run
// from settings.js, the kept working folder from storage.js, runs the program in its
// Worker through loading.js (the program draws straight into the page's canvases, see
// screen.js), sends it the keys of input.js, keeps the screen on (wake_lock.js), and
// shows how it ended with a way to start again. What tests read is window.lampPanel.
'use strict';

(function () {
  const WORKING_FOLDER = '/panel';
  const choice = lampSettings.fromAddress(location.search);
  const { program, args, environment } = choice;
  // ?scene=NAME (or the scene last chosen in the Settings): a scene made in the studio
  // and kept on this device (storage.js) runs instead of the shipped one.
  const sceneName = choice.scene;
  let scene = null;         // its files by name, once read
  // ?embedded: the page shown inside the studio, which has its own way back and its own
  // settings: the panel's Settings and its "Make a panel" link are left out.
  if (new URLSearchParams(location.search).has('embedded')) {
    for (const id of ['settings-open', 'studio-link']) document.getElementById(id).hidden = true;
  }

  const statusLine = document.getElementById('status');
  const noticeLine = document.getElementById('notice');
  const setStatus = (message) => { statusLine.textContent = message; };
  const wakeLock = lampWakeLock.create((message) => warn(message));
  const chime = lampChime.create((message) => warn(message));
  const offline = lampOffline.register((message) => warn(message));

  let run = null;           // the running program's link (loading.js), null when none runs
  let folder = null;        // the working folder as last known, for the next start
  let framesAtEnd = null;   // how many frames the last run showed
  const frameQuestion = (what) => (run ? run.ask(what) : Promise.resolve(null));

  // The stable interface for tests and for anyone embedding the page.
  const panel = {
    program,
    args,               // its command line, without the program's name
    scene: sceneName,   // the kept scene it runs (?scene= or the Settings' last), or null
    // snap:NAME of the input script -> the snapshot's PNG bytes; without a prototype, so
    // that any NAME (even __proto__) is only a key.
    snapshots: Object.create(null),
    exitStatus: null,   // null while the program runs
    text: '',           // everything the program printed, stdout and stderr
    saved: false,       // the working folder has been written back after the end
    firstFrameAt: null, // performance.now() when the first frame was shown
    keptOffline: null,  // after the first frame: whether the page's files are kept for offline use
    warnings: [],       // what the page said went wrong around the program
    runs: 0,            // how many times the program was started on this visit
    // The beeper's sounds, in order: { name, at } with `at` on the page's clock
    // (performance.now(), as firstFrameAt); each also comes as a lamppanel-sound event.
    sounds: [],
    // How many frames of the panel have been drawn (a promise).
    framesShown: () => (run ? run.ask('frames').then((answer) => (answer ? answer.framesShown : framesAtEnd)) : Promise.resolve(framesAtEnd)),
    // The panel's picture as RGBA bytes, 640x400 (a promise; null once nothing runs).
    readScreen: () => frameQuestion('screen').then((answer) => answer && { pixels: answer.pixels, shownAt: answer.lastFrameAt }),
  };
  Object.defineProperty(panel, 'wakeLock', { enumerable: true, get: () => wakeLock.state });
  // 'off', 'waiting' (for the first press on the page), 'playing' or 'refused'.
  Object.defineProperty(panel, 'audio', { enumerable: true, get: () => chime.state });
  window.lampPanel = panel;

  function warn(message) {
    console.warn(`lamp panel: ${message}`);
    panel.warnings.push(message);
    noticeLine.textContent = panel.warnings.join('; ');
    noticeLine.hidden = false;
  }

  // The working folder is kept in IndexedDB (storage.js); reading it starts at once,
  // beside the program's download. Saves follow one another; each resolves true once
  // the folder is stored.
  const stored = lampStorage.load(WORKING_FOLDER);
  let saving = Promise.resolve(true);
  function keep(files) {
    folder = files;
    saving = saving.then(() => lampStorage.save(WORKING_FOLDER, files)).then((warning) => {
      if (warning) warn(warning);
      return !warning;
    });
    return saving;
  }

  let charging = -1;
  if (navigator.getBattery) {
    navigator.getBattery().then((battery) => {
      const update = () => {
        charging = battery.charging ? 1 : 0;
        if (run) run.setBattery(charging);
      };
      update();
      battery.addEventListener('chargingchange', update);
    }, () => {});
  }

  // After a failure what the program printed shows at once; after a clean end it is
  // folded away, so that its usual words (the lamps growing) do not read as an error.
  function showEnded(message, failed) {
    document.body.dataset.state = 'ended';
    setStatus(message);
    const printed = panel.text.trimEnd();
    const box = document.getElementById('printed-box');
    box.hidden = printed === '';
    box.open = failed;
    box.querySelector('summary').textContent = `What ${program} printed`;
    document.getElementById('printed').textContent = printed;
    document.getElementById('ended').hidden = false;
  }

  function ended(status, reason, files, framesShown) {
    run = null;
    // A program that could not start from kept files may have met a damaged copy.
    if ((status === 127 || status === 134) && !framesShown) offline.recover();
    framesAtEnd = framesShown;
    panel.exitStatus = status;
    wakeLock.release();
    // A failure's reason is the last thing the program printed: show it with the status.
    const last = panel.text.trim().split('\n').pop();
    const failed = status !== 0 || Boolean(reason);
    if (status === 127 && reason) showEnded(reason, failed);
    else if (reason) showEnded(`${program} stopped: ${reason}`, failed);
    else showEnded(`${program} ended (status ${status})${status !== 0 && last ? `: ${last}` : ''}`, failed);
    if (files) keep(files).then((ok) => { panel.saved = ok; });
  }

  function start(files) {
    const canvases = lampScreen.takeCanvases();
    if (!canvases) {
      panel.exitStatus = 127;
      showEnded('this browser cannot run the panel: it has no OffscreenCanvas', true);
      return;
    }
    panel.runs += 1;
    panel.exitStatus = null;
    panel.text = '';
    panel.saved = false;
    document.getElementById('ended').hidden = true;
    document.body.dataset.state = 'loading';
    setStatus('Loading\u2026');
    run = lampLoading.startProgram({
      program, args, environment, files, scene, canvases, batteryCharging: charging,
      on: {
        running() {
          document.body.dataset.state = 'running';
          setStatus(`${program} running`);
        },
        text(text) {
          panel.text += text;
        },
        firstFrame(at) {
          if (panel.firstFrameAt !== null) return;
          panel.firstFrameAt = at;
          offline.keep(program).then((kept) => { panel.keptOffline = kept; });
        },
        overlay: lampScreen.showOverlay,
        soundOpen: chime.open,
        sound(name, notes, at) {
          panel.sounds.push({ name, at });
          window.dispatchEvent(new CustomEvent('lamppanel-sound', { detail: { name, at } }));
          chime.play(notes);
        },
        snapshot(name, bytes, pixels) {
          panel.snapshots[name] = bytes;
          window.dispatchEvent(new CustomEvent('lamppanel-snapshot', { detail: { name, pixels } }));
        },
        ended,
      },
    });
    wakeLock.acquire();
  }

  lampInput.attach((codes) => { if (run) run.sendKeys(codes); });
  lampScreen.attachFullScreen();
  lampSettings.attachForm(choice);
  document.getElementById('start-again').addEventListener('click', (event) => {
    event.currentTarget.blur();
    if (!run) start(folder);
  });
  // A hidden page may never come back: its working folder is kept now.
  document.addEventListener('visibilitychange', () => {
    if (document.hidden && run) run.folder().then((files) => { if (files) keep(files); });
  });

  if (!lampSettings.PROGRAMS.includes(program)) {
    panel.exitStatus = 2;
    document.body.dataset.state = 'refused';
    setStatus(`unknown program '${program}' (expected ${lampPrograms.namesText})`);
    return;
  }
  document.body.dataset.program = program;
  const kept = sceneName === null ? Promise.resolve(null) : lampStorage.scenes.load(sceneName);
  Promise.all([stored, kept]).then(([{ files, warning }, made]) => {
    if (warning) warn(warning);
    if (sceneName !== null && !made && !new URLSearchParams(location.search).has('scene')) {
      // The scene chosen last is gone (removed in the studio, the site's data cleared):
      // the visit that only remembered it runs the program's own panel instead.
      warn(`the scene '${sceneName}' chosen last is no longer kept on this device; the program's own panel runs`);
      panel.scene = null;
    } else if (sceneName !== null) {
      if (!made) return refuse(`no scene '${sceneName}' is kept on this device (studio.html makes one)`);
      if (made.program !== program) return location.replace(`?${new URLSearchParams({ ...Object.fromEntries(new URLSearchParams(location.search)), program: made.program, scene: sceneName })}`);
      scene = lampStorage.scenes.files(made);
    }
    folder = files;
    return start(files);
  }, (error) => refuse(`the scene '${sceneName}' cannot be read: ${error.message}`));
  function refuse(message) {
    panel.exitStatus = 2;
    document.body.dataset.state = 'refused';
    setStatus(message);
  }
})();
