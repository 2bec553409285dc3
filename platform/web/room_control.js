// The room's remote: the panel small, its state in words, big buttons for the program's
// keys (each press reaches the program as a typed key) and, for the timer, the length of
// the next countdown (a preset, or m:ss typed), started at once when the timer waits.
'use strict';

(function () {
  const canvas = document.getElementById('screen');
  const state = document.getElementById('state');
  const keys = document.getElementById('remote-keys');
  const presets = document.getElementById('presets');
  const custom = document.getElementById('custom');
  const message = document.getElementById('custom-message');
  const line = document.getElementById('connection');
  const KEYS = {
    zeltavin: [['i', 'Start'], ['e', 'Stop'], ['q', 'End']],
    morvisk: [[' ', 'Next (any key)']],
  };
  // A talk timer (-talk) also holds and resumes with Space and moves the count by a minute.
  const TALK_KEYS = [[' ', 'Hold / resume'], ['-', '− 1 min'], ['+', '+ 1 min']];
  const remote = { status: null, sent: [] };
  let program = null;

  const clock = (hundredths) => {
    const seconds = Math.floor(hundredths / 100);
    return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
  };
  // The state as the remote says it: "counting 4:12", "last minute 0:42", "time up",
  // "external", and for a talk timer held by Space "held 4:12".
  function words(status) {
    if (status.program !== 'zeltavin') return status.mode;
    if (['counting', 'last minute', 'held'].includes(status.mode)) return `${status.mode} ${clock(status.remaining)}`;
    return status.mode;
  }

  function send(what) {
    if (link.send(what)) remote.sent.push(what);
  }

  function showProgram(name, talk) {
    const shown = `${name}${talk ? ' -talk' : ''}`;
    if (shown === program) return;
    program = shown;
    keys.replaceChildren(...(KEYS[name] || []).concat(talk ? TALK_KEYS : []).map(([key, label]) => {
      const button = document.createElement('button');
      button.type = 'button';
      button.dataset.key = key;
      button.textContent = label;
      button.addEventListener('click', () => send({ key: key.charCodeAt(0) }));
      return button;
    }));
    presets.hidden = custom.hidden = name !== 'zeltavin';
  }

  // The next countdown's length; the timer waiting in external mode starts it at once.
  function setLimit(seconds) {
    send({ limit: seconds * 100 });
    if (remote.status && remote.status.mode === 'external') send({ key: 'i'.charCodeAt(0) });
  }
  presets.addEventListener('click', (event) => {
    const limit = event.target.dataset && event.target.dataset.limit;
    if (limit) setLimit(lampSettings.parseLimit(limit).seconds);
  });
  custom.addEventListener('submit', (event) => {
    event.preventDefault();
    const parsed = lampSettings.parseLimit(document.getElementById('custom-limit').value);
    message.textContent = parsed.error || '';
    if (!parsed.error) setLimit(parsed.seconds);
  });

  const link = lampRoomLink.connect(canvas, {
    connected: () => { document.body.dataset.connection = 'open'; line.textContent = ''; },
    lost: () => { document.body.dataset.connection = 'lost'; line.textContent = 'Connection to the panel lost: trying again…'; },
    frame: () => {},
    status: (status) => {
      remote.status = status;
      showProgram(status.program, status.program === 'zeltavin' && status.talk === true);
      state.textContent = words(status);
    },
  });
  window.lampRemote = remote;
})();
