// A view's or a remote's connection to the panel's room server: the WebSocket of the
// page's own token (at the server's /ws), frames (binary) drawn by screen.js, the status (JSON text), and a
// new connection after a lost one, which starts again with the whole screen.
'use strict';

(function (scope) {
  const RETRY_MS = [250, 500, 1000, 2000, 4000];

  // on: { frame(time), status(object), connected(), lost() }. Returns { send(object), state }.
  function connect(canvas, on) {
    const context = canvas.getContext('2d');
    const token = new URLSearchParams(location.search).get('token') || '';
    const address = new URL(`/ws?token=${encodeURIComponent(token)}`, location.href);
    address.protocol = location.protocol === 'https:' ? 'wss:' : 'ws:';
    const link = { state: 'connecting', socket: null };
    let failures = 0;
    function open() {
      const socket = new WebSocket(address);
      socket.binaryType = 'arraybuffer';
      link.socket = socket;
      socket.onopen = () => {
        failures = 0;
        link.state = 'open';
        on.connected();
      };
      socket.onmessage = ({ data }) => {
        if (typeof data === 'string') {
          try { on.status(JSON.parse(data)); } catch (e) { /* not a status: nothing to show */ }
          return;
        }
        const time = scope.lampScreen.drawFrame(context, new Uint8Array(data));
        if (time !== null) on.frame(time);
      };
      socket.onclose = () => {
        if (link.socket !== socket) return;
        link.state = 'lost';
        on.lost();
        setTimeout(open, RETRY_MS[Math.min(failures++, RETRY_MS.length - 1)]);
      };
    }
    link.send = (message) => {
      if (link.state !== 'open') return false;
      link.socket.send(JSON.stringify(message));
      return true;
    };
    open();
    return link;
  }

  scope.lampRoomLink = { connect };
})(self);
