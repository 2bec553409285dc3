// Figures of the browser build, measured in one run on this machine:
//   - the size of the page's files, raw and as sent (the brotli and gzip copies beside them);
//   - the panel studio's download and its time from a click to the outlined region
//     (studio_figures.mjs);
//   - the time from navigation to the first frame, on a first and on a second visit;
//   - the first visit on a throttled link, with the service worker and with it blocked,
//     and the warm visit after it (first_visit.mjs);
//   - the CPU all of chromium's processes (browser, GPU, renderer, the program's Worker
//     in the renderer) use while the timer counts and while it is idle, against an empty
//     page that only asks for animation frames and a blank page, and the native window
//     with its X server, in interleaved rounds: one thing measured at a time;
//   - the drift of a 60 s countdown on the real clock.
//
//   node bench/web/browser_figures.mjs [--quick] [--first-visit [--rounds=N] | --cpu]     (make bench-web)
//
// --first-visit measures the first and warm visits alone (--rounds=N: in N rounds); --cpu
// the CPU alone. LAMPPANEL_WEB_BEFORE=FOLDER (another build's page) adds that page to the
// warm visits and to the CPU's rounds.
//
// The background tab of earlier runs is gone from the figures: the program's timers run in
// its Worker, which a simulation inside the page cannot slow, and headless chromium never
// puts a page in the background itself.
import { spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import {
  decodeIndexedPng, lampSeeds, launchBrowser, openPanel, pageDir, readTimerPanel, requireBrowser, runNative, servePage,
  sourceDir, waitForExit,
} from '../../tests/web/support.mjs';
import { firstVisits, panelShownAt } from './first_visit.mjs';
import { clickToOutline, crowdedHoles, crowdedSeeds, studioSizes } from './studio_figures.mjs';

const quick = process.argv.includes('--quick');
const COUNT_SECONDS = quick ? 10 : 60;
const CPU_SECONDS = quick ? 4 : 15;
const CPU_ROUNDS = quick ? 1 : 3;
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
const palette = decodeIndexedPng(runNative('zeltavin', { input: 'wait:100 snap:start.png key:q', snapshots: ['start.png'] }).snapshots['start.png']).palette;

// --- sizes ---------------------------------------------------------------------------
// Each file raw and as the server sends it: the brotli copy beside it (what serve-web
// sends a browser), and the gzip copy; a file without a copy is sent as it is.
function sentSizes(name) {
  const raw = statSync(join(pageDir, name)).size;
  const copy = (suffix) => (existsSync(join(pageDir, name + suffix)) ? statSync(join(pageDir, name + suffix)).size : raw);
  return { raw, br: copy('.br'), gzip: copy('.gz') };
}

function sizes() {
  const kib = (n) => `${(n / 1024).toFixed(0)} KiB`;
  const show = (t) => `${kib(t.raw)} / ${kib(t.br)} / ${kib(t.gzip)}`;
  const add = (a, b) => ({ raw: a.raw + b.raw, br: a.br + b.br, gzip: a.gzip + b.gzip });
  const none = { raw: 0, br: 0, gzip: 0 };
  for (const program of ['zeltavin', 'morvisk']) {
    let total = none;
    const parts = [];
    for (const ext of ['js', 'wasm', 'data']) {
      const one = sentSizes(`${program}.${ext}`);
      total = add(total, one);
      parts.push(`${ext} ${show(one)}`);
    }
    report(`${program}: JS + wasm + data, raw / brotli / gzip`, show(total), parts.join(', '));
  }
  // The panel page's own files: what index.html links and loads, the manifest's icons,
  // the program's Worker and the service worker.
  const html = readFileSync(join(pageDir, 'index.html'), 'utf8');
  const linked = [...html.matchAll(/(?:src|href)="([^"]+)"/g)].map((m) => m[1]).filter((name) => !name.endsWith('.html') && existsSync(join(pageDir, name)));
  const icons = JSON.parse(readFileSync(join(pageDir, 'manifest.webmanifest'), 'utf8')).icons.map((icon) => icon.src);
  let page = none;
  for (const name of new Set(['index.html', ...linked, ...icons, 'program_worker.js', 'service_worker.js'])) page = add(page, sentSizes(name));
  report('the panel page\'s own files (HTML, scripts, CSS, manifest, icons, service worker), raw / brotli / gzip', show(page));
  report('the text screen\'s seldom needed glyphs (more_glyphs.hex, fetched on the first miss), raw / brotli / gzip', show(sentSizes('more_glyphs.hex')));
}

// --- navigation to first frame ---------------------------------------------------------
// The first frame drawn at all (the empty page the scene loader shows), and the first one
// that shows the panel (panelShownAt), in ms since navigation started, on an unthrottled
// link; the throttled first visit is first_visit.mjs's.

async function firstFrames() {
  const url = server.url({ program: 'zeltavin' });
  const cold = [], warm = [], coldPanel = [], warmPanel = [];
  for (let visit = 0; visit < VISITS; ++visit) {
    const context = await browser.newContext();
    for (const [frames, panels] of [[cold, coldPanel], [warm, warmPanel]]) {
      const { page } = await openPanel(browser, url, { context });
      panels.push(await panelShownAt(page));
      frames.push(await page.evaluate(() => window.lampPanel.firstFrameAt));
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

// --- CPU while counting and while idle ---------------------------------------------------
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

// All of chromium's CPU ticks so far (it runs as a child of this process), by process type.
function chromiumTicks() {
  const all = processTree();
  const byType = { browser: 0, gpu: 0, renderer: 0, other: 0 };
  for (const pid of descendants(process.pid, all)) {
    const info = all.get(pid);
    if (!/chrom/.test(info.cmdline[0])) continue;
    // Chromium rewrites its children's command lines into one string.
    const type = (/--type=([\w-]+)/.exec(info.cmdline.join(' ')) || [null, 'browser'])[1];
    byType[type === 'renderer' ? 'renderer' : type === 'gpu-process' ? 'gpu' : type === 'browser' ? 'browser' : 'other'] += info.cpu;
  }
  return byType;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Chromium's CPU over `seconds` with one page open, set up by `prepare(page)`.
async function chromiumCpu(prepare, seconds) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 880 } });
  try {
    const page = await context.newPage();
    await prepare(page);
    const before = chromiumTicks();
    await sleep(seconds * 1000);
    const after = chromiumTicks();
    return Object.fromEntries(Object.keys(after).map((k) => [k, after[k] - before[k]]));
  } finally {
    await context.close();
  }
}

async function timerPage(page, counting, from = server) {
  await page.goto(from.url({ program: 'zeltavin', args: '-limit 600' }));
  await page.waitForFunction(() => document.body.dataset.state === 'running');
  await panelShownAt(page);
  await sleep(1000);
  if (counting) await page.keyboard.press('i');
  // The start flicker, the first frames and the first save are over.
  await sleep(1500);
}

const PEERS = {
  'page, counting': (page) => timerPage(page, true),
  'empty page asking for every animation frame': async (page) => {
    await page.setContent('<script>const frame = () => requestAnimationFrame(frame); frame();</script>');
    await sleep(1000);
  },
  'page, idle (external mode)': (page) => timerPage(page, false),
  'blank page': async (page) => {
    await page.goto('about:blank');
    await sleep(1000);
  },
};
// Another build's page (LAMPPANEL_WEB_BEFORE), counting in the same rounds: a change of
// the ratio against the empty page between runs is then told apart from the machine's.
const beforeFolder = process.env.LAMPPANEL_WEB_BEFORE || null;
const beforeServer = beforeFolder ? await servePage({ folder: beforeFolder }) : null;
if (beforeServer) PEERS['page of the build before, counting'] = (page) => timerPage(page, true, beforeServer);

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
    await sleep(2500);
    const before = { panel: cpuTicks(child.pid), server: cpuTicks(xvfb.process.pid) };
    await sleep(seconds * 1000);
    const after = { panel: cpuTicks(child.pid), server: cpuTicks(xvfb.process.pid) };
    return { total: after.panel - before.panel + after.server - before.server, panel: after.panel - before.panel, server: after.server - before.server };
  } finally {
    if (child) await endProcess(child);
    await endProcess(xvfb.process);
    rmSync(folder, { recursive: true, force: true });
  }
}

