// The panel on the page: its two canvases (the picture, and the text screen over it),
// drawn by the program's Worker; full screen.
'use strict';

(function (scope) {
  // Replaces both canvases with fresh ones and hands them over for drawing elsewhere (a
  // canvas can be handed over only once, so every run gets its own). Returns the two
  // OffscreenCanvas, or null where the browser cannot draw from a Worker.
  function takeCanvases() {
    const old = [document.getElementById('screen'), document.getElementById('text')];
    if (!old[0].transferControlToOffscreen) return null;
    const fresh = old.map((canvas) => {
      const copy = canvas.cloneNode(false);
      canvas.replaceWith(copy);
      return copy;
    });
    fresh[1].hidden = true;
    return fresh.map((canvas) => canvas.transferControlToOffscreen());
  }

  // The text screen is taken out of the page while it is empty: one layer less to draw.
  function showOverlay(shown) { document.getElementById('text').hidden = !shown; }

  function attachFullScreen() {
    const button = document.getElementById('fullscreen');
    const app = document.documentElement;
    if (!app.requestFullscreen) {
      button.hidden = true;
      return;
    }
    button.addEventListener('click', () => {
      if (document.fullscreenElement) document.exitFullscreen();
      else app.requestFullscreen().catch(() => {});
    });
  }

  scope.lampScreen = { takeCanvases, showOverlay, attachFullScreen };
})(self);
