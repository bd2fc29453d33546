// The TV Calendar in the real desktop (test bridge): the fake TVmaze answers
// the search, the show, its episodes (dated around the test's start) and the
// day's schedule, and an Xtream account of the fake provider holds the
// channel the show is linked to. The title bar's button opens the month, a
// show tracked from the search puts its episodes there, the channel picker
// links it, auto-add puts its upcoming episodes into the watchlist once (the
// Watchlist of Live TV lists each once), and Upcoming lists the schedule
// without the news. Screenshots at 1600x1000.
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { startFakeTvMaze, TVMAZE_FIXTURES } from './fake_tvmaze.mjs';
import { startWithSyncedSource, stopAll } from './harness.mjs';

const STEP_TIMEOUT_MS = 180_000;
const DAY_MS = 86_400_000;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'tv_calendar');

/** The fixture's episodes with real dates: `in_days` days from now, at 21:00 UTC. */
async function datedEpisodes(now) {
  const template = JSON.parse(await readFile(join(TVMAZE_FIXTURES, 'fake_tvmaze', 'calendar_episodes.json'), 'utf8'));
  return template.map(({ in_days: days, ...episode }) => {
    const airdate = new Date(now + days * DAY_MS).toISOString().slice(0, 10);
    return { ...episode, airdate, airstamp: `${airdate}T21:00:00+00:00` };
  });
}