async function cpu() {
  const share = (ticks) => (100 * ticks) / TICKS_PER_SECOND / CPU_SECONDS;
  const pct = (v) => `${v.toFixed(2)} %`;
  const results = Object.fromEntries([...Object.keys(PEERS), 'native window'].map((name) => [name, []]));
  for (let round = 0; round < CPU_ROUNDS; ++round) {
    for (const [name, prepare] of Object.entries(PEERS)) {
      const ticks = await chromiumCpu(prepare, CPU_SECONDS);
      results[name].push({ total: share(ticks.browser + ticks.gpu + ticks.renderer + ticks.other), ...Object.fromEntries(Object.entries(ticks).map(([k, v]) => [k, share(v)])) });
    }
    const native = await nativeWindowCpu(CPU_SECONDS);
    results['native window'].push({ total: share(native.total), panel: share(native.panel), server: share(native.server) });
  }
  const summary = (name) => {
    const totals = results[name].map((r) => r.total);
    const mid = results[name].find((r) => r.total === median(totals));
    return { total: median(totals), low: Math.min(...totals), high: Math.max(...totals), mid };
  };
  const range = (s) => (CPU_ROUNDS > 1 ? `${pct(s.low)}-${pct(s.high)} over ${CPU_ROUNDS} rounds; ` : '');
  for (const name of Object.keys(PEERS)) {
    const s = summary(name);
    report(`CPU, ${name}, all chromium processes`, pct(s.total),
      `${range(s)}median round: renderer ${pct(s.mid.renderer)}, GPU ${pct(s.mid.gpu)}, browser ${pct(s.mid.browser)}, other ${pct(s.mid.other)}; 1280x880, ${CPU_SECONDS} s each, interleaved`);
  }
  const native = summary('native window');
  report('CPU, native window counting, with its X server', pct(native.total),
    `${range(native)}median round: panel ${pct(native.mid.panel)}, Xvfb ${pct(native.mid.server)}; 1920x1080 screen, window scale 2`);
  const counting = summary('page, counting').total, frames = summary('empty page asking for every animation frame').total;
  report('counting against the empty animation-frame page', `${(counting / frames).toFixed(2)}x`, 'goal: at most 2.0x');
  if (beforeServer) {
    const earlier = summary('page of the build before, counting').total;
    report('counting, the build before against the empty animation-frame page', `${(earlier / frames).toFixed(2)}x`, `this build against it ${(counting / earlier).toFixed(2)}x`);
  }
  report('idle page', pct(summary('page, idle (external mode)').total), `goal: at most 1 %; blank page ${pct(summary('blank page').total)}`);
}

