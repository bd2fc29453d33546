// The sports hub in the real desktop (test bridge): the fake sports service on
// 127.0.0.1 serves today's games of six leagues (a live basketball game, one
// later today, a fight card, a race, a golf event, a tennis match and a rugby
// match); the fake provider's list has a channel linked to the live game's
// home team. The Sports button opens the hub on its live tab; the upcoming
// tab lists the games still to come; Enter on a focused card opens the game
// centre in the layout of its kind; the team's "Watch" plays its channel.
// The page reaches no host but this machine's: other addresses are refused in
// the browser, and the desktop's opener of outside links is recorded, not run.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startLiveHls } from './dvr_streams.mjs';
import { startFakeProvider } from './fake_provider.mjs';
import { startFakeSports } from './fakeSports.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll, syncM3uSource, untilTrue, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 180_000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'sports_hub');
const LEAGUES = ['nba', 'ufc', 'f1', 'pga', 'atp', 'rugby-180659'];

describe('the sports hub', () => {
  let sports;
  let provider;
  let hawks;
  let desktop;
  let browser;
  let page;
  const pageErrors = [];
  const ids = {};

  before(async () => {
    hawks = await startLiveHls();
    sports = await startFakeSports();
    provider = await startFakeProvider({});
    await provider.setScript({
      paths: { '/list.m3u': ['#EXTM3U', '#EXTINF:-1 group-title="Sports",Hawks HD', hawks.url, ''].join('\n') },
    });
    desktop = await startDesktop({
      env: { ZELMO_TEST_ENDPOINTS: await sports.endpointsFile() },
      prepareHome: settingsFile({ allowLanSources: true, categoriesHidden: false, mpvParams: '--vo=null\n--ao=null' }),
    });
    browser = await launchBrowser();
    const script = await pageBundle("export { db } from './src/data/database.ts';\n", 'zelmoHub');
    page = await openPageWithScript(browser, desktop, script, { viewport: { width: 1600, height: 1000 }, pageErrors });
    // Only this machine is reached: the fixtures' logos on other hosts are refused before any lookup.
    await page.context().route((url) => url.protocol.startsWith('http') && url.hostname !== '127.0.0.1', (route) => route.abort());
    await openLibrary(page, 'zelmoHub');
    await syncM3uSource(page, { id: 'hub', name: 'Hub List', type: 'm3u', url: `${provider.url}/list.m3u`, enabled: true });
    const rows = await page.evaluate(() => window.zelmoHub.db.query('SELECT stream_id, name FROM channels'));
    for (const row of rows) ids[row.name] = row.stream_id;
    // The live game's home team (Valley Hawks, team 8) has the channel as its one link.
    const link = { id: `nba:8:${ids['Hawks HD']}`, league_id: 'nba', team_id: '8', stream_id: ids['Hawks HD'], channel_name: 'Hawks HD', source_id: 'hub',
      auto: 0, confidence: 1, updated_at: Date.now(), priority: 0 };
    await page.evaluate(async ({ link, leagues }) => {
      await window.zelmoHub.db.teamChannelLinks.bulkPut([link]);
      await window.zelmoHub.db.prefs.put({ key: 'sports_enabled_leagues', value: JSON.stringify(leagues) });
    }, { link, leagues: LEAGUES });
    await page.reload({ waitUntil: 'load' });
    await waitForShell(page, pageErrors);
    await mkdir(shots, { recursive: true });
  }, { timeout: STEP_TIMEOUT_MS });

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => provider?.stop(), () => sports?.stop(), () => hawks?.stop()));

  const card = (id) => page.locator(`.gl-tab .gc-card[data-event-id="${id}"]`);
  const cardIds = () => page.locator('.gl-tab .gc-card[data-event-id]').evaluateAll((cards) => cards.map((c) => c.dataset.eventId).sort());
  const dialog = () => page.getByRole('dialog');

  test('the Sports button opens the live tab with today\'s games, live leagues first', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('button[data-view="sports"]').click();
    const tabs = page.locator('.sh-tabs .sh-tab');
    await tabs.first().waitFor();
    assert.deepEqual(await tabs.evaluateAll((buttons) => buttons.map((b) => [b.dataset.key, b.textContent, b.classList.contains('active')])), [
      ['live', 'Live Scores', true],
      ['upcoming', 'Upcoming', false],
      ['leagues', 'Leagues', false],
      ['favorites', 'Favorites', false],
      ['news', 'News', false],
      ['leaders', 'Leaders', false],
      ['settings', 'Settings', false],
    ]);
    await card('9004').waitFor({ timeout: 30_000 });
    // Today's games: the morning game finished more than 6 hours ago is not among them.
    // The cards come in as the service's answers arrive; a busy machine may take a while for the last.
    await untilTrue('eight cards on the live tab', async () => (await cardIds()).length >= 8, 30_000).catch(() => undefined);
    assert.deepEqual(await cardIds(), ['3001', '4001', '5001', '6001', '7001', '9001', '9002', '9004']);
    // The leagues with a game on first (in the order of their earliest game), then the others by name.
    assert.deepEqual(await page.locator('.gl-group-title').allTextContents(), [
      'PGA Tour (1)', 'NBA (3)', 'ATP Tour (1)', 'Six Nations (1)', 'Formula 1 (1)', 'UFC (1)',
    ]);
    assert.deepEqual(await card('9004').locator('.gc-score').innerText(), '-\n:\n71');
    assert.match(await card('9004').getAttribute('aria-label'), /^Ridge Foxes vs Valley Hawks, Live$/i);
    assert.equal(await card('3001').locator('.gc-golf-score').first().innerText().then((s) => s.length > 0), true);
    await page.mouse.move(10, 990);
    await page.screenshot({ path: join(shots, 'live-tab.png') });
  });

  test('the upcoming tab lists the games still to come by day', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('.sh-tab[data-key="upcoming"]').click();
    await page.locator('.gl-upcoming').waitFor();
    await card('9001').waitFor({ timeout: 30_000 });
    assert.deepEqual(await cardIds(), ['7001', '9001']);
    assert.deepEqual(await page.locator('.gl-group-title').allTextContents(), ['Today (2 games)']);
    await page.screenshot({ path: join(shots, 'upcoming-tab.png') });
    await page.locator('.sh-tab[data-key="live"]').click();
    await card('9004').waitFor();
  });

  for (const [id, kind, tabs] of [
    ['9004', 'team', ['Team Stats', 'Players', 'Scoring Plays', 'Game Info']],
    ['6001', 'rugby', ['Timeline', 'Lineups', 'Info']],
    ['7001', 'fight', []],
    ['5001', 'race', []],
    ['3001', 'golf', []],
    ['4001', 'tennis', []],
  ]) {
    test(`Enter on the focused ${kind} card opens its game centre`, { timeout: STEP_TIMEOUT_MS }, async () => {
      await card(id).focus();
      await page.keyboard.press('Enter');
      await dialog().waitFor();
      assert.equal(await dialog().getAttribute('data-tab'), kind);
      if (tabs.length > 0) assert.deepEqual(await dialog().getByRole('tab').allTextContents(), tabs);
      await sleep(300);
      await page.screenshot({ path: join(shots, `detail-${kind}.png`) });
      await page.keyboard.press('Escape');
      await dialog().waitFor({ state: 'detached' });
      // The closed dialog hands the focus back to its card a moment after it goes: wait for that, so the
      // next card's focus is not taken back from it.
      await untilTrue('the focus back on the card', () => card(id).evaluate((el) => el === document.activeElement), 5_000).catch(() => undefined);
    });
  }

  test('a player\'s news opens in the browser only over http or https', { timeout: STEP_TIMEOUT_MS }, async () => {
    // The desktop's opener is recorded, not run: nothing leaves this machine.
    await page.evaluate(() => {
      const internals = window.__SHELL_INTERNALS__;
      const invoke = internals.invoke.bind(internals);
      window.openedOutside = [];
      internals.invoke = (command, args) => {
        if (command !== 'open_external_url') return invoke(command, args);
        window.openedOutside.push(args.url);
        return Promise.resolve(null);
      };
    });
    await card('9004').focus();
    await page.keyboard.press('Enter');
    await dialog().getByRole('tab', { name: 'Players' }).click();
    await dialog().getByRole('button', { name: /Cam Ford/ }).first().click();
    const news = page.getByRole('dialog', { name: 'Cam Ford' }).locator('.gd-news');
    await news.waitFor({ timeout: 30_000 });
    // A story behind a link of another scheme is shown as plain text; a press on it hands nothing over.
    assert.deepEqual(await news.getByRole('button').allTextContents(), ['Ford scores 40']);
    for (const headline of ["Ford's night in pictures", 'Ford on the mend', 'Ford scores 40']) {
      await news.getByText(headline, { exact: true }).click();
    }
    await page.screenshot({ path: join(shots, 'athlete-news.png') });
    assert.deepEqual(await page.evaluate(() => window.openedOutside), ['https://news.test/n1']);
    // Escape closes the player's card, then the game centre, and the hub stays.
    for (let open = 2; open > 0; open -= 1) {
      await page.keyboard.press('Escape');
      await untilTrue(`the dialogs to go down to ${open - 1}`, async () => (await dialog().count()) < open, 20_000).catch(() => undefined);
    }
    assert.equal(await dialog().count(), 0);
    assert.equal(await card('9004').count(), 1);
  });

  test('a team\'s name on a live card opens its page over the tab, and its first breadcrumb returns', { timeout: STEP_TIMEOUT_MS }, async () => {
    await card('9004').getByRole('button', { name: 'Valley Hawks', exact: true }).click();
    const teamPage = page.locator('.sh-content .tp-page');
    await teamPage.locator('.tp-banner').waitFor({ timeout: 30_000 });
    assert.equal(await teamPage.locator('.tp-breadcrumbs').innerText().then((s) => s.replace(/\s+/g, '')), '←LiveScores›NBA›ValleyHawks');
    assert.equal(await teamPage.locator('.tp-name').innerText(), 'Valley Hawks');
    // The card's own open-game did not fire under the name, and the cards are hidden under the page.
    assert.equal(await dialog().count(), 0);
    assert.equal(await card('9004').isVisible(), false);
    await page.mouse.move(10, 990);
    await sleep(300);
    await page.screenshot({ path: join(shots, 'team-page.png') });
    await teamPage.getByRole('button', { name: /Live Scores/ }).click();
    await teamPage.waitFor({ state: 'detached' });
    assert.equal(await card('9004').isVisible(), true);
  });

  test('the home team\'s Watch plays its linked channel', { timeout: STEP_TIMEOUT_MS }, async () => {
    const path = () => page.evaluate(() => window.__SHELL_INTERNALS__.invoke('mpv_get_property', { name: 'path' })).catch(() => null);
    const watch = card('9004').getByRole('button', { name: 'Hawks HD' });
    assert.equal(await watch.getAttribute('title'), 'Watch on: Hawks HD');
    await watch.click();
    for (const until = Date.now() + 30_000; (await path()) !== hawks.url; await sleep(200)) {
      if (Date.now() > until) assert.fail(`never played ${hawks.url}; playing ${await path()}`);
    }
    // Watching does not open the game centre under the pointer.
    assert.equal(await dialog().count(), 0);
    await page.screenshot({ path: join(shots, 'watching.png') });
    assert.deepEqual(pageErrors, []);
  });
});
