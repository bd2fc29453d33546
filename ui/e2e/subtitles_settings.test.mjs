// Settings > Subtitles & Audio in the real desktop over its test bridge, with
// an unlocked test keyring and fake SubSource and OpenSubtitles services on
// 127.0.0.1 (`subsource` and `opensubtitles` of ZELMO_TEST_ENDPOINTS, reached
// because local network sources are allowed): a SubSource key checked by the
// fake is saved; signing in as "a" with the password "b" keeps the login in
// the keyring, read back as typed; neither the key nor the session token
// stands unprotected in the settings file; and "Night Mode" picked in the
// audio sub-tab while a stream plays reaches the player's audio filter.
// Screenshots at 1600x1000 are kept for looking at.
import assert from 'node:assert/strict';
import { mkdir, readFile } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { startFakeProvider } from './fake_provider.mjs';
import { startFakeSubtitles } from './fake_subtitles.mjs';
import { inKeyringSession, launchBrowser, openPage, settingsFile, startDesktop, stopAll, testEndpointsFile, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'subtitles_settings');
const NIGHT_FILTER = 'acompressor';

// 16x16 pixels at 25 frames a second, every byte printable (see playback.test.mjs).
function textVideo(seconds) {
  const frame = `FRAME\n${'P'.repeat(16 * 16 * 1.5)}`;
  return `YUV4MPEG2 W16 H16 F25:1 Ip A1:1 C420jpeg\n${frame.repeat(25 * seconds)}`;
}

describe('Settings > Subtitles & Audio', () => {
  let desktop;
  let browser;
  let page;
  let fake;
  let provider;
  let endpoints;
  let pageErrors = [];

  before(
    async () => {
      fake = await startFakeSubtitles();
      provider = await startFakeProvider({});
      await provider.setScript({ paths: { '/movie/clip.ts': { headers: { 'Content-Type': 'video/x-yuv4mpegpipe' }, body: textVideo(60) } } });
      endpoints = await testEndpointsFile(fake.endpoints);
      desktop = await startDesktop({
        prepareHome: settingsFile({ allowLanSources: true }),
        env: { ZELMO_TEST_ENDPOINTS: endpoints.file, DBUS_SESSION_BUS_ADDRESS: '' },
        wrap: inKeyringSession,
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
      () => provider?.stop(),
      () => endpoints?.remove(),
    ),
  );

  const shot = (name) => page.screenshot({ path: join(shots, `${name}.png`) });
  const content = () => page.locator('.settings-content');
  const settingsText = () => readFile(join(desktop.dataFolder, '.settings.dat'), 'utf8');
  const subtitleSettings = async () => JSON.parse(await settingsText()).settings.subtitleSettings ?? {};
  const property = (name) => page.evaluate((n) => window.__SHELL_INTERNALS__.invoke('mpv_get_property', { name: n }), name);
  async function eventually(check, what) {
    const until = Date.now() + 20_000;
    while (!(await check().catch(() => false))) {
      if (Date.now() > until) assert.fail(what);
      await new Promise((r) => setTimeout(r, 150));
    }
  }
  const openTab = async () => {
    if (!(await page.locator('.settings-overlay .settings-panel').isVisible())) await page.locator('.title-bar-settings').click();
    await page.locator('.settings-sidebar [data-key="subtitles"]').click();
    await content().locator('[data-tab="subtitles"]').waitFor({ timeout: 10_000 });
  };

  test('a SubSource key the service takes is saved, and stored protected', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openTab();
    const provider = content().getByLabel('Preferred provider');
    assert.deepEqual(await provider.locator('option').allInnerTexts(), ['SubSource (Not configured)', 'OpenSubtitles (Requires Login)']);
    await shot('subtitles-empty');
    const key = content().getByLabel('API Key', { exact: true });
    await key.fill('not-the-key');
    await content().getByRole('button', { name: 'Save' }).click();
    await content().getByRole('button', { name: 'Invalid' }).waitFor({ timeout: 15_000 });
    await key.fill(fake.subsourceKey);
    await key.press('Enter');
    await content().getByRole('button', { name: 'Valid' }).waitFor({ timeout: 15_000 });
    await eventually(async () => (await provider.locator('option').first().innerText()) === 'SubSource', 'the provider still shows the key missing');
    assert.equal(fake.requests.filter((r) => r.path.endsWith('/movies/search')).at(-1).headers['x-api-key'], fake.subsourceKey);
    await eventually(async () => /^enc:v1:/.test((await subtitleSettings()).subsourceApiKey ?? ''), 'the SubSource key was not stored protected');
  });

  test('signing in to OpenSubtitles as "a:b" keeps the login in the keyring and the token protected', { timeout: STEP_TIMEOUT_MS }, async () => {
    await content().getByLabel('Username').fill('a');
    await content().getByLabel('Password').fill('b');
    await content().getByRole('button', { name: 'Log In' }).click();
    await content().getByText('Logged in as a').waitFor({ timeout: 15_000 });
    await content().getByText('Allowed downloads per day: 20').waitFor();
    const login = await page.evaluate(() => window.__SHELL_INTERNALS__.invoke('get_opensubtitles_credentials'));
    assert.deepEqual(login, ['a', 'b']);
    const provider = content().getByLabel('Preferred provider');
    await provider.selectOption('opensubtitles');
    await page.getByText('Default subtitle provider set to OpenSubtitles').waitFor({ timeout: 10_000 });
    await content().getByText('Logged in as a').scrollIntoViewIfNeeded();
    await shot('subtitles-signed-in');
    await eventually(async () => /^enc:v1:/.test((await subtitleSettings()).openSubtitlesToken ?? ''), 'the session token was not stored protected');
    const text = await settingsText();
    const [token] = [...fake.tokens];
    assert.equal(text.includes(token), false);
    assert.equal(text.includes(fake.subsourceKey), false);
    assert.equal((await subtitleSettings()).openSubtitlesUsername, 'a');
    const pageStorage = await page.evaluate(() => JSON.stringify({ ...localStorage }));
    assert.equal(pageStorage.includes(token) || pageStorage.includes(fake.subsourceKey), false);
    await content().locator('.subtitles-preview').scrollIntoViewIfNeeded();
    await shot('subtitles-look');
  });

  test('"Night Mode" picked while a stream plays sets the player\'s audio filter', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.keyboard.press('Escape');
    await page.locator('.settings-overlay .settings-panel').waitFor({ state: 'detached', timeout: 10_000 });
    await page.evaluate((url) => window.dispatchEvent(new CustomEvent('zelmo:play-url', { detail: { url, title: 'Clip' } })), `${provider.url}/movie/clip.ts`);
    await eventually(async () => String(await property('path')).includes('/movie/clip.ts'), 'the stream did not start');
    await openTab();
    await content().getByRole('tab', { name: 'Audio' }).click();
    const night = content().getByRole('button', { name: /Night Mode/ });
    await night.click();
    await eventually(async () => JSON.stringify(await property('af')).includes(NIGHT_FILTER), 'the night filter did not reach the player');
    assert.equal(await night.getAttribute('aria-pressed'), 'true');
    await eventually(async () => (await subtitleSettings()).audioProfile === 'night', 'the profile was not stored');
    await shot('audio');
    assert.deepEqual(pageErrors, []);
  });
});