// --- drift -------------------------------------------------------------------------------
// The canvas is read back from the program's Worker at every animation frame of the page;
// each new frame's count (read at the lamps' seeds) is compared with the wall-clock time
// since the 'i' key. Only the seeds' colours travel back to the bench.
async function countdown() {
  const seeds = lampSeeds('zeltavin');
  const seedList = [...seeds.entries()];
  const timeUpColours = palette.filter((_, index) => index & 8).map((c) => c.join(','));
  const context = await browser.newContext();
  try {
    const { page } = await openPanel(browser, server.url({ program: 'zeltavin', args: `-limit ${COUNT_SECONDS}` }), { context });
    await page.waitForFunction(() => document.body.dataset.state === 'running');
    await panelShownAt(page);
    await sleep(1500);
    const { keyAt, frames } = await page.evaluate(async ({ seedList, timeUpColours, limit }) => {
      const lit = new Set(timeUpColours);
      const timeUp = seedList.find(([n]) => n === 5)[1];
      const at = ([x, y], pixels) => Array.from(pixels.subarray((y * 640 + x) * 4, (y * 640 + x) * 4 + 3));
      const keyAt = performance.now();
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'i', bubbles: true }));
      const frames = [];
      let last = null;
      for (const until = keyAt + (limit + 30) * 1000; performance.now() < until;) {
        const screen = await window.lampPanel.readScreen();
        if (screen && screen.shownAt !== last) {
          last = screen.shownAt;
          frames.push([screen.shownAt, seedList.map(([, xy]) => at(xy, screen.pixels))]);
          if (lit.has(at(timeUp, screen.pixels).join(','))) break;
        }
        await new Promise((resolve) => requestAnimationFrame(resolve));
      }
      return { keyAt, frames };
    }, { seedList, timeUpColours, limit: COUNT_SECONDS });
    // Each frame's seeds, put back in place in one picture, read as the panel.
    const picture = new Uint8Array(640 * 400 * 4);
    const shown = frames.map(([t, colours]) => {
      colours.forEach((colour, i) => {
        const [x, y] = seedList[i][1];
        picture.set(colour, (y * 640 + x) * 4);
      });
      const panel = readTimerPanel(picture, palette);
      const [m, ss, hh] = [panel.time[0], panel.time.slice(2, 4), panel.time.slice(5)];
      return [t, Number(m) * 6000 + Number(ss) * 100 + Number(hh), panel.timeUp];
    });
    const total = COUNT_SECONDS * 100;
    const lag = shown.filter(([, h]) => Number.isFinite(h) && h < total).map(([t, h]) => [t - keyAt, t - keyAt - (total - h) * 10]);
    const least = (from, to) => Math.min(...lag.filter(([t]) => t >= from && t < to).map(([, l]) => l));
    const early = least(0, 5000);
    const late = least((COUNT_SECONDS - 5) * 1000, COUNT_SECONDS * 1000);
    const up = shown.find(([, , timeUp]) => timeUp);
    if (!up) throw new Error('the countdown never showed time-up');
    return { drift: late - early, end: up[0] - keyAt - COUNT_SECONDS * 1000, early, frames: shown.length };
  } finally {
    await context.close();
  }
}

