// The studio's engine after a sequence of changes to the seeds (added, moved, removed,
// renumbered) answers exactly as an engine that builds the same hot-spot text afresh:
// the same lamps and warnings, the same labels and the same mask file, byte for byte.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { pageAndBrowser, requireBrowser } from './support.mjs';

const chromium = await requireBrowser();
const web = pageAndBrowser(chromium);

// Both engines on the page, one kept from change to change and one that draws the picture
// again before each build, which forgets every lamp it kept.
async function changesAgainstFreshBuilds(scene, changes, seed) {
  const page = await web.browser.newPage();
  try {
    await page.goto(web.server.url({}, 'studio.html'));
    await page.waitForFunction(() => window.lampStudio && window.lampStudio.ready, null, { timeout: 20000 });
    return await page.evaluate(async ([name, count, start]) => {
      const { loadEngine } = await import('./studio_engine_api.js');
      const kept = await loadEngine(), fresh = await loadEngine();
      const { mag, hsp } = kept.shipped(name);
      kept.openMag(mag, `${name}.mag`);
      let state = start;
      const random = (n) => {  // mulberry32
        state = (state + 0x6D2B79F5) | 0;
        let t = Math.imul(state ^ (state >>> 15), 1 | state);
        t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
        return Math.floor((((t ^ (t >>> 14)) >>> 0) / 4294967296) * n);
      };
      const seeds = new TextDecoder().decode(hsp).split('\n').map((line) => line.trim().split(/\s+/).map(Number))
        .filter((s) => s.length === 3 && s.every(Number.isInteger));
      const somewhere = () => {
        if (random(3) === 0) {  // beside a seed, mostly in its lamp
          const [, x, y] = seeds[random(seeds.length)];
          return [Math.min(639, Math.max(0, x + random(9) - 4)), Math.min(399, Math.max(0, y + random(9) - 4))];
        }
        return [random(640), random(400)];
      };
      const differences = [];
      for (let change = 0; change < count && differences.length === 0; ++change) {
        const what = random(10);
        if (what < 4 || seeds.length === 0) seeds.splice(random(seeds.length + 1), 0, [1 + random(60), ...somewhere()]);
        else if (what < 7) seeds[random(seeds.length)].splice(1, 2, ...somewhere());
        else if (what < 8) seeds[random(seeds.length)][0] = 1 + random(60);
        else seeds.splice(random(seeds.length), 1);
        const text = `# change ${change}\n${seeds.map((s) => s.join(' ')).join('\n')}\n`;
        fresh.openMag(mag, `${name}.mag`);
        const answers = [kept, fresh].map((engine) => {
          const built = JSON.stringify(engine.build(text));
          return { built, labels: engine.labels().join(','), msk: Array.from(engine.files().msk || []).join(',') };
        });
        for (const part of ['built', 'labels', 'msk']) {
          if (answers[0][part] !== answers[1][part]) differences.push(`change ${change}: the ${part} differ for\n${text}`);
        }
      }
      return differences;
    }, [scene, changes, seed]);
  } finally {
    await page.close();
  }
}

test('a kept engine answers as a fresh build after any sequence of changes', async (t) => {
  for (const [scene, seed] of [['zeltavin', 1], ['zeltavin', 2], ['morvisk', 3]]) {
    await t.test(`${scene}, sequence ${seed}`, async () => {
      assert.deepEqual(await changesAgainstFreshBuilds(scene, 40, seed), []);
    });
  }
});
