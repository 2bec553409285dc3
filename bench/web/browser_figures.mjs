// Figures of the browser build, measured in one run on this machine:
//   - the size of the page's files, raw and gzip-compressed;
//   - the time from navigation to the first frame, on a first and on a second visit;
//   - the CPU the page's renderer process uses while the timer counts (headless chromium),
//     against the native window's under Xvfb, measured at the same time;
//   - the drift of a 60 s countdown on the real clock, in a foreground tab and in one that
//     spends 30 s in the background (simulated inside the page, see below).
//
//   node bench/web/browser_figures.mjs [--quick]     (make bench-web)
//
// Headless chromium never puts a page in the background: a second tab brought to the
// front, window.open, minimising the window through CDP, Page.setWebLifecycleState and a
// headful chromium under Xvfb all leave document.visibilityState "visible" and the timers
// unthrottled. The background tab is therefore simulated in the page, as Chrome throttles
// one: animation frames are held, every timeout fires no earlier than the next whole
// second, document.hidden reads true and visibilitychange fires, and all of it is undone
// 30 s later.
import { spawn } from 'node:child_process';
import { copyFileSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

import {
  decodeIndexedPng, lampSeeds, launchBrowser, openPanel, pageDir, requireBrowser, runNative, servePage, sourceDir,
  waitForExit,
} from '../../tests/web/support.mjs';

const quick = process.argv.includes('--quick');
const COUNT_SECONDS = quick ? 10 : 60;
const CPU_SECONDS = quick ? 5 : 20;
const BACKGROUND_FROM = quick ? 2 : 10;
const BACKGROUND_FOR = quick ? 5 : 30;
const VISITS = quick ? 2 : 5;
const TICKS_PER_SECOND = 100;  // sysconf(_SC_CLK_TCK) on Linux

const chromium = await requireBrowser();
const server = await servePage();
const browser = await launchBrowser(chromium);
const nativeProgram = process.env.ZELTAVIN_PROGRAM || join(sourceDir, 'build', 'release', 'zeltavin', 'zeltavin');
const rows = [];
const report = (what, value, note = '') => {
  rows.push([what, value, note]);
  console.log(`${what}: ${value}${note ? ` (${note})` : ''}`);
};
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// --- sizes ---------------------------------------------------------------------------
function sizes() {
  const kib = (n) => `${(n / 1024).toFixed(0)} KiB`;
  for (const program of ['zeltavin', 'morvisk']) {
    let raw = 0, gzip = 0;
    const parts = [];
    for (const ext of ['js', 'wasm', 'data']) {
      const bytes = readFileSync(join(pageDir, `${program}.${ext}`));
      const packed = gzipSync(bytes, { level: 9 }).length;
      raw += bytes.length;
      gzip += packed;
      parts.push(`${ext} ${kib(bytes.length)} / ${kib(packed)}`);
    }
    report(`${program}: JS + wasm + data, raw / gzip`, `${kib(raw)} / ${kib(gzip)}`, parts.join(', '));
  }
  let page = 0, pageGzip = 0;
  for (const name of readdirSync(pageDir).filter((n) => /\.(html|css)$|^panel\.js$/.test(n))) {
    const bytes = readFileSync(join(pageDir, name));
    page += bytes.length;
    pageGzip += gzipSync(bytes, { level: 9 }).length;
  }
  report('index.html + panel.js + panel.css, raw / gzip', `${kib(page)} / ${kib(pageGzip)}`);
}

// --- navigation to first frame ---------------------------------------------------------
// The first frame drawn at all (the empty page the scene loader shows), and the first one
// that shows the panel (a lamp's seed no longer black), in ms since navigation started.
const FIRST_PANEL_FRAME = () => {
  window.firstPanelFrameAt = null;
  const check = () => {
    const canvas = document.getElementById('screen');
    if (canvas) {
      const [r, g, b] = canvas.getContext('2d').getImageData(91, 257, 1, 1).data;
      if (r || g || b) {
        window.firstPanelFrameAt = performance.now();
        return;
      }
    }
    requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
};

async function firstFrames() {
  const url = server.url({ program: 'zeltavin' });
  const cold = [], warm = [], coldPanel = [], warmPanel = [];
  for (let visit = 0; visit < VISITS; ++visit) {
    const context = await browser.newContext();
    await context.addInitScript(FIRST_PANEL_FRAME);
    for (const [frames, panels] of [[cold, coldPanel], [warm, warmPanel]]) {
      const { page } = await openPanel(browser, url, { context });
      await page.waitForFunction(() => window.firstPanelFrameAt !== null && window.lampPanel.firstFrameAt !== null);
      frames.push(await page.evaluate(() => window.lampPanel.firstFrameAt));
      panels.push(await page.evaluate(() => window.firstPanelFrameAt));
      await page.keyboard.press('q');
      await waitForExit(page);
      await page.waitForFunction(() => window.lampPanel.saved);
      await page.close();
    }
    await context.close();
  }
  const ms = (v) => `${median(v).toFixed(0)} ms`;
  report('navigation to first frame, first visit', ms(cold), `panel shown at ${ms(coldPanel)}; median of ${VISITS}`);
  report('navigation to first frame, second visit', ms(warm), `panel shown at ${ms(warmPanel)}; mask file from IndexedDB`);
}

// --- CPU while counting ------------------------------------------------------------------
function processTree() {
  const all = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'latin1');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const cmdline = readFileSync(`/proc/${name}/cmdline`, 'latin1').split('\0');
      all.set(Number(name), { ppid: Number(fields[1]), cpu: Number(fields[11]) + Number(fields[12]), cmdline });
    } catch { /* gone meanwhile */ }
  }
  return all;
}

