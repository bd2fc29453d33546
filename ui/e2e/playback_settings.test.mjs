// Settings > Playback, Settings > Cache and the channel-info overlay's page
// against the real desktop program: each step is read back from the settings
// file the desktop writes. The program starts with a stored time-shift size
// of 0 (an old file) and a SOCKS5 proxy (never contacted: nothing plays).
// Screenshots at 1600x1000 are kept for looking at.
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { launchBrowser, settingsFile, startDesktop, stopAll, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;
const uiDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const shots = process.env.ZELMO_E2E_SHOTS ?? join(uiDir, 'test-results', 'playback_settings');
const MIB = 1048576;
const DEFAULT_PARAMS = [
  '--hwdec=auto',
  '--vo=gpu',
  '--cache=yes',
  '--demuxer-max-bytes=50MiB',
  '--network-timeout=10',
  '--video-sync=display-resample',
  '--audio-stream-silence=yes',
  '--stream-lavf-o=reconnect=1',
  '--stream-lavf-o=reconnect_streamed=1',
  '--stream-lavf-o=reconnect_delay_max=5',
].join('\n');

describe('Settings > Playback and Cache', () => {
  let desktop;
  let browser;
  let page;
  let answersFolder;
  const pageErrors = [];

  before(
    async () => {
      // The player's option lines are kept by the desktop after its own
      // question: yes to the reset, to "--cache=no" and to "--cache=yes".
      answersFolder = await mkdtemp(join(tmpdir(), 'zelmo-playback-answers-'));
      const answers = join(answersFolder, 'dialog-answers.json');
      await writeFile(answers, JSON.stringify([true, true, true]));
      desktop = await startDesktop({
        prepareHome: settingsFile({
          v3DefaultMigrated: true,
          timeshiftCacheBytes: 0,
          socks5ProxyEnabled: true,
          socks5ProxyServer: '127.0.0.1:9',
        }),
        env: { ZELMO_TEST_DIALOG_ANSWERS: answers },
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
      () => answersFolder && rm(answersFolder, { recursive: true, force: true }),
    ),
  );

  // Two frames first: a box just scrolled into view is drawn completely.
  const shot = async (name) => {
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await page.screenshot({ path: join(shots, `${name}.png`) });
  };
  const stored = async () => JSON.parse(await readFile(join(desktop.dataFolder, '.settings.dat'), 'utf8')).settings;
  /** Waits up to 5 s for the settings file to hold `value` under `key` (writes land a moment after the change). */
  const storedBecomes = async (key, value) => {
    const until = Date.now() + 5_000;
    for (;;) {
      const now = (await stored())[key];
      if (JSON.stringify(now) === JSON.stringify(value)) return;
      if (Date.now() > until) assert.fail(`${key} is ${JSON.stringify(now)}, not ${JSON.stringify(value)}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  };
  const content = () => page.locator('.settings-content');
  const openSettings = async () => {
    if (!(await page.locator('.settings-overlay .settings-panel').isVisible())) await page.locator('.title-bar-settings').click();
    await page.locator('.settings-overlay .settings-panel').waitFor();
  };
  const openTab = async (key) => {
    await openSettings();
    await page.locator(`.settings-sidebar [data-key="${key}"]`).click();
    await page.locator(`.settings-content [data-tab="${key}"]`).waitFor({ timeout: 10_000 });
  };
  const subTab = (name) => content().getByRole('tab', { name }).click();

  test('the search "Stall Timeout" lands on Auto-Reconnect; typed numbers are held in range', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openSettings();
    await page.locator('.settings-search-input').fill('Stall Timeout');
    await page.locator('.settings-search-item[data-id="stall-detection-timeout"]').click();
    await content().getByRole('tab', { name: 'Auto-Reconnect', selected: true }).waitFor();

    const timeout = content().getByRole('textbox', { name: /Stall Detection Timeout/ });
    for (const [typed, kept] of [
      ['2', 3],
      ['abc', 10],
      ['0', 10],
    ]) {
      await timeout.fill(typed);
      await timeout.blur();
      assert.equal(await timeout.inputValue(), String(kept));
      await storedBecomes('streamWatchdogSeconds', kept);
    }
    await timeout.fill('7');
    await content().getByText(/Values below 8s may cause false retries/).waitFor();
    await shot('reconnect-warning');
    await timeout.press('Enter');
    await storedBecomes('streamWatchdogSeconds', 7);

    const retries = content().getByRole('textbox', { name: /Max Retry Attempts/ });
    await retries.fill('0');
    await retries.press('Enter');
    await storedBecomes('streamMaxRetries', 20);
    await retries.fill('150');
    await retries.blur();
    await storedBecomes('streamMaxRetries', 100);
    assert.deepEqual(pageErrors, []);
  });

  test('MPV Player: reset, check the loaded parameters, the restart dialog and the SOCKS note', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openTab('playback');
    await subTab('MPV Player');
    await content().getByText(/streams are played over a direct connection/).waitFor();

    await content().getByRole('button', { name: 'Reset to Defaults' }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Confirm' }).click();
    await storedBecomes('mpvParams', DEFAULT_PARAMS);
    // The desktop writes the lines before it answers; the tab shows them once the answer is in.
    await content().getByText('Managed by custom parameter below').first().waitFor();
    const hwdec = content().getByRole('checkbox', { name: /^Enable Hardware Video Acceleration/ });
    assert.equal(await hwdec.isDisabled(), true);
    assert.equal(await content().getByRole('checkbox', { name: /^HDR-to-SDR Tonemapping/ }).isDisabled(), false);

    await content().getByRole('button', { name: 'Check Loaded MPV Parameters' }).click();
    const result = content().locator('.playback-diagnostic-result').first();
    await result.waitFor();
    // What mpv is handed: the three lavf lines merged into one option.
    const loaded = JSON.parse(await result.innerText()).sanitized;
    const lavf = loaded.filter((option) => option.startsWith('--stream-lavf-o'));
    assert.equal(lavf.length, 1, JSON.stringify(loaded));
    for (const part of ['reconnect=1', 'reconnect_streamed=1', 'reconnect_delay_max=5']) assert.match(lavf[0], new RegExp(part));
    await shot('mpv-reset');

    // A press outside the restart dialog stores nothing.
    const params = content().getByRole('textbox', { name: 'MPV Parameters' });
    await params.fill('  --cache=no\n');
    await content().getByRole('button', { name: 'Save Changes' }).click();
    const dialog = page.getByRole('alertdialog', { name: 'Restart Required' });
    await dialog.waitFor();
    await shot('mpv-restart-dialog');
    await page.mouse.click(5, 500);
    await dialog.waitFor({ state: 'detached' });
    await new Promise((r) => setTimeout(r, 500));
    assert.equal((await stored()).mpvParams, DEFAULT_PARAMS);

    // The text no longer names hwdec: the box is free; its change waits for the dialog.
    await hwdec.click();
    await dialog.getByRole('button', { name: 'No, Save Only' }).click();
    await storedBecomes('mpvParams', '--cache=no');
    await storedBecomes('mpvHwdecEnabled', false);

    // The engine already chosen asks nothing.
    const engine = (await stored()).playerEngine ?? 'libmpv';
    await content().getByRole('radio', { name: engine === 'libmpv' ? /Embedded libmpv/ : /Standalone mpv process/ }).check();
    assert.equal(await page.getByRole('alertdialog').count(), 0);

    await content().getByRole('radio', { name: /Maximum quality/ }).check();
    await storedBecomes('mpvQuality', 'quality');

    await params.fill('--cache=yes');
    await content().getByRole('button', { name: 'Save Changes' }).click();
    await dialog.getByRole('button', { name: 'Yes, Restart Now' }).click();
    await desktop.bridgeUrlAfter(1);
    await storedBecomes('mpvParams', '--cache=yes');
    assert.deepEqual(pageErrors, []);
  });

  test('Cache: a stored 0 is 256 MB, custom sizes are checked, time shift off hides the sizes', { timeout: STEP_TIMEOUT_MS }, async () => {
    const url = await desktop.bridgeUrlAfter(1);
    await page.goto(url, { waitUntil: 'load' });
    await waitForShell(page, pageErrors);
    await openTab('cache');
    await storedBecomes('timeshiftCacheBytes', 256 * MIB);
    assert.equal(await content().getByRole('button', { name: '256 MB' }).getAttribute('aria-pressed'), 'true');
    const estimates = await content().locator('.playback-rewind tbody td').allInnerTexts();
    assert.deepEqual(estimates, ['~9 min', '~4 min', '~2 min']);
    await shot('cache');

    await content().getByRole('button', { name: 'Custom' }).click();
    const box = content().getByRole('textbox', { name: 'Custom Size (MB)' });
    for (const text of ['15', '16385', '20.5']) {
      await box.fill(text);
      await content().getByRole('button', { name: 'Apply' }).click();
      await content().getByText('Enter a whole number between 16 and 16384 MB.').waitFor();
    }
    await shot('cache-custom-error');
    await box.fill('16');
    await box.press('Enter');
    await storedBecomes('timeshiftCacheBytes', 16 * MIB);
    await box.fill('300');
    await box.press('Enter');
    await storedBecomes('timeshiftCacheBytes', 300 * MIB);

    // Opened again, the stored 300 MiB matches no preset: the custom box shows it.
    await page.keyboard.press('Escape');
    await page.locator('.settings-overlay').waitFor({ state: 'detached' });
    await openTab('cache');
    assert.equal(await content().getByRole('textbox', { name: 'Custom Size (MB)' }).inputValue(), '300');

    await content().getByRole('button', { name: 'Check MPV Cache Settings' }).click();
    const result = content().locator('.playback-diagnostic-result');
    await result.waitFor();
    const text = await result.innerText();
    if (text.startsWith('Error: ')) assert.ok(text.length > 'Error: '.length);
    else assert.ok('demuxer-max-bytes' in JSON.parse(text), text);
    await shot('cache-diagnostic');

    await content().getByRole('switch', { name: 'Enable Time Shift' }).click();
    await storedBecomes('timeshiftEnabled', false);
    assert.equal(await content().getByText('Cache Size').count(), 0);
    assert.deepEqual(pageErrors, []);
  });

  test('the channel-info overlay page: fresh values, reset, and the preview', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openTab('livetv');
    await subTab('Live View & Player');
    await content().getByRole('switch', { name: 'Enable channel information' }).click();
    await storedBecomes('channelInfoOverlayEnabled', true);
    const slider = (name) => content().getByRole('slider', { name });
    assert.equal(await slider(/^Box Width/).inputValue(), '350');
    assert.equal(await slider(/^Background Opacity/).inputValue(), '70');

    await content().getByRole('button', { name: 'Reset to Default' }).click();
    await storedBecomes('channelInfoOverlayBoxWidth', 380);
    const file = await stored();
    assert.deepEqual(
      [file.channelInfoOverlayFontSize, file.channelInfoOverlayLogoSize, file.channelInfoOverlayBoxWidth, file.channelInfoOverlayOpacity, file.channelInfoOverlayLogoShape],
      [16, 42, 380, 55, 'square'],
    );

    await slider(/^Text Size/).fill('10');
    await storedBecomes('channelInfoOverlayFontSize', 10);
    const preview = content().getByTestId('channel-info-preview');
    const title = preview.getByText('Current Program Title');
    await title.waitFor();
    await content().locator('.cio-settings-stage').scrollIntoViewIfNeeded();
    await shot('overlay-reset');
    assert.equal(await title.evaluate((node) => getComputedStyle(node).fontSize), '10px');

    await content().getByRole('button', { name: 'Horizontal (16:9)' }).click();
    await slider(/^Logo Size/).fill('200');
    await storedBecomes('channelInfoOverlayLogoSize', 200);
    const logo = await preview.getByText('Logo', { exact: true }).boundingBox();
    assert.deepEqual([Math.round(logo.width), Math.round(logo.height)], [350, 200]);
    await content().locator('.cio-settings-stage').scrollIntoViewIfNeeded();
    await shot('overlay-preview');
    assert.deepEqual(pageErrors, []);
  });
});
