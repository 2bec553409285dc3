// The timer's chimes through Web Audio: square-wave notes, as the native beeper makes
// them. Browsers refuse sound until the person has pressed something on the page, so the
// audio starts on the first key, tap or click; a sound due before then, or refused, is
// said once under the panel.
'use strict';

(function (scope) {
  // A quarter of full scale at 100 %, as the native beeper.
  const FULL_VOLUME = 0.25;

  // `warn(message)` says on the page what went wrong. The state reads 'off' (no chime
  // asked for), 'waiting' (for the person's first press), 'playing' or 'refused'.
  function create(warn) {
    let context = null;
    let volume = 0;
    let state = 'off';
    let told = false;
    const tell = (message) => { if (!told) { told = true; warn(message); } };

    function resume() {
      if (state === 'off' || !context || context.state === 'running') return;
      context.resume().then(() => { state = 'playing'; }, () => {
        state = 'refused';
        tell('the browser refused to play the chime');
      });
    }

    function open(percent) {
      volume = FULL_VOLUME * Math.max(0, Math.min(100, percent)) / 100;
      const Context = self.AudioContext || self.webkitAudioContext;
      if (!Context) {
        state = 'refused';
        tell('this browser has no Web Audio: the chime stays silent');
        return;
      }
      context = new Context();
      state = context.state === 'running' ? 'playing' : 'waiting';
      for (const type of ['keydown', 'pointerdown']) document.addEventListener(type, resume, true);
    }

    // Plays `notes`, pairs of hertz and milliseconds (0 Hz a rest), from now.
    function play(notes) {
      if (state === 'off') return;
      if (state !== 'playing') {
        tell('the chime is silent until a key or a tap on the page: the browser holds sound back until then');
        return;
      }
      let at = context.currentTime;
      for (let i = 0; i + 1 < notes.length; i += 2) {
        const [hertz, seconds] = [notes[i], notes[i + 1] / 1000];
        if (hertz > 0) {
          const tone = new OscillatorNode(context, { type: 'square', frequency: hertz });
          const gain = new GainNode(context, { gain: 0 });
          // A 2 ms ramp at each end, so that a note starts and stops without a click.
          gain.gain.setValueAtTime(0, at);
          gain.gain.linearRampToValueAtTime(volume, at + 0.002);
          gain.gain.setValueAtTime(volume, at + seconds - 0.002);
          gain.gain.linearRampToValueAtTime(0, at + seconds);
          tone.connect(gain).connect(context.destination);
          tone.start(at);
          tone.stop(at + seconds);
        }
        at += seconds;
      }
    }

    return { open, play, get state() { return state; } };
  }

  scope.lampChime = { create };
})(self);