function descendants(root, all) {
  const found = [];
  const walk = (pid) => {
    for (const [child, info] of all) if (info.ppid === pid) { found.push(child); walk(child); }
  };
  walk(root);
  return found;
}

function cpuTicks(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'latin1');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]);
}

// Ends a process this script started and resolves once it has gone: SIGTERM, then SIGKILL
// when it has not ended within `graceMs`. What was started is ended in the reverse order,
// each after the one before has gone (a panel before its X server).
function endProcess(child, graceMs = 3000) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const killer = setTimeout(() => child.kill('SIGKILL'), graceMs);
    child.once('exit', () => { clearTimeout(killer); resolve(); });
    child.kill('SIGTERM');
  });
}

function startXvfb() {
  return new Promise((resolve, reject) => {
    const xvfb = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], { stdio: ['ignore', 'pipe', 'ignore'] });
    xvfb.on('error', reject);
    xvfb.stdout.once('data', (data) => resolve({ process: xvfb, display: `:${String(data).trim()}` }));
  });
}

async function nativeWindowCpu(seconds) {
  const folder = mkdtempSync(join(tmpdir(), 'lamp-panel-web-bench-'));
  const xvfb = await startXvfb();
  let child = null;
  try {
    for (const ext of ['mag', 'hsp']) copyFileSync(join(sourceDir, 'assets', `zeltavin.${ext}`), join(folder, `zeltavin.${ext}`));
    child = spawn(nativeProgram, ['-limit', '600'], {
      cwd: folder, stdio: 'ignore',
      env: { ...process.env, DISPLAY: xvfb.display, PC98_DISPLAY: 'window', PC98_CLOCK: 'real', PC98_POWER: 'ac', PC98_INPUT: 'wait:1000 key:i' },
    });
    await new Promise((r) => setTimeout(r, 2500));
    const before = { panel: cpuTicks(child.pid), server: cpuTicks(xvfb.process.pid) };
    await new Promise((r) => setTimeout(r, seconds * 1000));
    const after = { panel: cpuTicks(child.pid), server: cpuTicks(xvfb.process.pid) };
    return { panel: after.panel - before.panel, server: after.server - before.server };
  } finally {
    if (child) await endProcess(child);
    await endProcess(xvfb.process);
    rmSync(folder, { recursive: true, force: true });
  }
}

