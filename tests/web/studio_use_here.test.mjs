// "Use on this device": a scene kept by the studio runs at index.html?scene=NAME, in the
// program it was made for even when the address names the other one, with the studio's
// files; a name that nothing was kept under is refused with its reason.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { decodeIndexedPng, pageAndBrowser, requireBrowser, runNative, snapshotBytes, sourceDir, waitForExit } from './support.mjs';
import { openStudio } from './studio_support.mjs';

const chromium = await requireBrowser();
const web = pageAndBrowser(chromium);

const INPUT = 'wait:100 snap:start.png key:space wait:1200 snap:show.png wait:2000 key:x';

test('a sequence scene kept on this device runs at index.html?scene=NAME', async () => {
  const { page, context, errors } = await openStudio(web.browser, web.server);
  try {
    // The shipped sequence without lamp 50: the kept scene is not the shipped one.
    const hsp = readFileSync(join(sourceDir, 'assets', 'morvisk.hsp'), 'latin1').split('\n').filter((line) => !/^50\s/.test(line)).join('\n');
    const address = await page.evaluate(async ([mag, text]) => {
      await window.lampStudio.open(Uint8Array.from(mag), 'morvisk.mag');
      await window.lampStudio.open(new TextEncoder().encode(text), 'morvisk.hsp');
      window.lampStudio.program('morvisk');
      return window.lampStudio.useOnThisDevice('board');
    }, [[...readFileSync(join(sourceDir, 'assets', 'morvisk.mag'))], hsp]);
    assert.equal(address, 'index.html?program=morvisk&scene=board');
    const files = await page.evaluate(async () => {
      const f = await window.lampStudio.exportFiles('board');
      return { mag: [...f.mag], hsp: [...f.hsp], msk: [...f.msk] };
    });

    const panel = await context.newPage();
    await panel.goto(web.server.url({ scene: 'board', PC98_CLOCK: 'virtual', PC98_INPUT: INPUT }));
    await panel.waitForURL(/program=morvisk/);
    assert.equal(await waitForExit(panel), 0);
    const native = runNative('morvisk', {
      input: INPUT, snapshots: ['start.png', 'show.png'],
      files: { 'morvisk.mag': Buffer.from(files.mag), 'morvisk.hsp': Buffer.from(files.hsp), 'morvisk.msk': Buffer.from(files.msk) },
    });
    const shipped = runNative('morvisk', { input: INPUT, snapshots: ['show.png'] });
    for (const name of ['start.png', 'show.png']) {
      const own = decodeIndexedPng(await snapshotBytes(panel, name));
      assert.ok(Buffer.from(own.indices).equals(Buffer.from(decodeIndexedPng(native.snapshots[name]).indices)), `pixels of ${name}`);
    }
    const show = decodeIndexedPng(await snapshotBytes(panel, 'show.png'));
    assert.ok(!Buffer.from(show.indices).equals(Buffer.from(decodeIndexedPng(shipped.snapshots['show.png']).indices)), 'the kept scene, not the shipped one');

    const none = await context.newPage();
    await none.goto(web.server.url({ scene: 'nothing-kept' }));
    await none.waitForFunction(() => window.lampPanel && window.lampPanel.exitStatus !== null);
    assert.equal(await none.evaluate(() => window.lampPanel.exitStatus), 2);
    assert.equal(await none.textContent('#status'), "no scene 'nothing-kept' is kept on this device (studio.html makes one)");
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});
