// The page every page-side benchmark measures: the real program's interface
// over the test bridge in headless Chromium at 1600x1000. Nothing of it
// leaves the machine (a made-up logo address is aborted, not fetched), and its
// script errors are collected, since an error voids the figures.
export async function openBenchPage(browser, desktop, { timeout, consoleErrors = false }) {
  const context = await browser.newContext({ bypassCSP: true, viewport: { width: 1600, height: 1000 } });
  await context.route(/^https?:\/\/(?!127\.0\.0\.1[:/])/, (route) => route.abort());
  const page = await context.newPage();
  page.setDefaultTimeout(timeout);
  const pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(error.message));
  if (consoleErrors)
    page.on('console', (message) => {
      if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) pageErrors.push(message.text().slice(0, 3000));
    });
  await page.goto(desktop.url, { waitUntil: 'load' });
  await page.locator('#root .app .title-bar').waitFor();
  return { page, pageErrors };
}
