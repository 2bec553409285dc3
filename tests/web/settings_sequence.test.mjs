// The Settings' limit and -note are the timer's: choosing the sequence hides them and
// starts it with no options in its address, whatever the limit field holds; choosing the
// timer again brings them back.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { openPanel, pageAndBrowser, requireBrowser } from './support.mjs';

const chromium = await requireBrowser();
const web = pageAndBrowser(chromium);

// What the limit field holds when the sequence is chosen: a limit, or one the timer refuses.
const TYPED = ['1:30', '10:00'];

for (const typed of TYPED) {
  test(`the sequence chosen with a limit field of "${typed}" starts without options`, async () => {
    const { page, context, errors } = await openPanel(web.browser, web.server.url({ program: 'zeltavin', args: '-limit 90 -note' }));
    try {
      await page.waitForFunction(() => document.body.dataset.state === 'running');
      await page.click('#settings-open');
      assert.equal(await page.isVisible('#limit'), true);
      await page.fill('#limit', typed);
      await page.selectOption('#settings-form select[name="program"]', 'morvisk');
      assert.equal(await page.isVisible('#limit'), false, 'the limit is hidden for the sequence');
      assert.equal(await page.isVisible('#settings-form input[name="note"]'), false, '-note is hidden for the sequence');
      await page.click('#settings-form button[type="submit"]');
      await page.waitForURL(/program=morvisk/);
      const address = new URL(page.url()).searchParams;
      assert.deepEqual([...address.keys()], ['program'], page.url());
      await page.waitForFunction(() => window.lampPanel && window.lampPanel.program === 'morvisk');
      assert.deepEqual(await page.evaluate(() => window.lampPanel.args), []);

      // The timer chosen again shows its options.
      await page.waitForFunction(() => document.body.dataset.state === 'running');
      await page.click('#settings-open');
      assert.equal(await page.isVisible('#limit'), false);
      await page.selectOption('#settings-form select[name="program"]', 'zeltavin');
      assert.equal(await page.isVisible('#limit'), true);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
}
