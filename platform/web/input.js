// Key presses, taps on the panel and the timer's buttons as the program's key codes.
'use strict';

(function (scope) {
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

  // The codes a key press stands for, or null when the key stays the browser's.
  function keyCodes(event) {
    if (NO_KEYS.has(event.key) || event.isComposing) return null;
    const letter = /^[a-z]$/i.test(event.key);
    if ((event.ctrlKey && !letter) || event.altKey || event.metaKey) return null;
    if (event.ctrlKey) return [event.key.toLowerCase().charCodeAt(0) - 96];
    if (event.key in NAMED_KEYS) return [NAMED_KEYS[event.key]];
    if (event.key in SCAN_CODES) return [0, SCAN_CODES[event.key]];
    if (event.key.length === 1 && event.key.charCodeAt(0) < 0x80) return [event.key.charCodeAt(0)];
    return [0];
  }

  // Sends every key of the page to `send(codes)`; keys typed into a form stay the form's.
  function attach(send) {
    document.addEventListener('keydown', (event) => {
      if (event.target.closest && event.target.closest('input, select, textarea, summary, dialog')) return;
      const codes = keyCodes(event);
      if (!codes) return;
      event.preventDefault();
      send(codes);
    });
    // A tap or click on the panel is a key press (the only key a tablet has).
    document.getElementById('panel').addEventListener('pointerdown', (event) => {
      event.preventDefault();
      send([32]);
    });
    for (const button of document.querySelectorAll('#keys button')) {
      const press = () => send([button.dataset.key.charCodeAt(0)]);
      button.addEventListener('pointerdown', (event) => event.preventDefault());
      if ('guarded' in button.dataset) guard(button, press);
      else button.addEventListener('click', press);
    }
  }

  // A guarded button (Quit, beside Stop) acts on a second press within QUIT_AGAIN_MS or on
  // a press held for QUIT_HOLD_MS, so that one tap beside Stop cannot end the talk's
  // timer; the first press only says so on the button.
  const QUIT_AGAIN_MS = 3000;
  const QUIT_HOLD_MS = 800;
  function guard(button, act) {
    const label = button.textContent;
    let armed = null;     // the first press's timeout
    let holding = null;   // the long press's timeout
    let heldOut = false;  // the long press acted: its click is no press
    const disarm = () => {
      clearTimeout(armed);
      armed = null;
      button.textContent = label;
      delete button.dataset.armed;
    };
    const release = () => { clearTimeout(holding); holding = null; };
    button.addEventListener('pointerdown', () => {
      heldOut = false;
      holding = setTimeout(() => { holding = null; heldOut = true; disarm(); act(); }, QUIT_HOLD_MS);
    });
    for (const type of ['pointerup', 'pointercancel', 'pointerleave']) button.addEventListener(type, release);
    button.addEventListener('click', () => {
      release();
      if (heldOut) { heldOut = false; return; }
      if (armed !== null) { disarm(); act(); return; }
      button.dataset.armed = '';
      button.textContent = 'Press again to quit';
      armed = setTimeout(disarm, QUIT_AGAIN_MS);
    });
  }

  scope.lampInput = { attach, keyCodes };
})(self);
