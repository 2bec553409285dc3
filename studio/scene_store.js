// What the panel studio keeps in the browser, in one IndexedDB database: the scenes made
// for this device ("scenes": NAME -> {name, program, mag, hsp, msk}, the bytes of the three
// files), which index.html?scene=NAME runs, and the studio's work in progress ("work").
// A classic script, so that the panel page and the studio both read it the same way.
'use strict';

(function () {
  const DATABASE = 'lamp-panel-studio';
  const STORES = ['scenes', 'work'];

  function open() {
    return new Promise((resolve, reject) => {
      const request = indexedDB.open(DATABASE, 1);
      request.onupgradeneeded = () => {
        for (const store of STORES) {
          if (!request.result.objectStoreNames.contains(store)) request.result.createObjectStore(store);
        }
      };
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
  }

  async function run(store, mode, action) {
    const db = await open();
    try {
      return await new Promise((resolve, reject) => {
        const transaction = db.transaction(store, mode);
        const request = action(transaction.objectStore(store));
        transaction.oncomplete = () => resolve(request.result);
        transaction.onerror = () => reject(transaction.error);
        transaction.onabort = () => reject(transaction.error);
      });
    } finally {
      db.close();
    }
  }

  // A scene name is what a person may type into the address: letters, digits, - and _.
  const NAME = /^[A-Za-z0-9_-]{1,40}$/;

  window.lampSceneStore = {
    validName: (name) => NAME.test(name),
    saveScene(scene) {
      if (!NAME.test(scene.name)) return Promise.reject(new Error(`not a scene name: ${scene.name}`));
      return run('scenes', 'readwrite', (store) => store.put(scene, scene.name));
    },
    // The scene, or undefined when none of that name is kept.
    loadScene: (name) => run('scenes', 'readonly', (store) => store.get(name)),
    // A kept scene's files by the names its program opens.
    files(scene) {
      const files = new Map();
      for (const ext of ['mag', 'hsp', 'msk']) if (scene[ext]) files.set(`${scene.program}.${ext}`, scene[ext]);
      return files;
    },
    saveWork: (work) => run('work', 'readwrite', (store) => store.put(work, 'current')),
    loadWork: () => run('work', 'readonly', (store) => store.get('current')),
  };
})();
