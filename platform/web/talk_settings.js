// The talk timer's choices in the Settings form, to and from the timer's command line
// (-chime [last|up], -volume N, -blink or -fade, -digits, -over, -talk, -go), so that the
// address and the remembered choice carry them as the limit is carried.
'use strict';

(function (scope) {
  const DEFAULT_VOLUME = 50;
  const SWITCHES = { digits: '-digits', over: '-over', talk: '-talk', go: '-go' };

  // Sets the form's talk fields from `args`.
  function fill(elements, args) {
    const chime = args.indexOf('-chime');
    elements.chime.checked = chime >= 0;
    elements.chimes.value = chime >= 0 && ['last', 'up'].includes(args[chime + 1]) ? args[chime + 1] : 'both';
    const volume = args.indexOf('-volume');
    const level = volume >= 0 ? Number(args[volume + 1]) : NaN;
    elements.volume.value = String(Number.isFinite(level) ? Math.max(0, Math.min(100, level)) : DEFAULT_VOLUME);
    // The gentle choice wins, as on the command line.
    elements.flash.value = args.includes('-fade') ? 'fade' : args.includes('-blink') ? 'blink' : '';
    for (const [name, option] of Object.entries(SWITCHES)) elements[name].checked = args.includes(option);
  }

  // The command-line words the form's talk fields ask for.
  function args(elements) {
    const words = [];
    if (elements.chime.checked) {
      words.push('-chime');
      if (elements.chimes.value !== 'both') words.push(elements.chimes.value);
      if (Number(elements.volume.value) !== DEFAULT_VOLUME) words.push('-volume', elements.volume.value);
    }
    if (elements.flash.value) words.push(`-${elements.flash.value}`);
    for (const [name, option] of Object.entries(SWITCHES)) if (elements[name].checked) words.push(option);
    return words;
  }

  // The dialog the fields live in opens from the Settings form's "Talk timer" button.
  function attachDialog() {
    const dialog = document.getElementById('talk-settings');
    document.getElementById('talk-open').addEventListener('click', () => dialog.showModal());
    document.getElementById('talk-close').addEventListener('click', () => dialog.close());
  }

  scope.lampTalkSettings = { fill, args, attachDialog };
})(self);
