// The studio's work kept in the browser when the store refuses it and when the page is
// left at once: a refusal is said on the page with its reason, what can be kept is kept,
// and the next visit never opens an older work as the last one; the last change before
// the Panel link or a reload is still there on the next visit.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { pageAndBrowser, requireBrowser, sourceDir } from './support.mjs';
import { openStudio } from './studio_support.mjs';

const chromium = await requireBrowser();
const web = pageAndBrowser(chromium);

const seeds = (page) => page.evaluate(() => window.lampStudio.seeds().map(({ number, x, y }) => [number, x, y]));

async function nextVisit(context) {
  const page = await context.newPage();
  await page.goto(web.server.url({}, 'studio.html'));
  await page.waitForFunction(() => window.lampStudio && window.lampStudio.ready, null, { timeout: 20000 });
  return page;
}

// The shipped timer's picture with a comment of `megabytes` spaces: a MAG file the
// programs open, made in the page.
async function openMagWithComment(page, name, megabytes) {
  const mag = [...readFileSync(join(sourceDir, 'assets', 'zeltavin.mag'))];
  await page.evaluate(async ([bytes, fileName, size]) => {
    const small = Uint8Array.from(bytes);
    const end = small.indexOf(0x1A);
    const big = new Uint8Array(small.length + size);
    big.set(small.subarray(0, end));
    big.fill(0x20, end, end + size);
    big.set(small.subarray(end), end + size);
    await window.lampStudio.open(big, fileName);
  }, [mag, name, megabytes << 20]);
}

// Every write to the studio's stores fails as a full store fails, once the page has set
// localStorage 'store-full'.
const FULL_STORE = () => {
  const put = IDBObjectStore.prototype.put;
  IDBObjectStore.prototype.put = function (...args) {
    if (localStorage.getItem('store-full')) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    return put.apply(this, args);
  };
};

const REFUSALS = [
  {
    name: 'a work too large for the store (a MAG with a 200 MB comment)',
    open: (page) => openMagWithComment(page, 'big.mag', 200),
    notice: /^This work is not kept in this browser: it is too large for this browser's store \(200\.\d MiB, at most [\d.]+ MiB\)\. Its seeds and settings are kept: open big\.mag again on the next visit to go on with them\.$/,
    nextStatus: /^the file of the last visit, big\.mag, could not be kept \(it is too large for this browser's store \(200\.\d MiB, at most [\d.]+ MiB\)\): open it again to go on with its 1 seed$/,
    again: (page) => openMagWithComment(page, 'big.mag', 200),
  },
  {
    name: 'a full store',
    full: true,
    open: (page) => openMagWithComment(page, 'small.mag', 0),
    notice: /^This work is not kept in this browser: this browser's storage for the page is full\. The work kept before it is dropped, so that it is not taken for this one\.$/,
    nextStatus: /^open a picture, a \.mag or a shipped scene$/,
  },
];

for (const { name, full, open, notice, nextStatus, again } of REFUSALS) {
  test(`${name}: said on the page, what can be kept is kept, no older work opened as the last`, async () => {
    const context = await web.browser.newContext({ viewport: { width: 1280, height: 800 } });
    await context.addInitScript(FULL_STORE);
    try {
      const { page, errors } = await openStudio(web.browser, web.server, { context });
      await page.click('[data-shipped="zeltavin"]');
      await page.evaluate(() => window.lampStudio.keep());
      assert.equal(await page.isVisible('#keep-notice'), false);
      if (full) await page.evaluate(() => localStorage.setItem('store-full', '1'));

      await open(page);
      await page.evaluate(() => window.lampStudio.seed(1, 100, 100));
      await page.evaluate(() => window.lampStudio.keep());
      assert.match(await page.textContent('#keep-notice'), notice);
      assert.equal(await page.isVisible('#keep-notice'), true);
      if (full) {
        await page.click('#use-here');
        assert.equal(await page.textContent('#use-link'), "Not kept on this device: this browser's storage for the page is full");
      }
      assert.deepEqual(errors, []);
      await page.close();

      const next = await nextVisit(context);
      assert.match(await next.textContent('#status'), nextStatus);
      assert.deepEqual(await seeds(next), [], 'no work of an older visit is open');
      if (again) {
        await again(next);
        assert.deepEqual(await seeds(next), [[1, 100, 100]]);
        assert.equal(await next.textContent('#status'), 'big.mag open with the seeds and settings of the last visit');
      }
    } finally {
      await context.close();
    }
  });
}

// Leaving right after a change: the seed placed last is on the next visit.
const LEAVINGS = [
  {
    name: "the studio's Panel link pressed at once",
    leave: async (page) => {
      await page.click('#panel-link');
      await page.waitForURL(/index\.html/);
    },
  },
  {
    name: 'a reload 100 ms after',
    leave: async (page) => {
      await page.waitForTimeout(100);
      await page.reload();
    },
  },
];

for (const { name, leave } of LEAVINGS) {
  test(`the last change is kept with ${name}`, async () => {
    const { page, context, errors } = await openStudio(web.browser, web.server);
    try {
      await page.click('[data-shipped="morvisk"]');
      await page.evaluate(() => window.lampStudio.keep());
      const before = await seeds(page);
      await page.evaluate(() => window.lampStudio.seed(77, 320, 200));
      await leave(page);
      assert.deepEqual(errors, []);
      const next = await nextVisit(context);
      assert.deepEqual(await seeds(next), [...before, [77, 320, 200]]);
    } finally {
      await context.close();
    }
  });
}
