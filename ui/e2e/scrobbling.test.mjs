// Settings > Trakt and Settings > Simkl in the real desktop over its test
// bridge, against fake Trakt and Simkl services on 127.0.0.1 (named `trakt`
// and `simkl` in ZELMO_TEST_ENDPOINTS, reached because local network sources
// are allowed): the Trakt tab shows the device code, its polls are answered
// "not yet" twice and then with tokens, and the tab shows the connected
// account; the catalogue dialog turns two catalogues on; disconnecting
// leaves no Trakt token in the settings file; Simkl's PIN connects the same
// way. Screenshots at 1600x1000 are kept for looking at.
import assert from 'node:assert/strict';
import { mkdir, readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchBrowser, openPage, settingsFile, startDesktop, stopAll, testEndpointsFile, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'scrobbling');
const ACCESS = 'trakt-access-e2e';
const REFRESH = 'trakt-refresh-e2e';
const SIMKL_TOKEN = 'simkl-token-e2e';

/** Both services on one port, Trakt under /trakt and Simkl under /simkl; each path answers from its queue. */
async function startFakeServices() {
  const queues = new Map([
    ['POST /trakt/oauth/device/code', [{ body: { device_code: 'dev-e2e', user_code: 'E2E7TRAK', verification_url: 'https://trakt.tv/activate', expires_in: 600, interval: 1 } }]],
    ['POST /trakt/oauth/device/token', [{ status: 400 }, { status: 400 }, { body: { access_token: ACCESS, refresh_token: REFRESH, expires_in: 7_776_000 } }]],
    ['GET /simkl/oauth/pin', [{ body: { user_code: 'PIN4E2E', verification_url: 'https://simkl.com/pin', expires_in: 900, interval: 1 } }]],
    ['GET /simkl/oauth/pin/PIN4E2E', [{ body: { result: 'KO' } }, { body: { result: 'OK', access_token: SIMKL_TOKEN } }]],
  ]);
  const fake = { seen: [] };
  const server = createServer((request, response) => {
    const path = new URL(request.url, 'http://127.0.0.1').pathname;
    const route = `${request.method} ${path}`;
    fake.seen.push({ route, headers: request.headers });
    const queue = queues.get(route);
    const answer = queue === undefined ? { status: 404 } : queue.length > 1 ? queue.shift() : queue[0];
    request.resume();
    response.writeHead(answer.status ?? 200, { 'Content-Type': 'application/json' });
    response.end(JSON.stringify(answer.body ?? {}));
  });
  await new Promise((ready) => server.listen(0, '127.0.0.1', ready));
  fake.url = `http://127.0.0.1:${server.address().port}`;
  fake.count = (route) => fake.seen.filter((entry) => entry.route === route).length;
  fake.stop = () => {
    server.closeAllConnections();
    return new Promise((done) => server.close(done));
  };
  return fake;
}

