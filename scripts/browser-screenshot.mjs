#!/usr/bin/env node
// Takes the README's picture of the page: the timer panel in headless chromium, counting
// down from 90 s, with the keys under it. Needs the page (make web).
//   node scripts/browser-screenshot.mjs [docs/browser-zeltavin.png]
import { launchBrowser, openPanel, requireBrowser, servePage } from '../tests/web/support.mjs';

const target = process.argv[2] || 'docs/browser-zeltavin.png';
const chromium = await requireBrowser();
const server = await servePage();
const browser = await launchBrowser(chromium);
try {
  const context = await browser.newContext({ viewport: { width: 800, height: 580 } });
  const { page } = await openPanel(browser, server.url({ program: 'zeltavin', args: '-limit 90' }), { context });
  await page.waitForFunction(() => window.lampPanel.text.includes('Loading'));
  await page.waitForTimeout(1000);
  await page.keyboard.press('i');
  await page.waitForTimeout(3170);
  await page.screenshot({ path: target });
  console.log(`wrote ${target}`);
} finally {
  await browser.close();
  await server.close();
}
