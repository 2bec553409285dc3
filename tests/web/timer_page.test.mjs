// The timer page as a person on a tablet uses it: the limit typed in the Settings as
// minutes and seconds (refused past what the panel shows), quick choices, the choice
// kept for the next visit, "Start again" after the end, and the screen kept on while
// the program runs.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { hundredths, openPanel, pageAndBrowser, requireBrowser, timerPanelWhen, waitForExit } from './support.mjs';

const chromium = await requireBrowser();
const web = pageAndBrowser(chromium, { timerPalette: true });

const panelWhen = (page, wanted, timeout) => timerPanelWhen(page, web.palette, wanted, timeout);

async function submitLimit(page, limit) {
  await page.click('#settings-open');
  await page.fill('#limit', limit);
  await page.click('#settings-form button[type="submit"]');
}

const LIMITS = [
  { typed: '1:30', args: '-limit 90' },
  { typed: '5', args: '-limit 300' },
  { typed: ' 9:59 ', args: '-limit 599' },
  { typed: '10:00', refused: /at most 9:59/ },
  { typed: '10', refused: /at most 9:59/ },
  { typed: '0:75', refused: /seconds go up to 59/ },
  { typed: '0', refused: /at least 0:01/ },
  { typed: '90s', refused: /minutes and seconds \(1:30\) or as minutes \(5\)/ },
];

test('the limit is typed as m:ss or minutes, and refused with a message past 9:59', async () => {
  const { page, context, errors } = await openPanel(web.browser, web.server.url({ program: 'zeltavin' }));
  try {
    for (const { typed, args, refused } of LIMITS) {
      await page.waitForFunction(() => window.lampPanel.exitStatus === null && document.body.dataset.state === 'running');
      const before = page.url();
      await submitLimit(page, typed);
      if (refused) {
        assert.match(await page.textContent('#limit-message'), refused, typed);
        assert.equal(page.url(), before, `${typed} is refused, the page stays`);
        await page.click('#settings-close');
        assert.equal(await page.evaluate(() => document.getElementById('settings').open), false);
      } else {
        await page.waitForURL((url) => url.href !== before);
        assert.equal(new URL(page.url()).searchParams.get('args'), args, typed);
        assert.equal(await page.evaluate(() => window.lampPanel.args.join(' ')), args);
      }
    }
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('a limit of 1:30 counts from 1:30.00, and the choice is kept for a visit without settings', async () => {
  const context = await web.browser.newContext();
  try {
    const first = await openPanel(web.browser, web.server.url({ program: 'zeltavin' }), { context });
    await first.page.click('#settings-open');
    await first.page.click('#settings-form [data-limit="3:00"]');
    assert.equal(await first.page.inputValue('#limit'), '3:00', 'a quick choice fills the limit');
    await first.page.fill('#limit', '1:30');
    await first.page.check('#settings-form input[name="note"]');
    await first.page.uncheck('#settings-form input[name="note"]');
    await first.page.click('#settings-form button[type="submit"]');
    await first.page.waitForURL(/args=/);
    await panelWhen(first.page, (p) => p.external);
    await first.page.keyboard.press('i');
    const start = await panelWhen(first.page, (p) => p.counting);
    assert.ok(hundredths(start.time) <= 9000 && hundredths(start.time) > 8900, `counting from ${start.time}`);
    await first.page.close();

    // A visit with nothing in its address (as the installed app starts) takes the choice.
    const second = await openPanel(web.browser, web.server.url({}), { context });
    await second.page.waitForFunction(() => document.body.dataset.state === 'running');
    assert.deepEqual(await second.page.evaluate(() => [window.lampPanel.program, window.lampPanel.args]), ['zeltavin', ['-limit', '90']]);
    await second.page.click('#settings-open');
    assert.equal(await second.page.inputValue('#limit'), '1:30');
    assert.deepEqual([...first.errors, ...second.errors], []);
  } finally {
    await context.close();
  }
});

test('after the end the page shows what the program printed and starts it again; the screen stays on while it runs', async () => {
  const { page, context, errors } = await openPanel(web.browser, web.server.url({ program: 'zeltavin', args: '-limit 90' }));
  try {
    await panelWhen(page, (p) => p.external);
    assert.equal(await page.isVisible('#keys'), true);
    const whileRunning = await page.evaluate(() => window.lampPanel.wakeLock);
    // Headless chromium may refuse the lock or lack it: then the page says so, once.
    assert.ok(['held', 'refused', 'unsupported'].includes(whileRunning), whileRunning);
    console.log(`# wake lock while running: ${whileRunning}`);
    if (whileRunning !== 'held') {
      assert.match(await page.textContent('#notice'), /keep the screen on/);
    }

    await page.keyboard.press('q');
    assert.equal(await waitForExit(page, 5000), 0);
    if (whileRunning === 'held') assert.equal(await page.evaluate(() => window.lampPanel.wakeLock), 'released');
    assert.equal(await page.isVisible('#keys'), false, 'the i, e and q buttons hide while nothing runs');
    assert.equal(await page.isVisible('#start-again'), true);
    assert.match(await page.textContent('#printed'), /Loading/);

    await page.click('#start-again');
    await page.waitForFunction(() => window.lampPanel.runs === 2 && window.lampPanel.exitStatus === null);
    await panelWhen(page, (p) => p.external);
    assert.doesNotMatch(await page.evaluate(() => window.lampPanel.text), /cannot open as read/,
      'the second run reads the mask file the first one made');
    assert.equal(await page.isVisible('#start-again'), false);
    assert.equal(await page.isVisible('#keys'), true);
    await page.click('#keys button[data-key="i"]');
    const counting = await panelWhen(page, (p) => p.counting && hundredths(p.time) < 8990);
    assert.ok(hundredths(counting.time) > 8000, `the second run counts from its limit: ${counting.time}`);
    assert.equal(await page.evaluate(() => window.lampPanel.wakeLock), whileRunning);
    const notices = await page.evaluate(() => window.lampPanel.warnings.filter((w) => /screen on/.test(w)).length);
    assert.ok(notices <= 1, 'the wake lock trouble is told once');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// Where the browser has no wake lock or refuses it, the program runs all the same and the
// page says so once.
const WAKE_LOCK_FAULTS = [
  { state: 'unsupported', fault: () => { delete Navigator.prototype.wakeLock; } },
  { state: 'refused', fault: () => {
    navigator.wakeLock.request = () => Promise.reject(new DOMException('not allowed', 'NotAllowedError'));
  } },
];

for (const { state, fault } of WAKE_LOCK_FAULTS) {
  test(`a wake lock that is ${state} is told once, and the timer runs`, async () => {
    const context = await web.browser.newContext();
    await context.addInitScript(fault);
    try {
      const { page, errors } = await openPanel(web.browser, web.server.url({ program: 'zeltavin' }), { context });
      await panelWhen(page, (p) => p.external);
      assert.equal(await page.evaluate(() => window.lampPanel.wakeLock), state);
      assert.match(await page.textContent('#notice'), /may dim/);
      await page.keyboard.press('q');
      assert.equal(await waitForExit(page, 5000), 0);
      await page.click('#start-again');
      await panelWhen(page, (p) => p.external);
      const told = await page.evaluate(() => window.lampPanel.warnings.filter((w) => /screen on/.test(w)).length);
      assert.equal(told, 1, 'told once, not at every start');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
}
