// Keeps the screen on where the Screen Wake Lock API is not offered: a page served over
// plain HTTP from a LAN address is not a secure context, and there the browser has no
// wake lock. A playing video keeps phones and tablets from dimming, so a muted, endless
// one (a tiny canvas's stream, no file to fetch) plays in a corner of the page.
'use strict';

(function (scope) {
  // Resolves to 'video' when the video plays, or 'refused' when the browser will not play it.
  function start() {
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = 2;
    const context = canvas.getContext('2d');
    const video = document.createElement('video');
    video.id = 'wake-video';
    video.muted = true;
    video.loop = true;
    video.playsInline = true;
    video.setAttribute('aria-hidden', 'true');
    // Seen by the browser as on the page (a video it cannot see may be paused), by no one else.
    video.style.cssText = 'position:fixed;right:0;bottom:0;width:2px;height:2px;opacity:0.01;pointer-events:none';
    let shade = 0;
    const paint = () => {
      context.fillStyle = shade++ % 2 ? '#010101' : '#000000';
      context.fillRect(0, 0, 2, 2);
    };
    paint();
    if (!canvas.captureStream) return Promise.resolve('refused');
    video.srcObject = canvas.captureStream(1);
    // A stream whose picture never changes may be taken for a still one.
    setInterval(paint, 1000);
    document.body.append(video);
    return video.play().then(() => 'video', () => 'refused');
  }

  scope.lampWakeVideo = { start };
})(self);
