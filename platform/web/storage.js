// The working folder's cache in IndexedDB: the files the program made (the mask file)
// are read before it starts and written back when it ends or the page is hidden, so that
// the next visit starts warm. It is only a cache: every failure, and a store that does
// not answer within its deadline, ends in a warning and a cold start, never in a wait;
// a record that is not a plain file of the folder is dropped.
//
// The records keep the layout earlier versions of the page wrote (Emscripten's IDBFS):
// database FOLDER, version 21, store FILE_DATA keyed by path, each value
// { timestamp: Date, mode, contents: Uint8Array }, with an index on timestamp.
'use strict';

(function (scope) {
  const DB_VERSION = 21;
  const STORE = 'FILE_DATA';
  const REGULAR_FILE = 0o100000;
  const FILE_TYPE_BITS = 0o170000;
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

  function openDatabase(name) {
    if (typeof indexedDB === 'undefined' || !indexedDB) return Promise.reject(new Error('this browser has no IndexedDB'));
    return withDeadline(new Promise((resolve, reject) => {
      const request = indexedDB.open(name, DB_VERSION);
      request.onupgradeneeded = () => {
        const db = request.result;
        const store = db.objectStoreNames.contains(STORE)
          ? request.transaction.objectStore(STORE) : db.createObjectStore(STORE);
        if (!store.indexNames.contains('timestamp')) store.createIndex('timestamp', 'timestamp', { unique: false });
      };
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error || new Error('IndexedDB refused to open'));
      request.onblocked = () => reject(new Error('IndexedDB is held by another page'));
    }), OPEN_DEADLINE_MS, 'IndexedDB');
  }

  // Runs `work(store)` in one transaction; resolves with what work returned once the
  // transaction has committed, rejects when it fails, aborts or does not finish in time.
  function transaction(db, mode, work) {
    return withDeadline(new Promise((resolve, reject) => {
      const tx = db.transaction([STORE], mode);
      let result;
      tx.oncomplete = () => resolve(result);
      tx.onerror = (event) => { event.preventDefault(); reject(tx.error || new Error('a store request failed')); };
      tx.onabort = () => reject(tx.error || new Error('the store transaction was aborted'));
      result = work(tx.objectStore(STORE));
    }), TRANSACTION_DEADLINE_MS, 'the IndexedDB transaction');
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
      db = await openDatabase(folder);
      const { keys, values } = await transaction(db, 'readonly', (store) => {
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
          await transaction(db, 'readwrite', (store) => unreadable.forEach((key) => store.delete(key)));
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
      db = await openDatabase(folder);
      await transaction(db, 'readwrite', (store) => {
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

  scope.lampStorage = { load, save };
})(self);
