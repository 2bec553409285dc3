// The talk timer's additions in the page: the chimes reported as lampPanel.sounds at the
// instants the native program rings them, none without -chime, Web Audio waiting for the
// person's first press; the Start, Stop and guarded Quit buttons; and the Settings that
// carry the choices in the address and keep them for the next visit.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  openPanel, pageAndBrowser, pngToRgba, readTimerPanel, requireBrowser, runNative, timerPanelWhen,
  waitForExit, decodeIndexedPng,
} from './support.mjs';

const chromium = await requireBrowser();
const web = pageAndBrowser(chromium, { timerPalette: true });

// Every snapshot and sound in the order the page heard of them.
async function openRecording(url, options) {
  const opened = await openPanel(web.browser, url, options);
  await opened.page.evaluate(() => {
    window.heard = [];
    window.addEventListener('lamppanel-snapshot', (event) => window.heard.push(`snap:${event.detail.name}`));
    window.addEventListener('lamppanel-sound', (event) => window.heard.push(`sound:${event.detail.name}`));
  });
  return opened;
}

// The native program's first 1 ms snapshot, from `from` ms after the start key, on which
// `lamp` is lit: the instant the page must ring its sound before.
function firstLitInstant(args, from, lamp) {
  const names = Array.from({ length: 300 }, (_, k) => `s${k}.png`);
  const input = `wait:20 key:i wait:${from} ${names.map((n) => `snap:${n}`).join(' wait:1 ')} key:q`;
  const native = runNative('zeltavin', { args, input, snapshots: names });
  assert.equal(native.status, 0);
  const k = names.findIndex((name) => {
    const png = decodeIndexedPng(native.snapshots[name]);
    return readTimerPanel(pngToRgba(png), png.palette)[lamp];
  });
  assert.ok(k > 0, `${lamp} lit within the native snapshots`);
  return from + k;
}

