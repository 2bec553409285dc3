// The first visit on a slow link and the warm visit after it, with the page served as
// `make serve-web` serves it (pre-compressed copies, scripts/serve-web), the link
// throttled through the DevTools protocol: 10 Mbit/s each way and 20 ms a request. In
// interleaved rounds, each in a fresh profile: the page with its service worker, the page
// with service workers blocked, and (given a folder of another build, LAMPPANEL_WEB_BEFORE)
// that build's page with its worker. The bytes are the bodies the server sent (compressed
// as sent), counted by the server, so the service worker's own fetches are in them.
import { serveWeb } from '../../tests/web/serve_web.mjs';
import { openPanel } from '../../tests/web/support.mjs';

export const LINK = { offline: false, latency: 20, downloadThroughput: 10e6 / 8, uploadThroughput: 10e6 / 8 };

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// When the first frame that shows the panel (a lamp's seed no longer black) was drawn,
// in ms since navigation started.
export const panelShownAt = (page) => page.evaluate(async () => {
  for (;;) {
    const screen = window.lampPanel && await window.lampPanel.readScreen();
    const at = (257 * 640 + 91) * 4;
    if (screen && (screen.pixels[at] || screen.pixels[at + 1] || screen.pixels[at + 2])) return screen.shownAt;
    await new Promise((resolve) => setTimeout(resolve, 2));
  }
});

async function throttledPage(context) {
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions', LINK);
  return page;
}

// Waits until the server has had no request for `quietMs`.
async function quiet(server, quietMs = 1000) {
  for (let count = -1; count !== server.requests.length;) {
    count = server.requests.length;
    await sleep(quietMs);
  }
}

const bodyBytes = (requests) => requests.reduce((sum, r) => sum + r.bytes, 0);

// One visit: { shownAt, beforeFrame: bytes, whole: bytes, requests }.
async function visit(context, server, url, { keeps }) {
  const page = await throttledPage(context);
  const start = server.requests.length;
  await page.goto(url);
  const shownAt = await panelShownAt(page);
  const beforeFrame = bodyBytes(server.requests.slice(start));
  if (keeps) await page.waitForFunction(() => window.lampPanel.keptOffline !== null, null, { timeout: 30000 });
  await quiet(server);
  const all = server.requests.slice(start);
  await page.close();
  return { shownAt, beforeFrame, whole: bodyBytes(all), requests: all.length };
}

// The warm visit of the same profile, then a reload without a network: { shownAt, offlineCounts }.
async function warmVisit(context, server, url) {
  const page = await throttledPage(context);
  await page.goto(url);
  const shownAt = await panelShownAt(page);
  await context.setOffline(true);
  await page.reload();
  let offlineRuns = true;
  try {
    await page.waitForFunction(() => document.body.dataset.state === 'running', null, { timeout: 10000 });
    await panelShownAt(page);
  } catch {
    offlineRuns = false;
  }
  await context.setOffline(false);
  await page.close();
  return { shownAt, offlineRuns };
}

export async function firstVisits(browser, report, { rounds = 3, pageFolder, beforeFolder = null } = {}) {
  const servers = { ours: await serveWeb({ folder: pageFolder }) };
  if (beforeFolder) servers.before = await serveWeb({ folder: beforeFolder });
  const kinds = {
    'with the worker': { server: servers.ours, options: {}, keeps: true },
    'worker blocked': { server: servers.ours, options: { serviceWorkers: 'block' }, keeps: false },
  };
  if (beforeFolder) kinds['the build before, with its worker'] = { server: servers.before, options: {}, keeps: false, warm: true };
  kinds['with the worker'].warm = true;
  const results = Object.fromEntries(Object.keys(kinds).map((name) => [name, { first: [], warm: [], offline: [] }]));
  try {
    for (let round = 0; round < rounds; ++round) {
      for (const [name, kind] of Object.entries(kinds)) {
        const context = await browser.newContext(kind.options);
        try {
          const url = kind.server.url({ program: 'zeltavin' });
          results[name].first.push(await visit(context, kind.server, url, kind));
          if (kind.warm) {
            // The worker of the build before keeps its files at install: let it finish.
            if (!kind.keeps) await quiet(kind.server);
            const warm = await warmVisit(context, kind.server, url);
            results[name].warm.push(warm.shownAt);
            results[name].offline.push(warm.offlineRuns);
          }
        } finally {
          await context.close();
        }
      }
    }
  } finally {
    for (const server of Object.values(servers)) await server.close();
  }
  const kib = (n) => `${(n / 1024).toFixed(0)} KiB`;
  const ms = (v) => `${v.toFixed(0)} ms`;
  const spread = (values) => (rounds > 1 ? `${ms(Math.min(...values))}-${ms(Math.max(...values))} over ${rounds} rounds` : '');
  const link = '10 Mbit/s, 20 ms a request';
  for (const [name, r] of Object.entries(results)) {
    const shown = r.first.map((v) => v.shownAt);
    const first = r.first[r.first.findIndex((v) => v.shownAt === median(shown))];
    report(`first visit, ${name}: panel shown`, ms(median(shown)),
      `${spread(shown)}; ${kib(first.beforeFrame)} before it, ${kib(first.whole)} in ${first.requests} requests the whole visit, as sent; ${link}`);
    if (r.warm.length) {
      report(`warm visit, ${name}: panel shown`, ms(median(r.warm)),
        `${spread(r.warm)} (${r.warm.map(ms).join(', ')}); reload offline ${r.offline.every(Boolean) ? 'runs' : `FAILED in ${r.offline.filter((ok) => !ok).length} of ${r.offline.length}`}`);
    }
  }
  const shown = (name) => median(results[name].first.map((v) => v.shownAt));
  // Each round's own ratio too: the two run one after the other, so a busy stretch of the
  // machine slows both of a round.
  const paired = results['with the worker'].first.map((v, i) => v.shownAt / results['worker blocked'].first[i].shownAt);
  report('first visit, panel shown with the worker against it blocked', `${(shown('with the worker') / shown('worker blocked')).toFixed(2)}x`,
    `goal: at most 1.05x; the rounds' own ratios ${paired.map((r) => r.toFixed(2)).join(', ')}, median ${median(paired).toFixed(2)}x`);
  const ours = results['with the worker'].first;
  report('first visit, bytes before the panel is shown', kib(median(ours.map((v) => v.beforeFrame))), 'goal: at most 500 KiB, as sent');
  report('first visit, bytes of the whole visit', kib(median(ours.map((v) => v.whole))), 'goal: at most 700 KiB, as sent, the studio not opened');
  if (beforeFolder) {
    const warm = (name) => median(results[name].warm);
    report('warm visit against the build before', `${(warm('with the worker') / warm('the build before, with its worker')).toFixed(2)}x`, 'goal: at most 1.1x');
  }
}
