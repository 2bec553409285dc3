// The panel on the page: its two canvases (the picture, and the text screen over it),
// drawn by the program's Worker; full screen; and a room's frames drawn on a canvas.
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

  // A frame from a room: x, y, width, height (16 bits each), the panel's time in ms
  // (32 bits), all little-endian, then the rectangle's RGBA. Draws it into `context`
  // and returns the time, or null for bytes that are not such a frame.
  function drawFrame(context, bytes) {
    if (bytes.byteLength < 12) return null;
    const head = new DataView(bytes.buffer, bytes.byteOffset, 12);
    const x = head.getUint16(0, true), y = head.getUint16(2, true);
    const width = head.getUint16(4, true), height = head.getUint16(6, true);
    const time = head.getUint32(8, true);
    if (width === 0 || height === 0 || x + width > context.canvas.width || y + height > context.canvas.height) return null;
    if (bytes.byteLength !== 12 + width * height * 4) return null;
    const pixels = new Uint8ClampedArray(bytes.buffer, bytes.byteOffset + 12, width * height * 4);
    context.putImageData(new ImageData(pixels, width, height), x, y);
    return time;
  }

  scope.lampScreen = { takeCanvases, showOverlay, attachFullScreen, drawFrame };
})(self);
