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
      button.addEventListener('pointerdown', (event) => event.preventDefault());
      button.addEventListener('click', () => send([button.dataset.key.charCodeAt(0)]));
    }
  }

  scope.lampInput = { attach, keyCodes };
})(self);
