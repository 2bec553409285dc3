// A view of the panel in the room: the panel's screen as its frames come, fitted like the
// page, full screen, the screen kept on, and a line that says when the connection is
// lost (the screen catches up by itself when it comes back). window.lampPanel offers
// readScreen() as the page does.
'use strict';

(function () {
  const canvas = document.getElementById('screen');
  const line = document.getElementById('connection');
  let lastFrameAt = null;
  const view = { warnings: [], frames: 0, wakeLock: 'released', connection: 'connecting' };

  function say(state, text) {
    view.connection = state;
    document.body.dataset.connection = state;
    line.textContent = text;
  }

  const wakeLock = lampWakeLock.create(() => {
    // No wake lock here (plain HTTP on a LAN address): the video keeps the screen on.
    lampWakeVideo.start().then((state) => {
      view.wakeLock = state;
      if (state === 'refused') view.warnings.push('this browser cannot keep the screen on: it may dim');
    });
  });
  wakeLock.acquire().then(() => { if (wakeLock.state === 'held') view.wakeLock = 'held'; });
  document.addEventListener('visibilitychange', () => { if (wakeLock.state === 'held') view.wakeLock = 'held'; });

  lampRoomLink.connect(canvas, {
    connected: () => say('open', ''),
    lost: () => say('lost', 'Connection to the panel lost: trying again…'),
    frame: (time) => { lastFrameAt = time; view.frames++; },
    status: (status) => { view.status = status; },
  });
  lampScreen.attachFullScreen();

  // The screen as RGBA bytes, 640x400, and the panel's time of the last frame drawn.
  view.readScreen = () => Promise.resolve({
    pixels: canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data,
    shownAt: lastFrameAt,
  });
  window.lampPanel = view;
})();