describe('the scrobbling accounts: Trakt by device code, Simkl by PIN', () => {
  let desktop;
  let browser;
  let page;
  let fake;
  let endpoints;
  let pageErrors = [];

  before(
    async () => {
      fake = await startFakeServices();
      endpoints = await testEndpointsFile({ trakt: `${fake.url}/trakt`, simkl: `${fake.url}/simkl` });
      desktop = await startDesktop({
        prepareHome: settingsFile({ allowLanSources: true, navHiddenTabs: [] }),
        env: { ZELMO_TEST_ENDPOINTS: endpoints.file },
      });
      browser = await launchBrowser();
      ({ page, pageErrors } = await openPage(browser, desktop));
      await page.setViewportSize({ width: 1600, height: 1000 });
      await waitForShell(page, pageErrors);
      await mkdir(shots, { recursive: true });
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() =>
    stopAll(
      () => browser?.close(),
      () => desktop?.stop(),
      () => fake?.stop(),
      () => endpoints?.remove(),
    ),
  );

  const shot = (name) => page.screenshot({ path: join(shots, `${name}.png`) });
  const content = () => page.locator('.settings-content');
  const settingsText = () => readFile(join(desktop.dataFolder, '.settings.dat'), 'utf8');
  const stored = async () => JSON.parse(await settingsText()).settings;
  async function eventually(check, what) {
    const until = Date.now() + 15_000;
    while (!(await check())) {
      if (Date.now() > until) assert.fail(what);
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  const openTab = async (key) => {
    if (!(await page.locator('.settings-overlay .settings-panel').isVisible())) await page.locator('.title-bar-settings').click();
    await page.locator(`.settings-sidebar [data-key="${key}"]`).click();
    await page.locator(`.settings-content [data-tab="${key}"]`).waitFor({ timeout: 10_000 });
  };

  test('Settings > Trakt shows the code, and once approved the connected account', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openTab('scrobbling');
    await content().getByRole('status').filter({ hasText: 'Not Connected' }).waitFor();
    await shot('trakt-not-connected');
    const connect = content().getByRole('button', { name: 'Connect Trakt Account' });
    await connect.focus();
    await page.keyboard.press('Enter');
    await content().getByRole('button', { name: 'E2E7TRAK' }).waitFor({ timeout: 10_000 });
    await content().getByText(/Waiting for verification\.\.\. \(\d+m \d+s\)/).waitFor();
    await content().getByRole('link', { name: 'https://trakt.tv/activate' }).waitFor();
    await shot('trakt-code');
    await content().getByText('✓ Successfully authenticated!').waitFor({ timeout: 20_000 });
    await content().getByRole('switch', { name: 'Enable Live Scrobbling' }).waitFor({ timeout: 10_000 });
    await content().getByRole('status').filter({ hasText: 'Connected' }).waitFor();
    assert.equal(fake.count('POST /trakt/oauth/device/token'), 3);
    assert.equal(await content().getByRole('switch', { name: 'Enable Live Scrobbling' }).isChecked(), true);
    await shot('trakt-connected');
    // The tokens are kept protected in the settings file, never in the page's storage.
    await eventually(async () => /^enc:v1:/.test((await stored()).traktAccessToken ?? ''), 'the access token was not stored protected');
    assert.match((await stored()).traktRefreshToken, /^enc:v1:/);
    assert.equal((await settingsText()).includes(ACCESS), false);
    const pageStorage = await page.evaluate(() => JSON.stringify({ ...localStorage }));
    assert.equal(pageStorage.includes(ACCESS) || pageStorage.includes(REFRESH), false);
    // The account is still linked after the page starts again.
    await page.reload({ waitUntil: 'load' });
    await waitForShell(page, pageErrors);
    await openTab('scrobbling');
    await content().getByRole('button', { name: 'Disconnect Trakt Account' }).waitFor({ timeout: 10_000 });
  });

  test('the catalogue dialog turns two catalogues on, kept in the settings', { timeout: STEP_TIMEOUT_MS }, async () => {
    await content().getByRole('button', { name: 'Configure Trakt Strem Catalogs' }).click();
    const dialog = page.getByRole('dialog', { name: 'Trakt Strem Catalogs' });
    await dialog.waitFor();
    await dialog.getByRole('switch', { name: 'Watchlist' }).click();
    await dialog.getByRole('switch', { name: 'Trending Movies' }).click();
    await dialog.getByRole('button', { name: /^Move Trending Movies/ }).waitFor();
    await dialog.locator('.trakt-catalogs-body').evaluate((body) => body.scrollTo(0, 0));
    await shot('trakt-catalogs');
    await dialog.getByRole('button', { name: 'Load My Lists' }).scrollIntoViewIfNeeded();
    await shot('trakt-catalogs-end');
    await eventually(async () => {
      const settings = await stored();
      return settings.traktCatalogsEnabled?.watchlist === true && settings.traktCatalogsEnabled?.['trending-movies'] === true;
    }, 'the two catalogues were not stored');
    assert.deepEqual((await stored()).traktCatalogOrder, ['watchlist', 'trending-movies']);
    await dialog.getByRole('button', { name: 'Done' }).click();
    await dialog.waitFor({ state: 'detached' });
  });

  test('disconnecting asks first and leaves no Trakt token in the settings file', { timeout: STEP_TIMEOUT_MS }, async () => {
    await content().getByRole('button', { name: 'Disconnect Trakt Account' }).click();
    const question = page.getByRole('alertdialog');
    await question.getByText('Are you sure you want to disconnect your Trakt account?').waitFor();
    await question.getByRole('button', { name: 'Confirm' }).click();
    await content().getByRole('button', { name: 'Connect Trakt Account' }).waitFor();
    await content().getByRole('status').filter({ hasText: 'Not Connected' }).waitFor();
    await eventually(async () => {
      const settings = await stored();
      return !settings.traktAccessToken && !settings.traktRefreshToken && settings.traktEnabled === false;
    }, 'a Trakt token was left in the settings file');
    const settings = await stored();
    assert.deepEqual(settings.traktCatalogsEnabled ?? {}, {});
    assert.equal(settings.traktScrobbleEnabled, false);
  });

  test('Settings > Simkl connects by PIN the same way', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openTab('simkl');
    await content().getByRole('button', { name: 'Connect Simkl Account' }).click();
    await content().getByRole('button', { name: 'PIN4E2E' }).waitFor({ timeout: 10_000 });
    await content().getByText(/Code expires in \d+:\d\d/).waitFor();
    await content().getByRole('link', { name: 'Open simkl.com/pin' }).waitFor();
    await shot('simkl-code');
    await content().getByRole('switch', { name: 'Enable Live Scrobbling' }).waitFor({ timeout: 20_000 });
    await content().getByRole('status').filter({ hasText: 'Connected' }).waitFor();
    await shot('simkl-connected');
    const ask = fake.seen.find((entry) => entry.route === 'GET /simkl/oauth/pin');
    assert.equal(ask.headers['user-agent'], 'zelmo/1.0');
    await eventually(async () => /^enc:v1:/.test((await stored()).simklAccessToken ?? ''), 'the Simkl token was not stored protected');
    assert.equal((await stored()).simklScrobbleEnabled, true);
    assert.deepEqual(pageErrors, []);
  });
});
