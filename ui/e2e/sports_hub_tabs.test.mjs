// The sports hub's favourites, news, leaders, settings and World Cup tabs
// against the real desktop program, with the sports service faked on this
// machine (ZELMO_TEST_ENDPOINTS) and the user's local sources allowed: two
// favourite teams are reordered by drag and by Alt+Down and keep that order
// through a restart of the program; the settings tab turns the World Cup tab
// on, whose bracket shows the fixture's knockout rounds, turns a league off so
// that its games leave the Live tab, and opens the team channels dialog. Screenshots at 1600x1000 are kept for looking at.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { startFakeSports } from './fakeSports.mjs';
import { invokeResult, launchBrowser, settingsFile, startDesktop, stopAll, untilTrue, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;
const uiDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const shots = process.env.ZELMO_E2E_SHOTS ?? join(uiDir, 'test-results', 'sports_hub_tabs');

// Two teams of the fixture's game later today, stored as the shell keeps favourites.
const OWLS = { id: '17', name: 'Northfield Owls', leagueId: 'nba', needsLeagueResolution: false, addedAt: 1 };
const GULLS = { id: '2', name: 'Harbour City Gulls', leagueId: 'nba', needsLeagueResolution: false, addedAt: 2 };
const TEAM_DETAILS = (id, name, summary) => ({
  team: { id, displayName: name, shortDisplayName: name.split(' ').pop(), color: id === '17' ? '1d4ed8' : '0f766e', alternateColor: '0b1220', standingSummary: summary },
});

describe('the sports hub tabs', () => {
  let fake;
  let desktop;
  let browser;
  let page;
  let starts = 0;
  const pageErrors = [];

  before(
    async () => {
      fake = await startFakeSports();
      fake.route('site', '/apis/site/v2/sports/basketball/nba/teams/17', TEAM_DETAILS('17', OWLS.name, '2nd in Central'));
      fake.route('site', '/apis/site/v2/sports/basketball/nba/teams/2', TEAM_DETAILS('2', GULLS.name, '5th in Atlantic'));
      desktop = await startDesktop({
        env: { ZELMO_TEST_ENDPOINTS: await fake.endpointsFile() },
        prepareHome: settingsFile({ allowLanSources: true, v3DefaultMigrated: true }),
      });
      browser = await launchBrowser();
      const context = await browser.newContext({ viewport: { width: 1600, height: 1000 } });
      // The fixtures' logos and stories name hosts that are not this machine: the browser asks none of them.
      await context.route((url) => url.protocol.startsWith('http') && url.hostname !== '127.0.0.1', (route) => route.abort());
      // The user's favourites as an earlier run left them; later runs keep what the page stored since.
      await context.addInitScript((favorites) => {
        if (localStorage.getItem('sports-favorites') === null) {
          localStorage.setItem('sports-favorites', JSON.stringify({ state: { favorites, repairPromptDismissed: false }, version: 2 }));
        }
      }, [OWLS, GULLS]);
      page = await context.newPage();
      page.on('pageerror', (error) => pageErrors.push(error.message));
      await page.goto(desktop.url, { waitUntil: 'load' });
      await waitForShell(page, pageErrors);
      await mkdir(shots, { recursive: true });
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => fake?.stop()));

  const shot = (name) => page.screenshot({ path: join(shots, `${name}.png`) });
  const hub = () => page.locator('.sh-root');
  const openHubTab = async (id) => {
    if (!(await hub().isVisible())) await page.locator('.title-bar [data-view="sports"]').click();
    await hub().locator(`.sh-tab[data-key="${id}"]`).click();
    await hub().locator(`.sh-tab.active[data-key="${id}"]`).waitFor();
  };
  const cardOrder = () => page.locator('.fav-grid .fav-card[data-team]').evaluateAll((cards) => cards.map((card) => card.dataset.team));
  const storedOrder = () => page.evaluate(() => JSON.parse(localStorage.getItem('sports-favorites')).state.favorites.map((f) => f.id));

  test('favourite cards reorder by drag and by Alt+Down, and keep their order through a restart', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openHubTab('favorites');
    const owls = page.locator('.fav-card[data-team="17"]');
    const gulls = page.locator('.fav-card[data-team="2"]');
    await owls.getByText('2nd in Central').waitFor({ timeout: 20_000 });
    await gulls.getByText('5th in Atlantic').waitFor({ timeout: 20_000 });
    // The two favourites play each other today: one entry.
    await page.locator('.fav-today-section').getByText('1 game scheduled').waitFor({ timeout: 20_000 });
    assert.equal(await page.locator('.fav-today').count(), 1);
    assert.deepEqual(await cardOrder(), ['17', '2']);
    await shot('favorites');

    await gulls.dragTo(owls);
    await untilTrue('the dragged order', async () => (await cardOrder()).join() === '2,17');
    assert.deepEqual(await storedOrder(), ['2', '17']);
    await shot('favorites-dragged');

    await page.locator('.fav-card[data-team="2"]').focus();
    await page.keyboard.press('Alt+ArrowDown');
    await untilTrue('the keyboard order', async () => (await cardOrder()).join() === '17,2');
    await page.locator('.fav-card[data-team="17"]').focus();
    await page.keyboard.press('Alt+ArrowDown');
    await untilTrue('the order after a second move', async () => (await cardOrder()).join() === '2,17');

    // The window keeps its page storage from run to run; the test bridge serves each run on a port of its
    // own, so the test carries the storage over to the new address as the window's own storage would be.
    const kept = await page.evaluate(() => JSON.stringify({ ...localStorage }));
    const restarted = await invokeResult(page, 'plugin:process|restart', {});
    assert.equal(restarted.ok, true, JSON.stringify(restarted));
    starts += 1;
    await page.goto(await desktop.bridgeUrlAfter(starts), { waitUntil: 'load' });
    await page.evaluate((entries) => {
      localStorage.clear();
      for (const [key, value] of Object.entries(JSON.parse(entries))) localStorage.setItem(key, value);
    }, kept);
    await page.reload({ waitUntil: 'load' });
    await waitForShell(page, pageErrors);
    await openHubTab('favorites');
    await page.locator('.fav-card[data-team="17"]').getByText('2nd in Central').waitFor({ timeout: 20_000 });
    assert.deepEqual(await cardOrder(), ['2', '17']);
  });

  test('news and leaders show the fake service\'s articles and stat leaders', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openHubTab('news');
    const cards = page.locator('.hp-news-card:not(.hp-placeholder)');
    await cards.first().waitFor({ timeout: 30_000 });
    await page.locator('.hp-news-card', { hasText: 'NBA trade deadline moves' }).getByText('1h ago').waitFor();
    await page.locator('.hp-news-card', { hasText: 'NBA power rankings' }).getByText('3d ago').waitFor();
    await shot('news');
    await openHubTab('leaders');
    await page.locator('.hp-table').getByText('Cam Ford').waitFor({ timeout: 20_000 });
    await shot('leaders');
  });

  test('the settings tab turns the World Cup tab on, whose bracket shows the knockout rounds', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openHubTab('settings');
    assert.equal(await hub().locator('.sh-tab[data-key="worldcup"]').count(), 0);
    const worldCup = page.getByRole('switch', { name: 'Show World Cup tab' });
    assert.equal(await worldCup.isChecked(), false);
    await shot('settings');
    await worldCup.click();
    await openHubTab('worldcup');
    await page.locator('.wc-banner').getByText('1d 5h').waitFor({ timeout: 20_000 });
    await shot('worldcup-overview');
    await page.getByRole('tab', { name: 'Bracket' }).click();
    const columns = page.locator('.wc-bracket-column h4');
    await columns.first().waitFor();
    assert.deepEqual(await columns.allInnerTexts(), ['Quarterfinals', 'Semifinals', 'Finals']);
    const finals = page.locator('.wc-bracket-column[aria-label="Finals"] .wc-node');
    assert.equal(await finals.count(), 2);
    // A finished quarter-final marks the side with the higher score.
    await page.locator('.wc-node', { hasText: 'HAL' }).locator('.wc-node-row.winner', { hasText: 'AUR' }).waitFor();
    await shot('worldcup-bracket');
    // The Finals filter keeps the final and not the third-place match.
    await page.getByRole('tab', { name: 'Matches' }).click();
    await page.locator('.wc-filters select').first().selectOption('final');
    await untilTrue('the Finals filter', async () => (await page.locator('.wc-match-grid .gc-card').count()) === 1);
    assert.equal(await page.locator('.wc-match-grid .gc-card').getAttribute('data-event-id'), '832');
    await shot('worldcup-matches-finals');
    await page.getByRole('tab', { name: 'Standings' }).click();
    await page.locator('.wc-group-table').first().waitFor();
    await shot('worldcup-standings');
  });

  test('turning a league off in the settings tab takes its games off the Live tab', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openHubTab('live');
    const nbaLive = page.locator('.gc-card[data-event-id="9004"]');
    const fight = page.locator('.gc-card[data-event-id="7001"]');
    await nbaLive.waitFor({ timeout: 30_000 });
    await fight.waitFor({ timeout: 30_000 });
    await shot('live-before');
    await openHubTab('settings');
    const nba = page.locator('.hp-category[data-category="basketball"]').getByRole('switch', { name: 'NBA', exact: true });
    assert.equal(await nba.isChecked(), true);
    await nba.click();
    assert.equal(await nba.isChecked(), false);
    await openHubTab('live');
    await fight.waitFor({ timeout: 30_000 });
    await nbaLive.waitFor({ state: 'detached', timeout: 30_000 });
    assert.equal(await page.locator('.gc-card[data-event-id^="900"]').count(), 0);
    await shot('live-without-nba');
  });

  test('"Manage Team Channels" opens the team channels dialog', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openHubTab('settings');
    await page.getByRole('button', { name: 'Manage Team Channels' }).click();
    const dialog = page.getByRole('dialog', { name: 'Team Channels' });
    await dialog.waitFor();
    await shot('team-channels');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual(pageErrors, []);
  });
});
