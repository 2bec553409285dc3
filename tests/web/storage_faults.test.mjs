// The working folder's store is only a cache: whatever IndexedDB does (abort a commit,
// never answer, not exist, hold records the page cannot read), the program runs to its
// end, the page says once what went wrong, and a record it cannot read is dropped. The
// same faults meet the page running a kept scene (index.html?scene=NAME) and the studio:
// each ends its wait and says why.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { openPanel, pageAndBrowser, requireBrowser, sourceDir, waitForExit } from './support.mjs';
import { openStudio } from './studio_support.mjs';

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
    reason: 'the store transaction was aborted',
    readable: true,  // reads still answer
  },
  {
    name: 'indexedDB.open that never answers',
    fault: () => { IDBFactory.prototype.open = function () { return {}; }; },
    warning: /could not be read, starting cold: IndexedDB did not answer within 3 s/,
    saved: false,
    reason: 'IndexedDB did not answer within 3 s',
    readable: false,
  },
  {
    name: 'no indexedDB at all',
    fault: () => { Object.defineProperty(window, 'indexedDB', { value: undefined, configurable: true }); },
    warning: /could not be read, starting cold: this browser has no IndexedDB/,
    saved: false,
    reason: 'this browser has no IndexedDB',
    readable: false,
  },
];

// A context whose pages meet `fault`, but for those opened at an address ending in
// #setup, which see the store as it is.
async function faultyContext(fault) {
  const context = await web.browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.addInitScript({ content: `if (location.hash !== '#setup') (${fault})();` });
  return context;
}

// Keeps the shipped timer's picture and hot-spot file as the scene NAME, as the studio's
// "Use on this device" does.
async function keepScene(context, name) {
  const page = await context.newPage();
  await page.goto(`${web.server.url({ program: 'nonesuch' })}#setup`);
  const [mag, hsp] = ['mag', 'hsp'].map((ext) => [...readFileSync(join(sourceDir, 'assets', `zeltavin.${ext}`))]);
  await page.evaluate(([m, h, n]) => window.lampStorage.scenes.save({ name: n, program: 'zeltavin', mag: Uint8Array.from(m), hsp: Uint8Array.from(h) }), [mag, hsp, name]);
  await page.close();
}

for (const { name, fault, warning, saved } of FAULTS) {
  test(`the program runs to its end with ${name}, and the page warns`, async () => {
    const context = await faultyContext(fault);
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

for (const { name, fault, warning, reason, readable } of FAULTS) {
  test(`a kept scene's page with ${name} ends its wait`, async () => {
    const context = await faultyContext(fault);
    try {
      await keepScene(context, 'mine');
      const { page, errors } = await openPanel(web.browser, web.server.url({ ...RUN, scene: 'mine' }), { context });
      if (readable) {
        assert.equal(await waitForExit(page, 15000), 0);
        await page.waitForFunction(() => window.lampPanel.warnings.length >= 1, null, { timeout: 15000 });
        assert.match(await page.textContent('#notice'), warning);
      } else {
        assert.equal(await waitForExit(page, 10000), 2);
        assert.equal(await page.textContent('#status'), `the scene 'mine' cannot be read: ${reason}`);
      }
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test(`the studio with ${name} opens, and says what it cannot keep`, async () => {
    const context = await faultyContext(fault);
    try {
      const { page, errors } = await openStudio(web.browser, web.server, { context });
      assert.equal(await page.textContent('#status'),
        readable ? 'open a picture, a .mag or a shipped scene' : `the kept work cannot be opened: ${reason}`);
      await page.click('[data-shipped="zeltavin"]');
      await page.waitForSelector('#keep-notice:not([hidden])', { timeout: 15000 });
      // Where a delete still goes through, the older work is dropped with it.
      assert.equal(await page.textContent('#keep-notice'), `This work is not kept in this browser: ${reason}.${
        readable ? ' The work kept before it is dropped, so that it is not taken for this one.' : ''}`);
      await page.click('#use-here');
      await page.waitForFunction(() => document.getElementById('use-link').textContent !== '', null, { timeout: 15000 });
      assert.equal(await page.textContent('#use-link'), `Not kept on this device: ${reason}`);
      assert.equal(await page.textContent('#status'), reason);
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
