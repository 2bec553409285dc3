// What the service worker keeps for offline use, and when: nothing before the panel's
// first frame, then only the panel page's files and its program's, taken from what the
// page fetched (no file crosses the wire twice); the studio's when the studio is opened;
// never a set that a half-deployed server mixes from two builds; and a damaged copy
// dropped by the page that meets it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { appendFileSync, copyFileSync, cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

import { openStudio } from './studio_support.mjs';
import { serveWeb } from './serve_web.mjs';
import { openPanel, pageAndBrowser, pageDir, requireBrowser, servePage, sourceDir } from './support.mjs';

const chromium = await requireBrowser();
const web = pageAndBrowser(chromium);

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const manifestOf = (folder) => JSON.parse(/^const FILES = (.*);$/m.exec(readFileSync(join(folder, 'service_worker.js'), 'utf8'))[1]);
const namesIn = (manifest, groups) => Object.keys(manifest).filter((name) => groups.includes(manifest[name].group)).sort();
const rehash = (folder) => execFileSync('python3', [join(sourceDir, 'platform', 'web', 'precache.py'),
  join(sourceDir, 'platform', 'web', 'service_worker.in.js'), folder, '--groups-from', join(folder, 'service_worker.js')]);

// { cache name: [file names] } of the page's origin.
const kept = (page) => page.evaluate(async () => {
  const all = {};
  for (const name of await caches.keys()) {
    all[name] = (await (await caches.open(name)).keys()).map((request) => new URL(request.url).pathname.slice(1)).sort();
  }
  return all;
});

const keptBytes = (page, name) => page.evaluate(async (file) => {
  const [cache] = await caches.keys();
  const response = await (await caches.open(cache)).match(file);
  return response ? new TextDecoder('latin1').decode(await response.arrayBuffer()) : null;
}, name);

async function visitUntilKept(context, url) {
  const { page, errors } = await openPanel(web.browser, url, { context });
  await page.waitForFunction(() => window.lampPanel.keptOffline !== null, null, { timeout: 20000 });
  assert.equal(await page.evaluate(() => window.lampPanel.keptOffline), true, 'the page is kept for offline use');
  return { page, errors };
}

// Asks for the new build's worker and waits for its install to end: true when it waits
// to take over, false when its install failed.
const installOfNewBuild = (page) => page.evaluate(async () => {
  const registration = await navigator.serviceWorker.getRegistration();
  await registration.update().catch(() => {});
  for (;;) {
    const worker = registration.installing;
    if (!worker) return registration.waiting !== null;
    await new Promise((resolve) => {
      worker.addEventListener('statechange', resolve, { once: true });
      setTimeout(resolve, 200);
    });
  }
});

test('the first visit keeps only the panel and its program, after the first frame, without fetching a file twice; the studio is kept when opened', async () => {
  const server = await serveWeb();
  const context = await web.browser.newContext();
  try {
    const { page, errors } = await visitUntilKept(context, server.url({ program: 'zeltavin' }));
    const firstFrameAt = await page.evaluate(() => window.lampPanel.firstFrameAt);
    assert.ok(firstFrameAt !== null);
    const manifest = manifestOf(pageDir);
    const caches = await kept(page);
    assert.deepEqual(Object.values(caches), [namesIn(manifest, ['panel', 'zeltavin'])]);

    const bodies = server.requests.filter((r) => r.status === 200);
    const twice = bodies.map((r) => r.name).filter((name, i, all) => all.indexOf(name) !== i);
    assert.deepEqual(twice, [], 'no file sent twice');
    const fetched = new Set(bodies.map((r) => r.name));
    for (const name of namesIn(manifest, ['morvisk', 'pages', 'on-demand'])) assert.ok(!fetched.has(name), `${name} not fetched`);
    assert.ok(bodies.every((r) => r.encoding === 'br' || r.name.endsWith('.png') || r.name.endsWith('.ico')), `pre-compressed: ${bodies.map((r) => `${r.name} ${r.encoding}`)}`);
    await page.close();

    const studio = await openStudio(web.browser, server, { context });
    const studioFiles = ['studio.html', 'studio.js', 'studio_engine.js', 'studio_engine.wasm', 'studio_engine.data'];
    for (let tries = 0; ; ++tries) {
      const now = Object.values(await kept(studio.page))[0];
      if (studioFiles.every((name) => now.includes(name))) break;
      assert.ok(tries < 50, `the studio's files kept: ${now}`);
      await sleep(100);
    }
    assert.deepEqual([...errors, ...studio.errors], []);
  } finally {
    await context.close();
    await server.close();
  }
});