async function browserCpu(seconds) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 880 } });
  const { page } = await openPanel(browser, server.url({ program: 'zeltavin', args: '-limit 600' }), { context });
  await page.waitForFunction(() => window.lampPanel.text.includes('Loading'));
  await page.waitForTimeout(1000);
  await page.keyboard.press('i');
  await page.waitForTimeout(1500);
  const sample = () => {
    const all = processTree();
    // Chromium runs as a child of this process, beside Xvfb and the native panel.
    const byType = { renderer: 0, gpu: 0, browser: 0, other: 0 };
    for (const pid of descendants(process.pid, all)) {
      const info = all.get(pid);
      if (!/chrom/.test(info.cmdline[0])) continue;
      // Chromium rewrites its children's command lines into one string.
      const type = (/--type=([\w-]+)/.exec(info.cmdline.join(' ')) || [null, 'browser'])[1];
      byType[type === 'renderer' ? 'renderer' : type === 'gpu-process' ? 'gpu' : type === 'browser' ? 'browser' : 'other'] += info.cpu;
    }
    return byType;
  };
  const before = sample();
  await page.waitForTimeout(seconds * 1000);
  const after = sample();
  await context.close();
  return Object.fromEntries(Object.keys(after).map((k) => [k, after[k] - before[k]]));
}

async function cpu() {
  const [web, native] = await Promise.all([browserCpu(CPU_SECONDS), nativeWindowCpu(CPU_SECONDS)]);
  const share = (ticks) => `${((100 * ticks) / TICKS_PER_SECOND / CPU_SECONDS).toFixed(2)} %`;
  report('CPU while counting, browser renderer', share(web.renderer),
    `GPU process ${share(web.gpu)}, browser process ${share(web.browser)}, other ${share(web.other)}; headless chromium, 1280x880 viewport, ${CPU_SECONDS} s`);
  report('CPU while counting, native window (Xvfb)', share(native.panel),
    `X server ${share(native.server)}; 1920x1080 screen, window scale 2, ${CPU_SECONDS} s, same run`);
}

// --- drift -------------------------------------------------------------------------------
// Each frame of the screen canvas is read at its seeds as soon as it is drawn; the count
// it shows is compared with the wall-clock time since the 'i' key.
function frameReader({ seeds, litColours, backgroundFrom, backgroundFor }) {
  window.frames = [];
  window.keyAt = null;
  document.addEventListener('keydown', () => { if (window.keyAt === null) window.keyAt = performance.now(); }, true);
  const lit = new Set(litColours);
  const read = (context, [x, y]) => lit.has(Array.from(context.getImageData(x, y, 1, 1).data.subarray(0, 3)).join(','));
  const patterns = { 63: 0, 6: 1, 91: 2, 79: 3, 102: 4, 109: 5, 125: 6, 39: 7, 127: 8, 111: 9 };
  let wrapped = false;
  const wrap = (module) => {
    if (wrapped || !module || !module.lampPage) return;
    wrapped = true;
    const show = module.lampPage.show;
    module.lampPage.show = function (canvas, ...rest) {
      show.call(this, canvas, ...rest);
      if (canvas !== 0 || window.keyAt === null) return;
      const context = document.getElementById('screen').getContext('2d');
      let value = 0;
      for (let position = 1; position <= 5; ++position) {
        let pattern = 0;
        for (let segment = 0; segment < 7; ++segment) if (read(context, seeds[100 * position + segment + 1])) pattern |= 1 << segment;
        value = value * 10 + (patterns[pattern] ?? NaN);
      }
      const hundredths = Math.floor(value / 10000) * 6000 + (Math.floor(value / 100) % 100) * 100 + (value % 100);
      window.frames.push([performance.now(), hundredths, read(context, seeds[5])]);
    };
  };
  let module;
  Object.defineProperty(window, 'Module', { configurable: true, get: () => module, set: (m) => { module = m; wrap(m); } });

  if (backgroundFrom === null) return;
  // The simulated background tab (see the top of bench/web/browser_figures.mjs).
  const realTimeout = window.setTimeout.bind(window);
  const realFrame = window.requestAnimationFrame.bind(window);
  let hidden = false;
  const held = [];
  window.setTimeout = (callback, ms = 0, ...args) => {
    if (!hidden) return realTimeout(callback, ms, ...args);
    const due = Math.ceil((performance.now() + ms) / 1000) * 1000;
    return realTimeout(callback, due - performance.now(), ...args);
  };
  window.requestAnimationFrame = (callback) => {
    if (!hidden) return realFrame(callback);
    held.push(callback);
    return 0;
  };
  Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (hidden ? 'hidden' : 'visible') });
  const waitForKey = () => {
    if (window.keyAt === null) { realTimeout(waitForKey, 10); return; }
    realTimeout(() => {
      hidden = true;
      window.hiddenAt = performance.now();
      document.dispatchEvent(new Event('visibilitychange'));
      realTimeout(() => {
        hidden = false;
        window.visibleAt = performance.now();
        document.dispatchEvent(new Event('visibilitychange'));
        while (held.length) realFrame(held.shift());
      }, backgroundFor * 1000);
    }, backgroundFrom * 1000);
  };
  waitForKey();
}

