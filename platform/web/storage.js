// What the panel page and the panel studio keep in the browser, in IndexedDB, through one
// set of rules: an open that does not answer within 3 s, a request or commit that does
// not within 5 s, an open held up by another page, and a browser without IndexedDB all
// end in a rejection with the reason, never in a wait.
//
// Two databases:
// - the working folder's cache (load, save): the files the program made (the mask file)
//   are read before it starts and written back when it ends or the page is hidden, so
//   that the next visit starts warm. It is only a cache: every failure ends in a warning
//   and a cold start; a record that is not a plain file of the folder is dropped. The
//   records keep the layout earlier versions of the page wrote (Emscripten's IDBFS):
//   database FOLDER, version 21, store FILE_DATA keyed by path, each value
//   { timestamp: Date, mode, contents: Uint8Array }, with an index on timestamp.
// - the studio's ("lamp-panel-studio", version 1): the scenes made for this device
//   ("scenes": NAME -> {name, program, mag, hsp, msk}, the bytes of the three files),
//   which index.html?scene=NAME runs, and the studio's work in progress ("work").
// A classic script, so that the page, the studio and a Worker all read it the same way.
'use strict';

(function (scope) {
  const OPEN_DEADLINE_MS = 3000;
  const TRANSACTION_DEADLINE_MS = 5000;

  // Settles with the promise, or rejects with `what` once `ms` have passed.
  function withDeadline(promise, ms, what) {
    let timer;
    const late = new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error(`${what} did not answer within ${ms / 1000} s`)), ms);
    });
    return Promise.race([promise, late]).finally(() => clearTimeout(timer));
  }

  // Opens database `name` at `version`; `upgrade(request)` makes its stores.
  function openDatabase(name, version, upgrade) {
    if (typeof indexedDB === 'undefined' || !indexedDB) return Promise.reject(new Error('this browser has no IndexedDB'));
    return withDeadline(new Promise((resolve, reject) => {
      const request = indexedDB.open(name, version);
      request.onupgradeneeded = () => upgrade(request);
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error || new Error('IndexedDB refused to open'));
      request.onblocked = () => reject(new Error('IndexedDB is held by another page'));
    }), OPEN_DEADLINE_MS, 'IndexedDB');
  }

  // Runs `work(store, ...)` (one object store for each name in `stores`) in one
  // transaction; resolves with what work returned once the transaction has committed,
  // rejects when it fails, aborts or does not finish in time.
  function transaction(db, stores, mode, work) {
    return withDeadline(new Promise((resolve, reject) => {
      const tx = db.transaction(stores, mode);
      let result;
      tx.oncomplete = () => resolve(result);
      tx.onerror = (event) => { event.preventDefault(); reject((event.target && event.target.error) || tx.error || new Error('a store request failed')); };
      tx.onabort = () => reject(tx.error || new Error('the store transaction was aborted'));
      result = work(...stores.map((name) => tx.objectStore(name)));
    }), TRANSACTION_DEADLINE_MS, 'the IndexedDB transaction');
  }

  // ---- the working folder's cache ----------------------------------------------------

  const FOLDER_VERSION = 21;
  const FILE_DATA = 'FILE_DATA';
  const REGULAR_FILE = 0o100000;
  const FILE_TYPE_BITS = 0o170000;

  function openFolder(folder) {
    return openDatabase(folder, FOLDER_VERSION, (request) => {
      const db = request.result;
      const store = db.objectStoreNames.contains(FILE_DATA)
        ? request.transaction.objectStore(FILE_DATA) : db.createObjectStore(FILE_DATA);
      if (!store.indexNames.contains('timestamp')) store.createIndex('timestamp', 'timestamp', { unique: false });
    });
  }

  function isPlainFile(folder, key, value) {
    return typeof key === 'string' && key.startsWith(`${folder}/`) && /^[^/]+$/.test(key.slice(folder.length + 1)) &&
      !['.', '..'].includes(key.slice(folder.length + 1)) &&
      value !== null && typeof value === 'object' && value.contents instanceof Uint8Array &&
      typeof value.mode === 'number' && (value.mode & FILE_TYPE_BITS) === REGULAR_FILE &&
      value.timestamp instanceof Date && Number.isFinite(value.timestamp.getTime());
  }

  // The folder's stored files, as { files: Map name -> { contents, timestamp }, warning }.
  // Records that are not plain files of the folder are dropped from the store.
  async function load(folder) {
    let db;
    try {
      db = await openFolder(folder);
      const { keys, values } = await transaction(db, [FILE_DATA], 'readonly', (store) => {
        const read = { keys: [], values: [] };
        store.getAllKeys().onsuccess = (event) => { read.keys = event.target.result; };
        store.getAll().onsuccess = (event) => { read.values = event.target.result; };
        return read;
      });
      const files = new Map();
      const unreadable = [];
      keys.forEach((key, i) => {
        if (isPlainFile(folder, key, values[i])) {
          files.set(key.slice(folder.length + 1), { contents: values[i].contents, timestamp: values[i].timestamp });
        } else {
          unreadable.push(key);
        }
      });
      let warning = null;
      if (unreadable.length) {
        warning = `dropped ${unreadable.length} unreadable stored record${unreadable.length > 1 ? 's' : ''}`;
        try {
          await transaction(db, [FILE_DATA], 'readwrite', (store) => unreadable.forEach((key) => store.delete(key)));
        } catch (error) {
          warning += ` (could not remove ${unreadable.length > 1 ? 'them' : 'it'}: ${error.message})`;
        }
      }
      return { files, warning };
    } catch (error) {
      return { files: new Map(), warning: `the stored working folder could not be read, starting cold: ${error.message}` };
    } finally {
      if (db) db.close();
    }
  }

  // Writes `files` (Map name -> { contents, timestamp }) as the folder's whole content:
  // records of files no longer there go. Resolves with null, or with a warning.
  async function save(folder, files) {
    let db;
    try {
      db = await openFolder(folder);
      await transaction(db, [FILE_DATA], 'readwrite', (store) => {
        store.getAllKeys().onsuccess = (event) => {
          for (const key of event.target.result) {
            if (typeof key !== 'string' || !files.has(key.slice(folder.length + 1)) || !key.startsWith(`${folder}/`)) store.delete(key);
          }
          for (const [name, file] of files) {
            store.put({ timestamp: file.timestamp, mode: REGULAR_FILE | 0o644, contents: file.contents }, `${folder}/${name}`);
          }
        };
      });
      return null;
    } catch (error) {
      return `the working folder could not be kept for the next visit: ${error.message}`;
    } finally {
      if (db) db.close();
    }
  }

  // ---- the studio's scenes and work --------------------------------------------------

  const STUDIO_DATABASE = 'lamp-panel-studio';
  const STUDIO_STORES = ['scenes', 'work'];
  // A scene name is what a person may type into the address: letters, digits, - and _.
  const SCENE_NAME = /^[A-Za-z0-9_-]{1,40}$/;

  // One connection, kept open while it serves, so that a write asked for as the page
  // goes away (pagehide) is issued at once instead of after an open; it is given up when
  // another page needs a newer version or the browser closes it, and opened again then.
  let studioConnection = null;
  function studioDatabase() {
    if (!studioConnection) {
      studioConnection = openDatabase(STUDIO_DATABASE, 1, (request) => {
        for (const store of STUDIO_STORES) {
          if (!request.result.objectStoreNames.contains(store)) request.result.createObjectStore(store);
        }
      }).then((db) => {
        const forget = () => { db.close(); studioConnection = null; };
        db.onversionchange = forget;
        db.onclose = () => { studioConnection = null; };
        return db;
      });
      studioConnection.catch(() => { studioConnection = null; });
    }
    return studioConnection;
  }

  async function inStudio(store, mode, action) {
    const db = await studioDatabase();
    return transaction(db, [store], mode, (objectStore) => {
      const request = action(objectStore);
      const answer = {};
      request.onsuccess = () => { answer.value = request.result; };
      return answer;
    }).then((answer) => answer.value);
  }

  const mebibytes = (bytes) => `${(Number(bytes) / (1 << 20)).toFixed(1)} MiB`;

  // An Error with `message` whose `tooLarge` tells a value the store never takes.
  const tooLarge = (message) => Object.assign(new Error(message), { tooLarge: true });

  // Every call resolves, or rejects with an Error whose message says why in words: a
  // full store and a value over the browser's size for one record are named as such.
  const worded = (promise) => promise.catch((error) => {
    const detail = String((error && error.message) || '').replace(/\.+$/, '');
    const sizes = /size=(\d+).*max=(\d+)/.exec(detail);
    if (error && error.name === 'QuotaExceededError') throw new Error("this browser's storage for the page is full");
    if (sizes) throw tooLarge(`it is too large for this browser's store (${mebibytes(sizes[1])}, at most ${mebibytes(sizes[2])})`);
    if (/too large/i.test(detail)) throw tooLarge("it is too large for this browser's store");
    if (error && error.name === 'DataCloneError') throw new Error('this browser cannot store it');
    throw error instanceof Error ? error : new Error(String(error));
  });

  const scenes = {
    validName: (name) => SCENE_NAME.test(name),
    save(scene) {
      if (!SCENE_NAME.test(scene.name)) return Promise.reject(new Error(`not a scene name: ${scene.name}`));
      return worded(inStudio('scenes', 'readwrite', (store) => store.put(scene, scene.name)));
    },
    // Every kept scene's {name, program}, by name.
    list: () => worded(inStudio('scenes', 'readonly', (store) => store.getAll()))
      .then((all) => all.map(({ name, program }) => ({ name, program })).sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0))),
    // The scene, or undefined when none of that name is kept.
    load: (name) => worded(inStudio('scenes', 'readonly', (store) => store.get(name))),
    // A kept scene's files by the names its program opens.
    files(scene) {
      const files = new Map();
      for (const ext of ['mag', 'hsp', 'msk']) if (scene[ext]) files.set(`${scene.program}.${ext}`, scene[ext]);
      return files;
    },
  };

  const work = {
    save: (record) => worded(inStudio('work', 'readwrite', (store) => store.put(record, 'current'))),
    load: () => worded(inStudio('work', 'readonly', (store) => store.get('current'))),
    drop: () => worded(inStudio('work', 'readwrite', (store) => store.delete('current'))),
  };

  scope.lampStorage = { load, save, scenes, work };
})(self);
