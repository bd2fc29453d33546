// Settings > Proxy and Settings > Debug against the real desktop program: the
// user enters a SOCKS5 proxy (Debian's microsocks on 127.0.0.1, which wants a
// user name and password), applies it, the program restarts (a new
// TEST_BRIDGE line), and the connection test reaches a fake IP echo on
// 127.0.0.1 through the proxy; two saved profiles keep their passwords out of
// the page's storage and protected in the settings file. The Debug tab shows
// the log file and the browser storage report. Screenshots at 1600x1000 are
// kept for looking at.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { createServer, createConnection } from 'node:net';
import { createServer as createHttpServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchBrowser, settingsFile, startDesktop, stopAll, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;
const uiDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const shots = process.env.ZELMO_E2E_SHOTS ?? join(uiDir, 'test-results', 'proxy_debug_settings');
const PROXY_USER = 'zelmo-e2e';
const PROXY_PASSWORD = 'pw-first-9f3a';
const SECOND_PASSWORD = 'pw-second-77c1';

async function freePort() {
  const server = createServer();
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const { port } = server.address();
  await new Promise((r) => server.close(r));
  return port;
}

async function accepting(port, waitMs = 10_000) {
  const until = Date.now() + waitMs;
  for (;;) {
    const ok = await new Promise((r) => {
      const socket = createConnection({ host: '127.0.0.1', port }, () => {
        socket.end();
        r(true);
      });
      socket.once('error', () => r(false));
    });
    if (ok) return;
    if (Date.now() > until) throw new Error(`nothing listens on 127.0.0.1:${port}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** Debian's microsocks on 127.0.0.1, asking for a user name and password. */
async function startSocksProxy() {
  const port = await freePort();
  const child = spawn('microsocks', ['-i', '127.0.0.1', '-p', String(port), '-u', PROXY_USER, '-P', PROXY_PASSWORD], {
    stdio: 'ignore',
  });
  await accepting(port);
  return { port, stop: () => child.kill('SIGTERM') };
}

/** An IP echo: answers the address it was reached from, as the real service answers the public one. */
async function startIpEcho() {
  let requests = 0;
  const server = createHttpServer((request, response) => {
    requests += 1;
    response.setHeader('content-type', 'application/json');
    response.end(JSON.stringify({ ip: request.socket.remoteAddress.replace(/^::ffff:/, '') }));
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    requests: () => requests,
    stop: () => new Promise((r) => server.close(r)),
  };
}

/** Waits up to 5 s for a check of the settings file, which is written a moment after the click. */
async function eventually(check) {
  const until = Date.now() + 5_000;
  while (!(await check())) {
    if (Date.now() > until) assert.fail('the settings file did not change');
    await new Promise((r) => setTimeout(r, 100));
  }
}

describe('Settings > Proxy and Debug', () => {
  let desktop;
  let browser;
  let page;
  let proxy;
  let echo;
  let folder;
  const pageErrors = [];

  before(
    async () => {
      proxy = await startSocksProxy();
      echo = await startIpEcho();
      folder = await mkdtemp(join(tmpdir(), 'zelmo-proxy-'));
      const endpoints = join(folder, 'endpoints.json');
      await writeFile(endpoints, JSON.stringify({ ip_echo: echo.url }));
      desktop = await startDesktop({
        env: { ZELMO_TEST_ENDPOINTS: endpoints },
        // The echo is on this machine: only local network sources reach it.
        prepareHome: settingsFile({ allowLanSources: true }),
      });
      browser = await launchBrowser();
      const context = await browser.newContext({ viewport: { width: 1600, height: 1000 } });
      page = await context.newPage();
      page.on('pageerror', (error) => pageErrors.push(error.message));
      await page.goto(desktop.url, { waitUntil: 'load' });
      await waitForShell(page, pageErrors);
      await mkdir(shots, { recursive: true });
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() =>
    stopAll(
      () => browser?.close(),
      () => desktop?.stop(),
      () => proxy?.stop(),
      () => echo?.stop(),
      () => folder && rm(folder, { recursive: true, force: true }),
    ),
  );

  const shot = (name) => page.screenshot({ path: join(shots, `${name}.png`) });
  const storedFile = async () => JSON.parse(await readFile(join(desktop.dataFolder, '.settings.dat'), 'utf8'));
  const content = () => page.locator('.settings-content');
  const openTab = async (key) => {
    if (!(await page.locator('.settings-overlay .settings-panel').isVisible())) await page.locator('.title-bar-settings').click();
    await page.locator(`.settings-sidebar [data-key="${key}"]`).click();
    await page.locator(`.settings-content [data-tab="${key}"]`).waitFor({ timeout: 10_000 });
  };
  const pageStorageText = () =>
    page.evaluate(() => Object.keys(localStorage).map((key) => `${key}=${localStorage.getItem(key)}`).join('\n'));

  test('enter server and password, apply: the program restarts and the test shows the echo\'s address', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openTab('proxy');
    assert.match(await content().locator('.proxy-status').innerText(), /SOCKS5 Proxy is Disabled/);
    const runTest = content().getByRole('button', { name: 'Run Connection Test' });
    assert.equal(await runTest.isDisabled(), true);
    await shot('proxy-off');

    await content().getByRole('switch', { name: 'Enable Proxy Routing' }).click();
    await content().getByLabel('Proxy Server', { exact: true }).fill(`127.0.0.1:${proxy.port}`);
    await content().getByLabel('Username (Optional)', { exact: true }).fill(PROXY_USER);
    await content().getByLabel('Password (Optional)', { exact: true }).fill(PROXY_PASSWORD);
    await content().getByText(/You have unsaved changes/).waitFor();
    await shot('proxy-form');
    await content().getByRole('button', { name: 'Save & Apply Proxy' }).click();
    const question = page.getByRole('alertdialog', { name: 'Restart Required' });
    await question.waitFor();
    await shot('proxy-restart-question');
    await question.getByRole('button', { name: 'Yes, Save & Restart' }).click();

    const url = await desktop.bridgeUrlAfter(1);
    const stored = (await storedFile()).settings;
    assert.equal(stored.socks5ProxyEnabled, true);
    assert.equal(stored.socks5ProxyServer, `127.0.0.1:${proxy.port}`);
    assert.equal(stored.socks5ProxyUsername, PROXY_USER);
    assert.match(stored.socks5ProxyPassword, /^enc:v1:/);

    await page.goto(url, { waitUntil: 'load' });
    await waitForShell(page, pageErrors);
    await openTab('proxy');
    assert.match(await content().locator('.proxy-status').innerText(), new RegExp(`Server: 127\\.0\\.0\\.1:${proxy.port}`));
    assert.equal(await content().getByLabel('Password (Optional)', { exact: true }).inputValue(), PROXY_PASSWORD);
    await content().getByRole('button', { name: 'Run Connection Test' }).click();
    const result = content().locator('.proxy-result');
    await result.waitFor({ timeout: 20_000 });
    assert.match(await result.innerText(), /Connection Test Successful/);
    assert.equal(await result.locator('b').innerText(), '127.0.0.1');
    assert.equal(echo.requests(), 1);
    await shot('proxy-test-ok');
    assert.deepEqual(pageErrors, []);
  });

  test('two saved profiles keep both passwords out of page storage and protected in the settings file', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openTab('proxy');
    const saveAsNew = async (name) => {
      await content().getByRole('button', { name: /Save as New/ }).click();
      const dialog = page.getByRole('alertdialog', { name: 'Save Proxy Profile' });
      const field = dialog.getByLabel(/descriptive name/);
      await field.fill(name);
      await field.press('Enter');
      await dialog.waitFor({ state: 'detached' });
    };
    await saveAsNew('Home');
    await content().getByText('✓ Profile saved').waitFor();
    await content().getByLabel('Password (Optional)', { exact: true }).fill(SECOND_PASSWORD);
    await content().getByRole('button', { name: /Save as New/ }).click();
    const dialog = page.getByRole('alertdialog', { name: 'Save Proxy Profile' });
    assert.equal(await dialog.getByLabel(/descriptive name/).inputValue(), 'Home (Copy)');
    await shot('proxy-save-profile');
    await dialog.getByLabel(/descriptive name/).fill('Backup');
    await dialog.getByRole('button', { name: 'Save' }).click();
    await dialog.waitFor({ state: 'detached' });

    const select = content().getByLabel('Saved Proxies');
    const options = await select.locator('option').allInnerTexts();
    assert.deepEqual(options, ['Custom / Unsaved', `Home (127.0.0.1:${proxy.port})`, `Backup (127.0.0.1:${proxy.port})`]);
    await shot('proxy-profiles');

    await eventually(async () => (await storedFile()).settings.socks5ProxyProfiles?.length === 2);
    const profiles = (await storedFile()).settings.socks5ProxyProfiles;
    assert.deepEqual(
      profiles.map((profile) => profile.name),
      ['Home', 'Backup'],
    );
    for (const profile of profiles) assert.match(profile.password, /^enc:v1:/);
    const text = `${await pageStorageText()}\n${JSON.stringify(await storedFile())}`;
    assert.doesNotMatch(text, new RegExp(`${PROXY_PASSWORD}|${SECOND_PASSWORD}`));
    // The mirror holds the profiles, without their passwords.
    assert.match(await pageStorageText(), /Backup/);
    assert.deepEqual(pageErrors, []);
  });

  test('the Debug tab shows the log file and the browser storage report', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openTab('debug');
    const path = content().locator('.debug-path');
    await path.waitFor({ timeout: 10_000 });
    assert.match(await path.innerText(), /com\.vantrel\.player\/logs\/zelmo_\d{4}-\d{2}-\d{2}\.log$/);
    assert.equal(await content().getByRole('button', { name: 'Open Folder' }).isVisible(), true);
    await content().getByRole('button', { name: 'Report localStorage usage' }).click();
    const total = content().locator('.debug-storage-total');
    await total.waitFor();
    const keys = await page.evaluate(() => localStorage.length);
    assert.match(await total.innerText(), new RegExp(`^Total: [\\d.]+ (B|KB|MB) across ${keys} key\\(s\\)$`));
    await content().getByLabel('Log Retention').selectOption({ label: 'Keep indefinitely' });
    await total.scrollIntoViewIfNeeded();
    await shot('debug');
    await eventually(async () => (await storedFile()).settings.logRetentionDays === 0);
    assert.deepEqual(pageErrors, []);
  });
});
