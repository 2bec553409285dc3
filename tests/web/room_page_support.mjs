// What the room's tests do with its pages: open one in a fresh context of its own, and read
// what a view shows.

// Opens `url` in a new 800x600 context (with `init` run before the page's own scripts);
// the page's uncaught errors are collected in `errors`.
export async function openRoomPage(browser, url, { init = null } = {}) {
  const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
  if (init) await context.addInitScript(init);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(url);
  return { page, context, errors };
}

// What the view shows, as the SHA-256 of its pixels and the time of its last frame.
export const readRoomScreen = (page) => page.evaluate(async () => {
  const { pixels, shownAt } = await window.lampPanel.readScreen();
  const digest = await crypto.subtle.digest('SHA-256', pixels);
  return { digest: Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join(''), shownAt };
});
