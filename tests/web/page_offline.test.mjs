// The page as an installable app: chromium's own check finds nothing missing, the
// manifest's icons are there at their sizes, a visited page starts and counts offline,
// and a new build is what the next visit runs.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

import {
  chromiumPath, hundredths, openPanel, pageAndBrowser, pageDir, requireBrowser, servePage, timerPanelWhen,
  sourceDir,
} from './support.mjs';

const chromium = await requireBrowser();
const web = pageAndBrowser(chromium, { timerPalette: true });

const pngSize = (bytes) => `${bytes.readUInt32BE(16)}x${bytes.readUInt32BE(20)}`;

test('chromium finds the page installable, and the manifest\'s icons are there at their sizes', async () => {
  // Chromium answers "in-incognito" for a profile that is not kept on disk.
  const profile = mkdtempSync(join(tmpdir(), 'lamp-panel-profile-'));
  const context = await chromium.launchPersistentContext(profile, { executablePath: chromiumPath });
  try {
    const page = await context.newPage();
    await page.goto(web.server.url({ program: 'zeltavin' }));
    await page.evaluate(() => navigator.serviceWorker.ready);
    const cdp = await context.newCDPSession(page);
    const manifest = await cdp.send('Page.getAppManifest');
    assert.deepEqual(manifest.errors, []);
    assert.deepEqual((await cdp.send('Page.getInstallabilityErrors')).installabilityErrors, []);

    const parsed = JSON.parse(manifest.data);
    assert.equal(parsed.display, 'fullscreen');
    assert.ok(parsed.icons.some((icon) => icon.purpose === 'maskable'), 'a maskable icon');
    for (const wanted of ['192x192', '512x512']) assert.ok(parsed.icons.some((icon) => icon.sizes === wanted), wanted);
    for (const icon of parsed.icons) assert.equal(pngSize(readFileSync(join(pageDir, icon.src))), icon.sizes, icon.src);
    const favicon = await page.getAttribute('link[rel="icon"]', 'href');
    assert.equal(pngSize(readFileSync(join(pageDir, favicon))), '32x32');
  } finally {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
  }
});

async function visit(context, url) {
  const { page, errors } = await openPanel(web.browser, url, { context });
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
  return { page, errors };
}

// The service worker's manifest made again for a folder changed by hand, with its groups.
const rehash = (folder) => execFileSync('python3', [join(sourceDir, 'platform', 'web', 'precache.py'),
  join(sourceDir, 'platform', 'web', 'service_worker.in.js'), folder, '--groups-from', join(folder, 'service_worker.js')]);

const build = (page) => page.evaluate(() => document.querySelector('meta[name="lamp-panel-build"]')?.content ?? 'first');

const counts = (page) => timerPanelWhen(page, web.palette, (seen) => seen.counting && hundredths(seen.time) < 8950);

test('once visited the page starts and counts offline, and the next visit after a new build runs the new one', async () => {
  const folder = mkdtempSync(join(tmpdir(), 'lamp-panel-page-'));
  cpSync(pageDir, folder, { recursive: true });
  const server = await servePage({ folder });
  const context = await web.browser.newContext();
  try {
    const url = server.url({ program: 'zeltavin', args: '-limit 90' });
    const first = await visit(context, url);
    await first.page.waitForFunction(() => document.body.dataset.state === 'running');
    await first.page.waitForFunction(() => window.lampPanel.keptOffline === true);
    await context.setOffline(true);
    await first.page.reload();
    await first.page.waitForFunction(() => document.body.dataset.state === 'running', null, { timeout: 10000 });
    await first.page.keyboard.press('i');
    await counts(first.page);
    await context.setOffline(false);
    await first.page.close();

    // A new build: another page, so another service worker with another cache.
    const index = join(folder, 'index.html');
    writeFileSync(index, readFileSync(index, 'utf8').replace('<title>', '<meta name="lamp-panel-build" content="second">\n<title>'));
    rehash(folder);

    // The visit that finds it still runs the kept build, and fetches the new one meanwhile.
    const second = await visit(context, url);
    assert.equal(await build(second.page), 'first');
    await second.page.evaluate(async () => {
      const registration = await navigator.serviceWorker.getRegistration();
      await registration.update();
      while (!registration.waiting) await new Promise((resolve) => setTimeout(resolve, 50));
    });
    await second.page.close();

    const third = await visit(context, url);
    assert.equal(await build(third.page), 'second');
    const caches = await third.page.evaluate(() => caches.keys());
    assert.equal(caches.length, 1, `the old cache is gone: ${caches}`);
    assert.match(readFileSync(join(folder, 'service_worker.js'), 'utf8'), new RegExp(`'${caches[0]}'`));
    await third.page.keyboard.press('i');
    await counts(third.page);
    assert.deepEqual([...first.errors, ...second.errors, ...third.errors], []);
  } finally {
    await context.close();
    await server.close();
    rmSync(folder, { recursive: true, force: true });
  }
});
