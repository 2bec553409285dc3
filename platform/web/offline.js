// The page's end of its service worker (service_worker.js): registered and asked to keep
// the page's files only once the panel has shown its first frame, so that neither the
// worker's start nor its keeping competes with the first visit's download (a page the
// worker controls from its start is served from its cache anyway); and asked to check what
// it keeps when a program cannot start, so that a damaged copy is dropped and the page
// loaded again from the network instead of failing the same way on every visit.
'use strict';

(function (scope) {
  const ANSWER_WAIT_MS = 5000;

  // Resolves with the worker's answer, or null without one (no worker, an older one).
  function ask(worker, message) {
    if (!worker) return Promise.resolve(null);
    return new Promise((resolve) => {
      const channel = new MessageChannel();
      const timer = setTimeout(() => resolve(null), ANSWER_WAIT_MS);
      channel.port1.onmessage = ({ data }) => { clearTimeout(timer); resolve(data); };
      worker.postMessage(message, [channel.port2]);
    });
  }

  // warn(message) for a page that cannot work offline. Returns { keep(program), recover() }.
  function register(warn) {
    if (!('serviceWorker' in navigator)) return { keep: () => Promise.resolve(false), recover: () => Promise.resolve(false) };
    let registered = null;
    const registration = () => {
      registered = registered || navigator.serviceWorker.register('service_worker.js').catch((error) => {
        warn(`the page cannot work offline: ${error.message}`);
        return null;
      });
      return registered;
    };
    return {
      // Resolves true once the page's files and `program`'s are kept.
      keep(program) {
        return registration()
          .then((registered) => registered && navigator.serviceWorker.ready)
          .then((ready) => ask(ready && ready.active, { type: 'keep', groups: ['panel', program], address: location.href }))
          .then((answer) => {
            if (answer && !answer.kept) console.warn(`lamp panel: not kept for offline use: ${answer.reason}`);
            return Boolean(answer && answer.kept);
          });
      },
      // After a start that failed: true when the kept files were damaged and the page is
      // being loaded again.
      recover() {
        return ask(navigator.serviceWorker.controller, { type: 'check' }).then((answer) => {
          if (!answer || !answer.dropped) return false;
          location.reload();
          return true;
        });
      },
    };
  }

  scope.lampOffline = { register };
})(self);
