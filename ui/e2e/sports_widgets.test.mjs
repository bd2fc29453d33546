// The live-sports widgets over the player in the real desktop (test bridge)
// with real mpv: the fake sports service's fixture day and an M3U list of the
// fake provider with three channels. Switched on in the settings, the score
// strip shows the live fixture games over a playing channel, and its live game opens the game centre
// over it; the sidebar's tab opens the drawer; the
// controller's page event opens the live-games dialog; a team link whose
// channel row is gone (a sync gave the channel another id) still plays it as
// live; in the side-by-side layout a team's channel asks "Send to screen",
// which offers screens 1 and 2 and sends it to the second. Screenshots at
// 1600x1000 in test-results/sports_widgets/.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { startFakeSports } from './fakeSports.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, saveAndSyncSource, settingsFile, startDesktop, stopAll, textVideo, untilTrue, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 180_000;
const VIEW = { width: 1600, height: 1000 };
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'sports_widgets');
const CHANNELS = { 'Sports One': 'one', 'Valley Hawks TV': 'hawks', 'Ridge Foxes Net': 'foxes' };
// The fixture's live game: Ridge Foxes (team 11) at Valley Hawks (team 8).
const LIVE_GAME = '9004';

describe('the live-sports widgets over the player', () => {
  let sports;
  let provider;
  let desktop;
  let browser;
  let page;
  const pageErrors = [];
  const ids = {};

  const property = (name) => page.evaluate((n) => window.__SHELL_INTERNALS__.invoke('mpv_get_property', { name: n }), name).catch(() => null);
  const playingPath = async (name) => {
    await untilTrue(`mpv plays ${name}`, async () => String(await property('path')).endsWith(`/${CHANNELS[name]}.y4m`), 30_000);
  };
  const emit = (name, detail) => page.evaluate(([n, d]) => window.dispatchEvent(new CustomEvent(n, { detail: d })), [name, detail]);

  before(async () => {
    sports = await startFakeSports();
    const video = { headers: { 'Content-Type': 'video/x-yuv4mpegpipe' }, body: textVideo(25) };
    const paths = Object.fromEntries(Object.values(CHANNELS).map((file) => [`/streams/${file}.y4m`, video]));
    // One short clip per channel: the provider takes scripts of about a megabyte.
    provider = await startFakeProvider({ paths });
    const list = ['#EXTM3U', ...Object.entries(CHANNELS).flatMap(([name, file]) => [`#EXTINF:-1 group-title="Sports",${name}`, `${provider.url}/streams/${file}.y4m`])];
    paths['/sports.m3u'] = `${list.join('\n')}\n`;
    await provider.setScript({ paths });
    desktop = await startDesktop({
      env: { ZELMO_TEST_ENDPOINTS: await sports.endpointsFile() },
      prepareHome: settingsFile({ allowLanSources: true, categoriesHidden: true }),
    });
    browser = await launchBrowser();
    const script = await pageBundle("export * as sources from './src/sources/syncEngine.ts';\nexport { db } from './src/data/database.ts';\n", 'zelmoSports');
    page = await openPageWithScript(browser, desktop, script, { viewport: VIEW, pageErrors });
    await page.context().route((url) => url.protocol.startsWith('http') && url.hostname !== '127.0.0.1', (route) => route.abort());
    await openLibrary(page, 'zelmoSports');
    const source = { id: 'sw', name: 'Sports list', type: 'm3u', url: `${provider.url}/sports.m3u`, enabled: true };
    assert.deepEqual(await saveAndSyncSource(page, 'zelmoSports', source), { success: true });
    const rows = await page.evaluate(() => window.zelmoSports.db.query('SELECT stream_id, name FROM channels ORDER BY name'));
    for (const row of rows) ids[row.name] = row.stream_id;
    assert.deepEqual(Object.keys(ids).sort(), Object.keys(CHANNELS).sort());
    // The home team links its channel; the away team's link names a channel id no row has any more.
    await page.evaluate(([hawks]) => {
      const link = (team, stream, name) => ({ id: `nba:${team}:${stream}`, league_id: 'nba', team_id: team, stream_id: stream, channel_name: name, source_id: 'sw', auto: 0, confidence: 1, updated_at: Date.now(), priority: 0 });
      return Promise.all([
        window.zelmoSports.db.teamChannelLinks.put(link('8', hawks, 'Valley Hawks TV')),
        window.zelmoSports.db.teamChannelLinks.put(link('11', 'sw_before_resync', 'Ridge Foxes Net')),
      ]);
    }, [ids['Valley Hawks TV']]);
    await page.reload({ waitUntil: 'load' });
    await waitForShell(page, pageErrors);
    await mkdir(shots, { recursive: true });
  }, { timeout: STEP_TIMEOUT_MS });

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => provider?.stop(), () => sports?.stop()));

  test('the score strip, switched on in the settings, shows the live fixture games over a playing channel', { timeout: STEP_TIMEOUT_MS }, async () => {
    // A fresh install has both off; Settings > LiveTV > Widgets & Scales switches them on.
    assert.equal(await page.locator('.live-sports-ticker, .live-games-sidebar').count(), 0);
    await page.locator('.title-bar-settings').click();
    await page.locator('.settings-sidebar [data-key="livetv"]').click();
    const settings = page.locator('.settings-overlay');
    await settings.getByRole('tab', { name: 'Widgets & Scales' }).click();
    const overlay = settings.getByTitle(/^Enables Live Sports Overlay/);
    await overlay.click();
    await overlay.click();
    assert.equal(await overlay.textContent(), 'Overlay: Persistent');
    await settings.getByRole('button', { name: 'Live Games Sidebar' }).click();
    assert.deepEqual(await page.evaluate(() => [localStorage.getItem('sportsOverlayWidget'), localStorage.getItem('sportsLiveSidebarWidget')]), ['persistent', 'true']);
    await page.screenshot({ path: join(shots, 'settings-switches.png') });
    await page.keyboard.press('Escape');
    await settings.waitFor({ state: 'detached' });
    await emit('zelmo:navigate-view', { view: 'none' });
    await emit('zelmo:play-channel', { streamId: ids['Sports One'] });
    await playingPath('Sports One');
    await untilTrue('the channel plays', async () => Number(await property('time-pos')) > 0, 30_000);
    const strip = page.locator('.live-sports-ticker');
    await strip.locator(`.ticker-item[data-event-id="${LIVE_GAME}"]`).first().waitFor({ timeout: 60_000 });
    const shown = await strip.locator('.ticker-slot:not(.ticker-copy-slot) .ticker-item').evaluateAll((items) => items.map((item) => item.getAttribute('data-event-id')));
    // The later game and the finished ones of the day stay off the strip.
    for (const off of ['9001', '9002', '9003']) assert.ok(!shown.includes(off), `${off} is not live: ${shown}`);
    const game = await strip.locator(`.ticker-item[data-event-id="${LIVE_GAME}"]`).first().textContent();
    // Away first by short name; the fixture's unreadable away score shows as 0.
    assert.equal(game, 'NBARDG0vs71VALQ3 4:12');
    await page.screenshot({ path: join(shots, 'ticker.png') });
    assert.deepEqual(pageErrors, []);
  });

  test("clicking the strip's live game opens the game centre over the playing channel", { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator(`.live-sports-ticker .ticker-slot:not(.ticker-copy-slot) .ticker-item[data-event-id="${LIVE_GAME}"]`).click();
    const centre = page.getByRole('dialog', { name: 'Ridge Foxes at Valley Hawks' });
    await centre.waitFor();
    assert.ok((await centre.getAttribute('class')).split(' ').includes('gd-glass'), 'the glass form over the video');
    // The summary of the fake service has come, and the teams' linked channels are offered.
    await centre.locator('.gd-content[aria-busy="false"]').waitFor({ timeout: 30_000 });
    await centre.getByRole('button', { name: '▶ Watch on: Valley Hawks TV' }).waitFor();
    assert.ok(String(await property('path')).endsWith('/one.y4m'), 'the channel goes on playing behind the centre');
    await page.waitForTimeout(400);
    await page.screenshot({ path: join(shots, 'game-centre-from-ticker.png') });
    await page.keyboard.press('Escape');
    await centre.waitFor({ state: 'detached' });
    await page.locator('.live-sports-ticker').waitFor();
    assert.deepEqual(pageErrors, []);
  });

  test("the sidebar's tab opens the drawer of live games", { timeout: STEP_TIMEOUT_MS }, async () => {
    // Pointing at the tab opens the drawer (its backdrop then covers the tab, so a click would land on that).
    await page.locator('.lgs-tab').hover();
    const drawer = page.locator('.live-games-sidebar.open .lgs-drawer');
    await drawer.locator(`.live-game-card[data-event-id="${LIVE_GAME}"]`).waitFor();
    assert.equal(await drawer.locator('.lgs-channel').textContent(), 'Sports One');
    await page.waitForTimeout(400);
    await page.screenshot({ path: join(shots, 'sidebar.png') });
    await drawer.getByRole('button', { name: 'Close' }).click();
    await page.locator('.live-games-sidebar.open').waitFor({ state: 'detached' });
  });

  test("the controller's page event opens the live-games dialog; a link whose channel row is gone still plays live", { timeout: STEP_TIMEOUT_MS }, async () => {
    await emit('zelmo:gamepad-toggle-live-game-sidebar');
    const dialog = page.getByRole('dialog', { name: 'Live Games' });
    const card = dialog.locator(`.lgm-card[data-event-id="${LIVE_GAME}"]`);
    await card.waitFor();
    await untilTrue('the first card has the focus', () => page.evaluate(() => document.activeElement?.classList.contains('lgm-card') === true));
    await page.screenshot({ path: join(shots, 'live-games-dialog.png') });
    await card.getByTitle('Watch on: Ridge Foxes Net').click();
    await playingPath('Ridge Foxes Net');
    // Played as the library's live channel of that name, not as a film.
    await page.locator('.player-chrome', { hasText: 'Ridge Foxes Net' }).first().waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem('zelmo_recent_channels')?.includes('Ridge Foxes Net') ?? false), true);
    await emit('zelmo:gamepad-toggle-live-game-sidebar');
    await dialog.waitFor({ state: 'detached' });
    await page.screenshot({ path: join(shots, 'played-from-link.png') });
  });

  test('in the side-by-side layout "Send to screen" offers 1 and 2 and sends the channel to screen 2', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('.title-bar-layout').click();
    await page.locator('.mv-layout-option[data-layout="sbs"]').click();
    await page.locator('.mv-frames-sbs').waitFor();
    await emit('zelmo:gamepad-toggle-live-game-sidebar');
    const card = page.getByRole('dialog', { name: 'Live Games' }).locator(`.lgm-card[data-event-id="${LIVE_GAME}"]`);
    await card.getByTitle('Watch on: Valley Hawks TV').click();
    const picker = page.getByRole('dialog', { name: 'Send to Screen' });
    await picker.waitFor();
    const targets = await picker.locator('.mtp-target').allTextContents();
    assert.deepEqual(targets, ['1Main Player — Ridge Foxes Net', '2Screen 2']);
    await page.screenshot({ path: join(shots, 'send-to-screen.png') });
    await picker.locator('.mtp-target').nth(1).click();
    await picker.waitFor({ state: 'detached' });
    await page.locator('.mv-slot-wrapper[data-slot="2"] [title*="Valley Hawks TV"]').first().waitFor({ timeout: 30_000 });
    await page.keyboard.press('Escape');
    await page.getByRole('dialog', { name: 'Live Games' }).waitFor({ state: 'detached' });
    // The main player goes on with what it played.
    assert.ok(String(await property('path')).endsWith('/foxes.y4m'));
    await page.waitForTimeout(500);
    await page.screenshot({ path: join(shots, 'screen-2.png') });
    assert.deepEqual(pageErrors, []);
  });
});
