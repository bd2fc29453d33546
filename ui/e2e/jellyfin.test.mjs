// The Jellyfin view in the real desktop over its test bridge, against the
// fake Jellyfin server on 127.0.0.1 (reached because local network sources
// are allowed) serving a 10 s clip made by ffmpeg: Settings > Jellyfin saves
// the address and "Open Jellyfin" shows the view; a play request of the
// embedded client (emitted through the event plugin, since the test bridge
// has no window for the embed) plays the clip in the desktop's mpv with the
// audio track the request chose, the server receives the start report, and
// the end of the clip brings the user back to the Jellyfin view. Screenshots at 1600x1000 are kept for looking at.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { startFakeJellyfin } from './fake_jellyfin.mjs';
import { launchBrowser, openPage, settingsFile, startDesktop, stopAll, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;
const here = dirname(fileURLToPath(import.meta.url));
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(here, '..'), 'test-results', 'jellyfin');
const TOKEN = 'tok-e2e-7d41';

describe('the Jellyfin view and its items in our player', () => {
  let desktop;
  let browser;
  let page;
  let fake;
  let work;
  let pageErrors = [];

  before(
    async () => {
      work = await mkdtemp(join(tmpdir(), 'zelmo-jellyfin-e2e-'));
      const clip = join(work, 'clip.mkv');
      await promisify(execFile)('ffmpeg', [
        '-loglevel', 'error', '-f', 'lavfi', '-i', 'testsrc=size=320x180:rate=25:duration=10',
        '-f', 'lavfi', '-i', 'sine=frequency=440:duration=10', '-f', 'lavfi', '-i', 'sine=frequency=880:duration=10',
        '-map', '0', '-map', '1', '-map', '2', '-c:v', 'libx264', '-preset', 'ultrafast', '-c:a', 'aac',
        '-metadata:s:a:0', 'language=eng', '-metadata:s:a:1', 'language=ger', '-shortest', clip,
      ]);
      fake = await startFakeJellyfin(clip);
      desktop = await startDesktop({ prepareHome: settingsFile({ allowLanSources: true, navHiddenTabs: [] }) });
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
      () => (work ? rm(work, { recursive: true, force: true }) : undefined),
    ),
  );

  const shot = (name) => page.screenshot({ path: join(shots, `${name}.png`) });
  const stored = async () => JSON.parse(await readFile(join(desktop.dataFolder, '.settings.dat'), 'utf8')).settings;
  async function eventually(check, what, ms = 20_000) {
    const until = Date.now() + ms;
    while (!(await check())) {
      if (Date.now() > until) assert.fail(what);
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  const view = () => page.locator('section.jellyfin-page');


  test('Settings > Jellyfin saves the address and "Open Jellyfin" shows the view', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('.title-bar-settings').click();
    await page.locator('.settings-sidebar [data-key="jellyfin"]').click();
    const tab = page.locator('.settings-content [data-tab="jellyfin"]');
    await tab.waitFor({ timeout: 10_000 });
    assert.equal(await tab.getByRole('button', { name: 'Open Jellyfin' }).isDisabled(), true);
    await tab.getByRole('switch', { name: 'Enable Jellyfin (Beta)' }).click();
    // The switch brings the view into the title bar.
    await page.locator('.title-bar-nav [data-view="jellyfin"]').waitFor({ state: 'attached', timeout: 10_000 });
    const address = tab.getByLabel('Jellyfin Server URL');
    await address.fill(fake.url);
    await tab.getByRole('button', { name: 'Save' }).click();
    await tab.getByText('Configured', { exact: true }).waitFor();
    await eventually(async () => (await stored()).jellyfinServerUrl === fake.url, 'the address was not stored');
    await tab.getByRole('switch', { name: 'Enable Trakt Scrobbling' }).waitFor();
    await shot('settings-tab');
    await tab.getByRole('button', { name: 'Open Jellyfin' }).click();
    await view().waitFor({ state: 'visible', timeout: 10_000 });
    await view().getByRole('button', { name: 'Disconnect' }).waitFor();
    assert.equal(await view().getByPlaceholder(/^Server URL/).inputValue(), fake.url);
    await shot('jellyfin-view');
  });

  test('a play request plays the clip with its chosen audio, reports its start, and the end returns to the view', { timeout: 2 * STEP_TIMEOUT_MS }, async () => {
    // Item ids as the server writes them: 32 hexadecimal digits.
    const item = '5a0e1d2c3b4a59687766554433221100';
    const url = `${fake.url}/Videos/${item}/stream?Static=true&mediaSourceId=${item}&api_key=${TOKEN}`;
    const payload = {
      url,
      title: 'Test Card',
      itemId: item,
      mediaSourceId: item,
      serverUrl: fake.url,
      apiKey: TOKEN,
      itemProviderIds: { Imdb: 'tt0903747' },
      // The server's streams: video 0, then the two audio streams; the user chose the second there.
      audioStreamId: 2,
      audioTracks: [
        { index: 1, title: 'English', lang: 'eng', codec: 'aac', isDefault: true },
        { index: 2, title: 'Deutsch', lang: 'ger', codec: 'aac', isDefault: false },
      ],
    };
    await page.evaluate((p) => window.__SHELL_INTERNALS__.invoke('plugin:event|emit', { event: 'jellyfin:play', payload: p }), payload);
    // The player takes over the window: the view steps aside and the clip is asked of the server.
    await view().waitFor({ state: 'hidden', timeout: 20_000 });
    await eventually(() => fake.lines.some((line) => line.startsWith(`GET /Videos/${item}/stream`)), 'mpv did not ask for the stream');
    await eventually(
      () => fake.lines.some((line) => line.startsWith('POST /Sessions/Playing ') && line.includes(`POST /Sessions/Playing ${TOKEN} |`)),
      `the server got no start report:\n${fake.lines.join('\n')}`,
    );
    // The user's audio language is "default", which alone would keep the first track.
    const property = (name) => page.evaluate((n) => window.__SHELL_INTERNALS__.invoke('mpv_get_property', { name: n }), name).catch(() => null);
    await eventually(async () => Number(await property('aid')) === 2, 'the chosen audio track was not switched on');
    await shot('jellyfin-playing');
    // Ten seconds of clip: the desktop sees the end (and tells the server the item stopped), then the way back.
    // Each wait is a guard for a busy machine; on a failure the player's own state says which of them stalled.
    const playerState = async () =>
      JSON.stringify(Object.fromEntries(await Promise.all(['time-pos', 'pause', 'core-idle', 'eof-reached', 'paused-for-cache', 'seeking', 'demuxer-cache-duration', 'aid'].map(async (n) => [n, await property(n)]))));
    await eventually(
      () => fake.lines.some((line) => line.startsWith(`POST /Sessions/Playing/Stopped ${TOKEN} |`)),
      'the desktop did not see the end of the clip',
      90_000,
    ).catch(async (error) => assert.fail(`${error.message}; player: ${await playerState()}\n${fake.lines.join('\n')}`));
    await view().waitFor({ state: 'visible', timeout: 60_000 }).catch(async (error) => assert.fail(`${error.message}; player: ${await playerState()}`));
    await view().getByRole('button', { name: 'Disconnect' }).waitFor();
    assert.equal(await view().locator('.jellyfin-notice-error').count(), 0);
    await shot('jellyfin-returned');
    // The token went to the server in its header and the player's address, never into the page's storage.
    const pageStorage = await page.evaluate(() => JSON.stringify({ ...localStorage }));
    assert.equal(pageStorage.includes(TOKEN), false);
    assert.deepEqual(pageErrors, []);
  });

  test('Disconnect forgets the address and shows what to do', { timeout: STEP_TIMEOUT_MS }, async () => {
    await view().getByRole('button', { name: 'Disconnect' }).click();
    await view().getByText(/^Enter your Jellyfin server URL above and press Connect/).waitFor();
    await eventually(async () => (await stored()).jellyfinServerUrl === '', 'the address was not emptied');
    await view().getByPlaceholder(/^Server URL/).fill('');
    await view().getByRole('button', { name: 'Connect' }).focus();
    await page.keyboard.press('Enter');
    await view().getByRole('alert').filter({ hasText: 'Enter the Jellyfin server URL first.' }).waitFor();
    await shot('jellyfin-idle');
  });
});