async function drift() {
  const front = await countdown();
  const ms = (v) => `${v >= 0 ? '+' : ''}${v.toFixed(1)} ms`;
  // The count starts after the start flicker (two 10 ms pauses) and its first tick; the
  // least lag of the first seconds is that start, and the end is judged from it.
  report(`${COUNT_SECONDS} s countdown: drift`, ms(front.drift),
    `time-up shown ${ms(front.end - front.early)} after the count's ${COUNT_SECONDS} s (${ms(front.end)} after the key, start flicker and read-back latency included); ${front.frames} frames read`);
}

try {
  console.log(`browser figures${quick ? ' (quick)' : ''}: ${pageDir}, chromium headless, native ${nativeProgram}`);
  statSync(nativeProgram);
  const rounds = Number((process.argv.find((a) => a.startsWith('--rounds=')) || '').slice(9)) || (quick ? 1 : 3);
  const visits = () => firstVisits(browser, report, { rounds, pageFolder: pageDir, beforeFolder });
  if (process.argv.includes('--first-visit')) {
    await visits();
  } else if (process.argv.includes('--cpu')) {
    await cpu();
  } else {
    sizes();
    studioSizes(report);
    await clickToOutline(browser, server, report, { rounds: quick ? 5 : 25 });
    await crowdedSeeds(browser, server, report, { rounds: quick ? 3 : 9 });
    await crowdedHoles(browser, server, report, { rounds: quick ? 3 : 9 });
    await firstFrames();
    await visits();
    await cpu();
    await drift();
  }
  console.log('\n| what | figure | notes |\n|---|---|---|');
  for (const [what, value, note] of rows) console.log(`| ${what} | ${value} | ${note} |`);
} finally {
  await browser.close();
  await server.close();
  await beforeServer?.close();
}
