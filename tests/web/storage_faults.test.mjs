// The working folder's store is only a cache: whatever IndexedDB does (abort a commit,
// never answer, not exist, hold records the page cannot read), the program runs to its
// end, the page says once what went wrong, and a record it cannot read is dropped.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { openPanel, pageAndBrowser, requireBrowser, waitForExit } from './support.mjs';

const chromium = await requireBrowser();
const web = pageAndBrowser(chromium);
const RUN = { program: 'zeltavin', PC98_CLOCK: 'virtual', PC98_INPUT: 'wait:100 key:q' };

// Each fault is set up in the page before its scripts run.
const FAULTS = [
  {
    name: 'a transaction that aborts after its writes succeeded (a quota failure at commit)',
    fault: () => {
      const transaction = IDBDatabase.prototype.transaction;
      IDBDatabase.prototype.transaction = function (stores, mode) {
        const tx = transaction.call(this, stores, mode);
        if (mode !== 'readwrite') return tx;
        const objectStore = tx.objectStore;
        tx.objectStore = function (name) {
          const store = objectStore.call(this, name);
          const put = store.put;
          // Once the last write issued so far has succeeded, the commit fails.
          let pending = 0;
          store.put = function (...args) {
            const request = put.apply(this, args);
            pending += 1;
            request.addEventListener('success', () => { if (--pending === 0) tx.abort(); });
            return request;
          };
          return store;
        };
        return tx;
      };
    },
    warning: /could not be kept for the next visit: the store transaction was aborted/,
    saved: false,
  },
  {
    name: 'indexedDB.open that never answers',
    fault: () => { IDBFactory.prototype.open = function () { return {}; }; },
    warning: /could not be read, starting cold: IndexedDB did not answer within 3 s/,
    saved: false,
  },
  {
    name: 'no indexedDB at all',
    fault: () => { Object.defineProperty(window, 'indexedDB', { value: undefined, configurable: true }); },
    warning: /could not be read, starting cold: this browser has no IndexedDB/,
    saved: false,
  },
];

for (const { name, fault, warning, saved } of FAULTS) {
  test(`the program runs to its end with ${name}, and the page warns`, async () => {
    const context = await web.browser.newContext();
    await context.addInitScript(fault);
    try {
      const { page, errors } = await openPanel(web.browser, web.server.url(RUN), { context });
      assert.equal(await waitForExit(page, 15000), 0);
      await page.waitForFunction((expected) => window.lampPanel.warnings.length >= expected, saved ? 0 : 1, { timeout: 15000 });
      const warnings = await page.evaluate(() => window.lampPanel.warnings);
      assert.ok(warnings.some((w) => warning.test(w)), JSON.stringify(warnings));
      assert.match(await page.textContent('#notice'), warning);
      assert.equal(await page.isVisible('#notice'), true);
      assert.equal(await page.evaluate(() => window.lampPanel.saved), saved);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
}

// Writes records straight into the store, in the page's origin.
async function putRecords(page, records) {
  await page.evaluate((entries) => new Promise((resolve, reject) => {
    const request = indexedDB.open('/panel', 21);
    request.onupgradeneeded = () => request.result.createObjectStore('FILE_DATA').createIndex('timestamp', 'timestamp');
    request.onsuccess = () => {
      const tx = request.result.transaction(['FILE_DATA'], 'readwrite');
      for (const [key, value] of entries) {
        tx.objectStore('FILE_DATA').put({ ...value, timestamp: value.timestamp === 'now' ? new Date() : value.timestamp,
          contents: Array.isArray(value.contents) ? new Uint8Array(value.contents) : value.contents }, key);
      }
      tx.oncomplete = () => { request.result.close(); resolve(); };
      tx.onerror = () => reject(tx.error);
    };
    request.onerror = () => reject(request.error);
  }), records);
}

const storedKeys = (page) => page.evaluate(() => new Promise((resolve) => {
  const request = indexedDB.open('/panel', 21);
  request.onsuccess = () => {
    const keys = request.result.transaction(['FILE_DATA']).objectStore('FILE_DATA').getAllKeys();
    keys.onsuccess = () => { request.result.close(); resolve(keys.result.sort()); };
  };
}));

test('stored records the page cannot read are dropped, and every later visit runs', async () => {
  const context = await web.browser.newContext();
  try {
    const first = await openPanel(web.browser, web.server.url({ program: 'nonesuch' }), { context });
    await putRecords(first.page, [
      ['/panel/zeltavin.mag', { timestamp: 'now', mode: 0o40755 }],                            // the picture as a folder
      ['/panel/zeltavin.msk', { timestamp: 'yesterday', mode: 0o100644, contents: [1, 2, 3] }], // not a date
      ['/panel/zeltavin.hsp', { timestamp: 'now', mode: 0o100644, contents: 'text' }],          // no bytes
    ]);
    await first.page.close();
    for (const visit of ['first', 'second']) {
      const { page, errors } = await openPanel(web.browser, web.server.url(RUN), { context });
      assert.equal(await waitForExit(page, 15000), 0, `${visit} visit`);
      await page.waitForFunction(() => window.lampPanel.saved, null, { timeout: 15000 });
      const warnings = await page.evaluate(() => window.lampPanel.warnings);
      assert.deepEqual(warnings, visit === 'first' ? ['dropped 3 unreadable stored records'] : [], `${visit} visit`);
      assert.deepEqual(await storedKeys(page), ['/panel/zeltavin.hsp', '/panel/zeltavin.mag', '/panel/zeltavin.msk']);
      assert.deepEqual(errors, []);
      await page.close();
    }
  } finally {
    await context.close();
  }
});

// The shipped scene wins over a kept copy that differs from it, and the mask file made
// from the kept copy goes with it (named with the mask suffix the build gives the page).
test('a kept picture that differs from the shipped one drops the kept mask file', async () => {
  const GENERATING = 'mask ファイルが無いので生成します';
  const context = await web.browser.newContext();
  try {
    for (const visit of ['first', 'warm', 'after the change']) {
      if (visit === 'after the change') {
        const { page } = await openPanel(web.browser, web.server.url({ program: 'nonesuch' }), { context });
        await putRecords(page, [['/panel/zeltavin.mag', { timestamp: 'now', mode: 0o100644, contents: [1, 2, 3] }]]);
        await page.close();
      }
      const { page, errors } = await openPanel(web.browser, web.server.url(RUN), { context });
      assert.equal(await waitForExit(page, 15000), 0, visit);
      await page.waitForFunction(() => window.lampPanel.saved, null, { timeout: 15000 });
      const text = await page.evaluate(() => window.lampPanel.text);
      assert.equal(text.includes(GENERATING), visit !== 'warm', `${visit} visit:\n${text}`);
      assert.deepEqual(errors, []);
      await page.close();
    }
  } finally {
    await context.close();
  }
});
