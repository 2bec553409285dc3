// Starts one program in its Worker (program_worker.js) and is the page's end of their
// messages: what it printed, its first frame, whether the text screen shows anything,
// its snapshots and how it ended come back through `on`; keys, the battery state and
// questions go to it.
'use strict';

(function (scope) {
  // on: { running(), text(text), firstFrame(at), overlay(shown), snapshot(name, bytes, pixels),
  //       ended(status, reason, files, framesShown) }
  function startProgram({ program, args, environment, files, scene = null, canvases, batteryCharging, on }) {
    const worker = new Worker('program_worker.js');
    const answers = new Map();
    let nextQuestion = 1;
    let over = false;
    const finish = (status, reason, finalFiles, framesShown = null) => {
      if (over) return;
      over = true;
      worker.terminate();
      for (const resolve of answers.values()) resolve(null);
      answers.clear();
      on.ended(status, reason, finalFiles, framesShown);
    };
    worker.onmessage = ({ data }) => {
      switch (data.type) {
        case 'running': on.running(); break;
        case 'text': on.text(data.text); break;
        case 'first-frame': on.firstFrame(data.at); break;
        case 'overlay': on.overlay(data.shown); break;
        case 'snapshot': on.snapshot(data.name, data.bytes, data.pixels); break;
        case 'sound-open': on.soundOpen(data.volume); break;
        case 'sound': on.sound(data.name, data.notes, data.at); break;
        case 'answer':
        case 'folder': {
          const resolve = answers.get(data.id);
          answers.delete(data.id);
          if (resolve) resolve(data);
          break;
        }
        case 'ended': finish(data.status, data.reason, data.files, data.framesShown); break;
        default: break;
      }
    };
    // An error the program's runtime did not turn into an exit (the glue failed to load,
    // a crash outside the program) ends the run as a crash.
    worker.onerror = (event) => {
      event.preventDefault();
      finish(134, event.message || 'the program stopped', null);
    };
    worker.postMessage({
      type: 'start', program, args, environment, files, scene, canvases, batteryCharging, pageTimeAtStart: performance.now(),
    }, canvases);

    const ask = (message) => {
      if (over) return Promise.resolve(null);
      const id = nextQuestion++;
      return new Promise((resolve) => {
        answers.set(id, resolve);
        worker.postMessage({ ...message, id });
      });
    };
    return {
      sendKeys(codes) { if (!over) worker.postMessage({ type: 'keys', codes }); },
      setBattery(charging) { if (!over) worker.postMessage({ type: 'battery', charging }); },
      // { framesShown, lastFrameAt, pixels } (pixels with what 'screen'), or null once ended.
      ask(what) { return ask({ type: 'ask', what }); },
      // The working folder as it is now, or null once ended.
      folder() { return ask({ type: 'folder' }).then((answer) => answer && answer.files); },
    };
  }

  scope.lampLoading = { startProgram };
})(self);
