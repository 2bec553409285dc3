// What to run: the program, its command line and the settings that mean something in a
// browser, from the page's address (as documented) or, on a visit without either, from
// the choices last made in the Settings form; and the form itself.
'use strict';

(function (scope) {
  // The programs (programs.js, from the build's list); the first is the default.
  const PROGRAMS = scope.lampPrograms.names;
  const DEFAULT_PROGRAM = PROGRAMS[0];
  // The settings taken from the address, each under its own name.
  const ENVIRONMENT = ['PC98_CLOCK', 'PC98_INPUT', 'PC98_POWER'];
  const REMEMBERED = 'lamp-panel-settings';
  // The display shows at most 9:59.99.
  const LONGEST_LIMIT = 9 * 60 + 59;

  function remembered() {
    try {
      const kept = JSON.parse(localStorage.getItem(REMEMBERED));
      if (kept && PROGRAMS.includes(kept.program) && Array.isArray(kept.args) && kept.args.every((w) => typeof w === 'string')) {
        return { program: kept.program, args: kept.args, scene: typeof kept.scene === 'string' && kept.scene ? kept.scene : null };
      }
    } catch (e) { /* no storage, or nothing readable kept: the defaults */ }
    return null;
  }

  function remember(choice) {
    try { localStorage.setItem(REMEMBERED, JSON.stringify(choice)); } catch (e) { /* kept for this visit only */ }
  }

  // { program, args, scene, environment } for this visit; scene is the name of a scene
  // kept on this device (storage.js) that runs instead of the shipped one, or null.
  function fromAddress(search) {
    const params = new URLSearchParams(search);
    const environment = {};
    for (const name of ENVIRONMENT) if (params.has(name)) environment[name] = params.get(name);
    if (!params.has('program') && !params.has('args') && !params.has('scene')) {
      const kept = remembered();
      if (kept) return { program: kept.program, args: kept.args, scene: kept.scene, environment };
    }
    const args = (params.get('args') || '').split(' ').filter((word) => word !== '');
    return { program: params.get('program') || DEFAULT_PROGRAM, args, scene: params.get('scene'), environment };
  }

  // The form's scene choice: the program's shipped panel, then each scene kept on this
  // device with its program, the current one among them even when the list cannot be
  // read. Choosing a kept scene chooses its program too.
  function fillScenes(select, programSelect, current) {
    const option = (value, text, program) => {
      const item = document.createElement('option');
      item.value = value;
      item.textContent = text;
      if (program) item.dataset.program = program;
      return item;
    };
    const show = (kept) => {
      const names = kept.map((scene) => scene.name);
      if (current && !names.includes(current)) kept = [...kept, { name: current, program: null }];
      select.replaceChildren(option('', "the program's own (shipped)"),
        ...kept.map(({ name, program }) => option(name, program ? `${name} (${program}, kept on this device)` : `${name} (kept on this device)`, program)));
      select.value = current || '';
    };
    show([]);
    select.addEventListener('change', () => {
      const chosen = select.selectedOptions[0];
      if (chosen && chosen.dataset.program) programSelect.value = chosen.dataset.program;
    });
    if (typeof lampStorage === 'undefined' || !lampStorage.scenes.list) return Promise.resolve();
    return lampStorage.scenes.list().then(show, () => show([]));
  }

  // A limit as typed: "m:ss" or whole minutes. { seconds } or { error }.
  function parseLimit(text) {
    const typed = text.trim();
    const match = /^(\d{1,3})(?::(\d{2}))?$/.exec(typed);
    if (!match) return { error: 'Type the limit as minutes and seconds (1:30) or as minutes (5).' };
    const seconds = Number(match[1]) * 60 + (match[2] === undefined ? 0 : Number(match[2]));
    if (match[2] !== undefined && Number(match[2]) > 59) return { error: 'The seconds go up to 59.' };
    if (seconds < 1) return { error: 'The limit is at least 0:01.' };
    if (seconds > LONGEST_LIMIT) return { error: 'The panel shows at most 9:59: choose 9:59 or less.' };
    return { seconds };
  }

  const asMinutes = (seconds) => `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;

  // Fills the form from `choice`; on Start, remembers the choice and goes to its address.
  // The limit and -note are the timer's: the sequence takes no options, so they show,
  // count and go into the address only while the timer is chosen.
  function attachForm(choice) {
    const dialog = document.getElementById('settings');
    const form = document.getElementById('settings-form');
    const message = document.getElementById('limit-message');
    const { elements } = form;
    elements.program.value = PROGRAMS.includes(choice.program) ? choice.program : DEFAULT_PROGRAM;
    const at = choice.args.indexOf('-limit');
    const seconds = at >= 0 ? Number(choice.args[at + 1]) : NaN;
    if (Number.isInteger(seconds) && seconds > 0) elements.limit.value = asMinutes(Math.min(seconds, LONGEST_LIMIT));
    elements.note.checked = choice.args.includes('-note');
    fillScenes(elements.scene, elements.program, choice.scene);
    lampTalkSettings.fill(elements, choice.args);
    lampTalkSettings.attachDialog();
    for (const button of form.querySelectorAll('[data-limit]')) {
      button.addEventListener('click', () => { elements.limit.value = button.dataset.limit; check(); });
    }
    const timerOptions = document.getElementById('timer-settings');
    const forTimer = () => elements.program.value === 'zeltavin';
    const showOptions = () => { timerOptions.hidden = !forTimer(); };
    showOptions();
    elements.program.addEventListener('change', () => { showOptions(); check(); });
    const check = () => {
      const limit = forTimer() && elements.limit.value.trim() ? parseLimit(elements.limit.value) : {};
      message.textContent = limit.error || '';
      elements.limit.setCustomValidity(limit.error || '');
      return limit;
    };
    elements.limit.addEventListener('input', check);
    document.getElementById('settings-open').addEventListener('click', () => dialog.showModal());
    document.getElementById('settings-close').addEventListener('click', () => dialog.close());
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      const limit = check();
      if (limit.error) return;
      const args = [];
      if (forTimer()) {
        if (limit.seconds) args.push('-limit', String(limit.seconds));
        if (elements.note.checked) args.push('-note');
        args.push(...lampTalkSettings.args(elements));
      }
      const program = elements.program.value;
      const scene = elements.scene.value || null;
      remember({ program, args, scene });
      const next = new URLSearchParams({ program });
      if (scene) next.set('scene', scene);
      if (args.length) next.set('args', args.join(' '));
      location.search = next.toString();
    });
  }

  scope.lampSettings = { PROGRAMS, fromAddress, parseLimit, attachForm, remembered };
})(self);
