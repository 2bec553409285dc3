// Keeps the screen on while a program runs (Screen Wake Lock API): asked for when it
// starts and again when the page is shown after being hidden (the browser lets go of
// the lock then), let go when it ends. `state` is held, released, unsupported or
// refused; where the browser has none or refuses, `onTrouble` is told once.
'use strict';

(function (scope) {
  function create(onTrouble) {
    const lock = { state: 'released' };
    let wanted = false;
    let sentinel = null;
    let told = false;
    const trouble = (message) => {
      if (!told) onTrouble(message);
      told = true;
    };
    async function take() {
      if (!wanted || sentinel || document.hidden) return;
      if (!('wakeLock' in navigator)) {
        lock.state = 'unsupported';
        trouble('this browser cannot keep the screen on: it may dim during a count');
        return;
      }
      try {
        const taken = await navigator.wakeLock.request('screen');
        if (!wanted) { taken.release(); return; }
        sentinel = taken;
        lock.state = 'held';
        taken.addEventListener('release', () => {
          if (sentinel === taken) sentinel = null;
          lock.state = 'released';
        });
      } catch (error) {
        lock.state = 'refused';
        trouble(`the browser would not keep the screen on (${error.name}): it may dim during a count`);
      }
    }
    document.addEventListener('visibilitychange', () => { if (!document.hidden) take(); });
    lock.acquire = () => { wanted = true; return take(); };
    lock.release = () => {
      wanted = false;
      const held = sentinel;
      sentinel = null;
      if (lock.state !== 'unsupported' && lock.state !== 'refused') lock.state = 'released';
      return held ? held.release() : Promise.resolve();
    };
    return lock;
  }

  scope.lampWakeLock = { create };
})(self);
