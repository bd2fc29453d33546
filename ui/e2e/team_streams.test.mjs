// The team streams menu of the player bar in the real desktop (test bridge):
// an M3U list of the fake provider on 127.0.0.1 with two channels linked to
// one team and a third linked alone to another. While the first plays the bar
// lists both of its team's channels and a click switches the player to the
// second; the lone channel gets no menu. The team list is the page's cached
// copy, so nothing asks the sports service.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startLiveHls } from './dvr_streams.mjs';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll, syncM3uSource, untilTrue, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 180_000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'team_streams');

describe('the team streams menu of the player bar', () => {
  let provider;
  let desktop;
  let browser;
  let page;
  let one;
  let two;
  let solo;
  const pageErrors = [];
  const ids = {};

  before(async () => {
    [one, two, solo] = await Promise.all([startLiveHls(), startLiveHls(), startLiveHls()]);
    provider = await startFakeProvider({});
    await provider.setScript({
      paths: {
        '/list.m3u': ['#EXTM3U', '#EXTINF:-1 group-title="Sports",Spectrum Lakers', one.url, '#EXTINF:-1 group-title="Sports",NBA TV Lakers', two.url,
          '#EXTINF:-1 group-title="Sports",Celtics One', solo.url, ''].join('\n'),
      },
    });
    desktop = await startDesktop({ prepareHome: settingsFile({ allowLanSources: true, categoriesHidden: false, mpvParams: '--vo=null\n--ao=null' }) });
    browser = await launchBrowser();
    const script = await pageBundle("export { db } from './src/data/database.ts';\n", 'zelmoTeams');
    page = await openPageWithScript(browser, desktop, script, { viewport: { width: 1600, height: 1000 }, pageErrors });
    await openLibrary(page, 'zelmoTeams');
    const source = { id: 'tm', name: 'Team List', type: 'm3u', url: `${provider.url}/list.m3u`, enabled: true };
    await syncM3uSource(page, source);
    const rows = await page.evaluate(() => window.zelmoTeams.db.query('SELECT stream_id, name FROM channels'));
    for (const row of rows) ids[row.name] = row.stream_id;
    const link = (team, name, priority) => ({
      id: `nba:${team}:${ids[name]}`, league_id: 'nba', team_id: team, stream_id: ids[name], channel_name: name, source_id: 'tm',
      auto: 0, confidence: 1, updated_at: Date.now(), priority,
    });
    const links = [link('13', 'Spectrum Lakers', 0), link('13', 'NBA TV Lakers', 1), link('2', 'Celtics One', 0)];
    await page.evaluate((rows) => window.zelmoTeams.db.teamChannelLinks.bulkPut(rows), links);
    await page.evaluate(() => {
      const teams = [{ id: '13', name: 'Los Angeles Lakers', shortName: 'Lakers', leagueId: 'nba' }, { id: '2', name: 'Boston Celtics', shortName: 'Celtics', leagueId: 'nba' }];
      localStorage.setItem('sports_teams_cache_v2_nba', JSON.stringify({ data: teams, timestamp: Date.now() }));
    });
    await page.reload({ waitUntil: 'load' });
    await waitForShell(page, pageErrors);
    await mkdir(shots, { recursive: true });
  }, { timeout: STEP_TIMEOUT_MS });

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => provider?.stop(), () => one?.stop(), () => two?.stop(), () => solo?.stop()));

  const path = () => page.evaluate(() => window.__SHELL_INTERNALS__.invoke('mpv_get_property', { name: 'path' })).catch(() => null);
  async function untilPlaying(url) {
    for (const until = Date.now() + 30_000; (await path()) !== url; await sleep(200)) {
      if (Date.now() > until) assert.fail(`never played ${url}; playing ${await path()}`);
    }
  }
  const play = (streamId) => page.evaluate((id) => window.dispatchEvent(new CustomEvent('zelmo:play-channel', { detail: { streamId: id } })), streamId);

  test('lists the team\'s two channels and switches to the backup', { timeout: STEP_TIMEOUT_MS }, async () => {
    // Right after the reload the player host may not listen yet, and a start it never heard leaves the
    // player without a file: ask again until the player has one (a start it heard sets the path at once).
    for (let asked = 0; asked < 5 && (await path()) === null; asked++) {
      await play(ids['Spectrum Lakers']);
      await untilTrue('a file for the player', async () => (await path()) !== null, 5_000).catch(() => undefined);
    }
    await untilPlaying(one.url);
    const trigger = page.getByRole('button', { name: 'Team Streams: Los Angeles Lakers (2 available)' });
    await page.mouse.move(800, 900);
    await trigger.click();
    const menu = page.locator('.tco-dropdown');
    assert.deepEqual(await menu.locator('.tco-row .tco-name').allTextContents(), ['Spectrum Lakers', 'NBA TV Lakers']);
    await page.screenshot({ path: join(shots, 'team-menu-open.png') });
    await menu.getByRole('menuitem', { name: /NBA TV Lakers/ }).click();
    await untilPlaying(two.url);
    await page.mouse.move(800, 900);
    await page.screenshot({ path: join(shots, 'switched-to-backup.png') });
  });

  test('shows no menu for a team with one channel', { timeout: STEP_TIMEOUT_MS }, async () => {
    await play(ids['Celtics One']);
    await untilPlaying(solo.url);
    await page.mouse.move(800, 900);
    await page.locator('.now-playing-right').first().waitFor();
    await sleep(500);
    assert.equal(await page.locator('.tco-trigger').count(), 0);
    await page.screenshot({ path: join(shots, 'single-link-no-menu.png') });
    assert.deepEqual(pageErrors, []);
  });
});