test('a deploy caught half-way is not kept, and once complete the next visits take the new build whole', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'lamp-panel-deploy-'));
  const next = mkdtempSync(join(tmpdir(), 'lamp-panel-next-'));
  cpSync(pageDir, folder, { recursive: true });
  cpSync(pageDir, next, { recursive: true });
  const server = await servePage({ folder });
  const context = await web.browser.newContext();
  try {
    const url = server.url({ program: 'zeltavin' });
    const first = await visitUntilKept(context, url);
    const [firstCache] = Object.keys(await kept(first.page));
    await first.page.close();

    // The next build changes the page and the program's script.
    const index = join(next, 'index.html');
    writeFileSync(index, readFileSync(index, 'utf8').replace('<title>', '<meta name="lamp-panel-build" content="second">\n<title>'));
    appendFileSync(join(next, 'zeltavin.js'), '\n// the second build\n');
    rehash(next);

    // Half of it on the server: its worker and page, the old program's script.
    for (const name of ['service_worker.js', 'index.html']) copyFileSync(join(next, name), join(folder, name));
    const second = await openPanel(web.browser, url, { context });
    assert.equal(await installOfNewBuild(second.page), false, 'the mixed build is refused');
    assert.deepEqual(Object.keys(await kept(second.page)), [firstCache], 'only the first build is kept');
    await second.page.close();

    copyFileSync(join(next, 'zeltavin.js'), join(folder, 'zeltavin.js'));
    const third = await openPanel(web.browser, url, { context });
    assert.equal(await installOfNewBuild(third.page), true, 'the complete build is taken');
    await third.page.close();

    const fourth = await openPanel(web.browser, url, { context });
    await fourth.page.waitForFunction(() => document.body.dataset.state === 'running');
    assert.equal(await fourth.page.evaluate(() => document.querySelector('meta[name="lamp-panel-build"]')?.content), 'second');
    assert.match(await keptBytes(fourth.page, 'zeltavin.js'), /the second build/);
    assert.equal(Object.keys(await kept(fourth.page)).length, 1);
    assert.deepEqual([...first.errors, ...second.errors, ...third.errors, ...fourth.errors], []);
  } finally {
    await context.close();
    await server.close();
    rmSync(folder, { recursive: true, force: true });
    rmSync(next, { recursive: true, force: true });
  }
});

test('a page whose kept program is damaged drops what is kept, loads again from the network and runs', async () => {
  const server = await servePage();
  const context = await web.browser.newContext();
  try {
    const { page } = await visitUntilKept(context, server.url({ program: 'zeltavin' }));
    await page.evaluate(async () => {
      const [name] = await caches.keys();
      await (await caches.open(name)).put('zeltavin.wasm', new Response(new Uint8Array(4096), { headers: { 'Content-Type': 'application/wasm' } }));
    });
    let loads = 0;
    page.on('load', () => { loads += 1; });
    await page.reload();
    for (let tries = 0; ; ++tries) {
      const state = await page.evaluate(() => window.lampPanel && window.lampPanel.keptOffline).catch(() => null);
      if (state === true) break;
      assert.ok(tries < 200, 'the page runs again and is kept');
      await sleep(100);
    }
    assert.equal(loads, 2, 'the failed start and the load from the network');
    assert.equal(await page.evaluate(() => document.body.dataset.state), 'running');
    const wasm = readFileSync(join(pageDir, 'zeltavin.wasm'));
    assert.equal((await keptBytes(page, 'zeltavin.wasm')).length, wasm.length, 'the program kept again whole');
  } finally {
    await context.close();
    await server.close();
  }
});