test('with -chime the page rings each sound between the last snapshot before its lamp lights and the first after', async () => {
  const args = ['-limit', '61', '-chime'];
  const lastMinute = firstLitInstant(args, 900, 'lastMinute');
  const timeUp = firstLitInstant(args, 61000, 'timeUp');
  const input = `wait:20 key:i wait:${lastMinute - 1} snap:lm-dark.png wait:1 snap:lm-lit.png ` +
    `wait:${timeUp - lastMinute - 1} snap:up-dark.png wait:1 snap:up-lit.png key:q`;
  const url = web.server.url({ program: 'zeltavin', args: args.join(' '), PC98_CLOCK: 'virtual', PC98_INPUT: input });
  const { page, context, errors } = await openRecording(url);
  try {
    assert.equal(await waitForExit(page), 0);
    assert.deepEqual(await page.evaluate(() => window.heard), [
      'snap:lm-dark.png', 'sound:last minute', 'snap:lm-lit.png', 'snap:up-dark.png', 'sound:time up', 'snap:up-lit.png',
    ]);
    const report = await page.evaluate(() => ({ sounds: window.lampPanel.sounds.map((s) => s.name), text: window.lampPanel.text }));
    assert.deepEqual(report.sounds, ['last minute', 'time up']);
    assert.match(report.text, /sound: last minute\n(.|\n)*sound: time up\n/);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('without -chime nothing sounds and the audio stays off', async () => {
  const url = web.server.url({ program: 'zeltavin', args: '-limit 61 -blink -over', PC98_CLOCK: 'virtual', PC98_INPUT: 'wait:20 key:i wait:62000 key:q' });
  const { page, context, errors } = await openRecording(url);
  try {
    assert.equal(await waitForExit(page), 0);
    const report = await page.evaluate(() => ({ sounds: window.lampPanel.sounds, audio: window.lampPanel.audio, text: window.lampPanel.text }));
    assert.deepEqual(report.sounds, []);
    assert.equal(report.audio, 'off');
    assert.doesNotMatch(report.text, /sound:/);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

// Headless chromium plays sound without a gesture whatever its autoplay policy: an audio
// context held suspended until its first resume stands in for a browser that waits.
async function withAudioHeldBack(context) {
  await context.addInitScript(() => {
    const Real = window.AudioContext;
    window.AudioContext = class extends Real {
      constructor(...args) { super(...args); this.held = true; }
      get state() { return this.held ? 'suspended' : super.state; }
      resume() { this.held = false; return super.resume(); }
    };
  });
  return context;
}

test('the chime waits for the first press on the page, and says so when a sound comes before it', async () => {
  const context = await withAudioHeldBack(await web.browser.newContext());
  try {
    const { page, errors } = await openPanel(web.browser, web.server.url({ program: 'zeltavin', args: '-limit 1 -chime -go' }), { context });
    await page.waitForFunction(() => window.lampPanel.sounds.length === 1, null, { timeout: 10000 });
    assert.equal(await page.evaluate(() => window.lampPanel.audio), 'waiting');
    assert.match(await page.textContent('#notice'), /the chime is silent until a key or a tap on the page/);
    await page.keyboard.press('x');
    await page.waitForFunction(() => window.lampPanel.audio === 'playing', null, { timeout: 5000 });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

const panelWhen = (page, wanted, timeout) => timerPanelWhen(page, web.palette, wanted, timeout);

test('the buttons say what they do, and Quit needs a second press or a long one', async () => {
  const { page, context, errors } = await openPanel(web.browser, web.server.url({ program: 'zeltavin' }));
  try {
    await panelWhen(page, (p) => p.external);
    const labels = await page.$$eval('#keys button', (buttons) => buttons.map((b) => b.textContent));
    assert.deepEqual(labels, ['Start (i)', 'Stop (e)', 'Quit (q)']);
    await page.click('#keys button[data-key="i"]');
    await panelWhen(page, (p) => p.counting);
    const quit = '#keys button[data-key="q"]';
    await page.click(quit);
    assert.equal(await page.textContent(quit), 'Press again to quit');
    await page.waitForFunction((q) => document.querySelector(q).textContent === 'Quit (q)', quit, { timeout: 5000 });
    assert.equal(await page.evaluate(() => window.lampPanel.exitStatus), null, 'one press a while ago ends nothing');
    await panelWhen(page, (p) => p.counting);
    const box = await (await page.$(quit)).boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await new Promise((done) => setTimeout(done, 1000));
    await page.mouse.up();
    assert.equal(await waitForExit(page, 5000), 0, 'a long press quits');
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test('the Settings carry the talk choices in the address and keep them for the next visit', async () => {
  const context = await web.browser.newContext();
  try {
    const first = await openPanel(web.browser, web.server.url({ program: 'zeltavin' }), { context });
    const { page } = first;
    await page.click('#settings-open');
    await page.fill('#limit', '1:30');
    await page.click('#talk-open');
    await page.check('#talk-settings [name="chime"]');
    await page.selectOption('#talk-settings [name="chimes"]', 'up');
    await page.$eval('#talk-settings [name="volume"]', (range) => { range.value = '80'; });
    await page.selectOption('#talk-settings [name="flash"]', 'fade');
    for (const name of ['digits', 'over', 'talk', 'go']) await page.check(`#talk-settings [name="${name}"]`);
    await page.click('#talk-close');
    const before = page.url();
    await page.click('#settings-form button[type="submit"]');
    await page.waitForURL((url) => url.href !== before);
    const wanted = '-limit 90 -chime up -volume 80 -fade -digits -over -talk -go';
    assert.equal(new URL(page.url()).searchParams.get('args'), wanted);
    assert.equal(await page.evaluate(() => window.lampPanel.args.join(' ')), wanted);
    // -go: counting without a press.
    await panelWhen(page, (p) => p.counting);

    const again = await openPanel(web.browser, web.server.url({}), { context });
    assert.equal(await again.page.evaluate(() => window.lampPanel.args.join(' ')), wanted);
    await again.page.click('#settings-open');
    const form = await again.page.$eval('#settings-form', (f) => ({
      chime: f.elements.chime.checked, chimes: f.elements.chimes.value, volume: f.elements.volume.value,
      flash: f.elements.flash.value, digits: f.elements.digits.checked, over: f.elements.over.checked,
      talk: f.elements.talk.checked, go: f.elements.go.checked,
    }));
    assert.deepEqual(form, { chime: true, chimes: 'up', volume: '80', flash: 'fade', digits: true, over: true, talk: true, go: true });
    assert.deepEqual([...first.errors, ...again.errors], []);
  } finally {
    await context.close();
  }
});