describe('the TV Calendar', () => {
  let provider;
  let tvmaze;
  let desktop;
  let browser;
  let page;
  let folder;
  let episodes;
  const pageErrors = [];

  before(
    async () => {
      episodes = await datedEpisodes(Date.now());
      provider = await startFakeProvider({
        xtream: {
          tv: {
            password: 'pw',
            actions: {
              get_live_categories: { json: [{ category_id: '1', category_name: 'Coast', parent_id: 0 }] },
              get_live_streams: {
                json: [
                  { num: 1, name: 'Net One', stream_type: 'live', stream_id: 301, category_id: '1' },
                  { num: 2, name: 'Bay Two', stream_type: 'live', stream_id: 302, category_id: '1' },
                ],
              },
            },
          },
        },
      });
      tvmaze = await startFakeTvMaze();
      tvmaze.answers.set('/shows/7301/episodes', episodes);
      folder = await mkdtemp(join(tmpdir(), 'zelmo-tv-calendar-'));
      await mkdir(shots, { recursive: true });
      const source = { id: 'tv', name: 'Coast TV', type: 'xtream', url: provider.url, username: 'tv', password: 'pw', enabled: true };
      ({ desktop, browser, page } = await startWithSyncedSource({ endpoints: { tvmaze: tvmaze.url }, folder, global: 'zelmoCal', source, pageErrors }));
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => provider?.stop(), () => tvmaze?.stop(), () => rm(folder, { recursive: true, force: true })));

  const view = () => page.locator('.view-panel-calendar');
  const shot = (name) => page.screenshot({ path: join(shots, `${name}.png`) });
  const tab = (name) => view().getByRole('tab', { name });
  const watchlist = () => page.evaluate(() => window.zelmoCal.db.query('SELECT program_id, channel_id, program_title FROM watchlist ORDER BY program_id'));

  test('the TV Calendar button opens the month', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('.title-bar').getByRole('button', { name: 'TV Calendar' }).click();
    await view().getByRole('grid').waitFor({ timeout: 20_000 });
    assert.equal(await tab('Calendar').getAttribute('aria-selected'), 'true');
    const today = await view().locator('.tv-calendar-cell.today').count();
    assert.equal(today, 1);
    await shot('calendar-month-empty');
  });

  test('a show tracked from the search puts its episodes into the month', { timeout: STEP_TIMEOUT_MS }, async () => {
    await tab('Search Shows').click();
    await view().getByLabel('Search for a TV show...').fill('harbour');
    await view().getByRole('button', { name: 'Search', exact: true }).click();
    const card = view().locator('.tv-calendar-card', { hasText: 'Harbour Lights' }).first();
    await card.waitFor({ timeout: 20_000 });
    await shot('calendar-search');
    await card.getByRole('button', { name: 'Track Show' }).click();
    await view().getByRole('list', { name: 'My Shows' }).getByText('Harbour Lights').waitFor({ timeout: 20_000 });
    await view().getByText('Signal Fire · S3E2').waitFor({ timeout: 20_000 });
    await shot('calendar-my-shows');
    await tab('Calendar').click();
    const next = episodes[1];
    const month = next.airdate.slice(0, 7);
    const shown = new Date();
    if (`${shown.getFullYear()}-${String(shown.getMonth() + 1).padStart(2, '0')}` !== month) await view().getByRole('button', { name: /Next month/ }).click();
    const cell = view().locator(`[data-date="${next.airdate}"]`);
    await cell.locator(`[data-key="${next.id}"]`).waitFor({ timeout: 20_000 });
    assert.match(await cell.textContent(), /Harbour Lights/);
    await shot('calendar-month-tracked');
  });

  test('the show is linked to a channel in the picker, and auto-add fills the watchlist once', { timeout: STEP_TIMEOUT_MS }, async () => {
    await tab(/My Shows/).click();
    await view().locator('.tv-calendar-card', { hasText: 'Harbour Lights' }).click();
    const details = page.getByRole('dialog', { name: 'Harbour Lights' });
    await details.getByRole('region', { name: 'About' }).waitFor({ timeout: 20_000 });
    await details.getByRole('button', { name: /Set Channel|Change Channel/ }).click();
    const picker = page.getByRole('dialog', { name: 'Set Channel' });
    await picker.getByLabel('Search channels...').fill('Net');
    await picker.getByRole('button', { name: /Net One/ }).click();
    await shot('calendar-channel-picker');
    await picker.getByRole('button', { name: 'Set Channel', exact: true }).click();
    await details.getByRole('button', { name: 'Watch on Net One' }).waitFor({ timeout: 10_000 });
    await shot('calendar-show-details');

    // The box turns on only once the settings are confirmed.
    await details.getByRole('checkbox', { name: 'Auto-Add to Watchlist' }).click();
    const settings = page.getByRole('dialog', { name: /Auto-Add Settings/ });
    await settings.getByRole('button', { name: /Enable Auto-Add for 2 Episodes/ }).click();
    await details.getByText('Added 2 episodes to your watchlist').waitFor({ timeout: 20_000 });
    // The rows follow the settings' save on the desktop.
    for (let tries = 0; (await watchlist()).length < 2; tries++) {
      assert.ok(tries < 100, 'the watchlist rows did not come');
      await new Promise((r) => setTimeout(r, 200));
    }
    const [netOne] = await page.evaluate(() => window.zelmoCal.db.query("SELECT stream_id FROM channels WHERE name = 'Net One'"));
    const rows = await watchlist();
    assert.deepEqual(rows.map((row) => row.channel_id), [netOne.stream_id, netOne.stream_id]);
    assert.equal(await details.getByRole('checkbox', { name: 'Auto-Add to Watchlist' }).isChecked(), true);
    assert.equal(new Set(rows.map((row) => row.program_id)).size, 2);
    await page.keyboard.press('Escape');
    await details.waitFor({ state: 'detached', timeout: 10_000 });
    // A sync of the calendar puts the same episodes in again in place of the earlier rows, never twice.
    await tab('Calendar').click();
    const sync = view().getByRole('button', { name: 'Sync', exact: true });
    await sync.click();
    await page.waitForFunction(() => [...document.querySelectorAll('.tv-calendar-month-bar button')].some((b) => b.textContent?.includes('Sync') && !b.textContent.includes('Syncing') && !b.disabled), null, { timeout: 30_000 });
    const done = page.getByRole('dialog', { name: 'Sync complete' });
    if (await done.count()) await done.getByRole('button', { name: 'OK' }).click();
    const again = await watchlist();
    assert.equal(again.length, 2);
    assert.deepEqual(again.map((row) => row.program_id), rows.map((row) => row.program_id));
  });

  test('Upcoming lists the fake schedule without the news and the Spanish show', { timeout: STEP_TIMEOUT_MS }, async () => {
    await tab('Upcoming Shows').click();
    const list = view().getByRole('list', { name: 'Upcoming Shows' });
    await list.getByText('Ferry Point').waitFor({ timeout: 20_000 });
    assert.deepEqual(await list.locator('.tv-calendar-card-title').allTextContents(), ['Ferry Point', 'Quiet Harbour']);
    assert.ok(tvmaze.targets.some((target) => /^\/schedule\?country=US&date=\d{4}-\d{2}-\d{2}$/.test(target)), tvmaze.targets.join(', '));
    await shot('calendar-upcoming');
    assert.deepEqual(pageErrors, []);
  });

  test('the auto-added episodes are listed once in the Watchlist of Live TV', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('.nav-button[data-view="guide"]').click();
    const sidebar = page.locator('.category-sidebar');
    await sidebar.locator('.sidebar-fixed-entry', { hasText: 'Watchlist' }).click();
    for (const title of ['Signal Fire', 'The Long Night']) {
      const row = page.locator('.watchlist-row', { hasText: title });
      await row.first().waitFor({ timeout: 20_000 });
      assert.equal(await row.count(), 1, title);
    }
    await shot('calendar-watchlist');
    assert.deepEqual(pageErrors, []);
  });
});