async function countdown(background, palette) {
  const seeds = Object.fromEntries(lampSeeds('zeltavin'));
  const litColours = palette.filter((_, index) => index & 8).map((c) => c.join(','));
  const context = await browser.newContext();
  await context.addInitScript(frameReader, {
    seeds, litColours, backgroundFrom: background ? BACKGROUND_FROM : null, backgroundFor: BACKGROUND_FOR,
  });
  const { page } = await openPanel(browser, server.url({ program: 'zeltavin', args: `-limit ${COUNT_SECONDS}` }), { context });
  await page.waitForFunction(() => window.lampPanel.text.includes('Loading'));
  await page.waitForTimeout(1500);
  await page.keyboard.press('i');
  await page.waitForFunction(() => window.frames.some(([, , timeUp]) => timeUp), null, { timeout: (COUNT_SECONDS + 30) * 1000 });
  const result = await page.evaluate(() => ({ frames: window.frames, keyAt: window.keyAt, visibleAt: window.visibleAt }));
  await context.close();
  // Lag of the shown count behind wall-clock time since the key, per frame. The least lag
  // of a stretch takes out the frame and tick quantisation; how it grows is the drift.
  const total = COUNT_SECONDS * 100;
  const lag = result.frames.filter(([, h]) => Number.isFinite(h) && h < total)
    .map(([t, h]) => [t - result.keyAt, t - result.keyAt - (total - h) * 10]);
  const least = (from, to) => Math.min(...lag.filter(([t]) => t >= from && t < to).map(([, l]) => l));
  const early = least(0, 5000);
  const late = least((COUNT_SECONDS - 5) * 1000, COUNT_SECONDS * 1000);
  const upAt = result.frames.find(([, , timeUp]) => timeUp)[0] - result.keyAt;
  const out = { drift: late - early, end: upAt - COUNT_SECONDS * 1000, early };
  if (background) {
    const back = result.visibleAt - result.keyAt;
    out.afterBackground = least(back, back + 1000) - early;
    out.firstFrameBack = lag.find(([t]) => t >= back);
  }
  return out;
}

async function drift() {
  const native = runNative('zeltavin', { input: 'wait:100 snap:start.png key:q', snapshots: ['start.png'] });
  const palette = decodeIndexedPng(native.snapshots['start.png']).palette;
  const [front, back] = await Promise.all([countdown(false, palette), countdown(true, palette)]);
  const ms = (v) => `${v >= 0 ? '+' : ''}${v.toFixed(1)} ms`;
  // The count starts after the start flicker (two 10 ms pauses) and its first tick; the
  // least lag of the first seconds is that start, and the end is judged from it.
  report(`${COUNT_SECONDS} s countdown, foreground: drift`, ms(front.drift),
    `time-up shown ${ms(front.end - front.early)} after the count's ${COUNT_SECONDS} s (${ms(front.end)} after the key, start flicker and frame latency included)`);
  report(`${COUNT_SECONDS} s countdown, ${BACKGROUND_FOR} s in the background: drift`, ms(back.drift),
    `time-up shown ${ms(back.end - back.early)} after the count's ${COUNT_SECONDS} s (${ms(back.end)} after the key); within 1 s of coming back the count was ${ms(back.afterBackground)} off wall-clock time, the first frame back ${ms(back.firstFrameBack[1] - back.early)}`);
}

try {
  console.log(`browser figures${quick ? ' (quick)' : ''}: ${pageDir}, chromium headless, native ${nativeProgram}`);
  statSync(nativeProgram);
  sizes();
  await firstFrames();
  await cpu();
  await drift();
  console.log('\n| what | figure | notes |\n|---|---|---|');
  for (const [what, value, note] of rows) console.log(`| ${what} | ${value} | ${note} |`);
} finally {
  await browser.close();
  await server.close();
}
