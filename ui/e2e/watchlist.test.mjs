// The watchlist in the real desktop (test bridge): an Xtream account of the
// fake provider with two channels and a guide, real mpv (no window, so no
// picture or sound) and the fake TVmaze. A programme goes on the watchlist
// from its right-click menu, the Watchlist entry lists it and edits it, its
// reminder card comes a minute before the start and the player switches to
// its channel; a running programme's show is tracked on its channel.
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { startFakeTvMaze } from './fake_tvmaze.mjs';
import { startWithSyncedSource, stopAll } from './harness.mjs';

const STEP_TIMEOUT_MS = 240_000;
const HOUR_MS = 3_600_000;
// The watched programme starts this long after the guide is made: time for
// the set-up and the clicks before its reminder minute begins, however slow
// the machine. The test does not wait it out: the page's clock jumps to the
// reminder minute.
const LEAD_MS = 20 * 60_000;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'watchlist');

const xmltvTime = (ms) => `${new Date(ms).toISOString().replace(/[-:T]/g, '').slice(0, 14)} +0000`;

// 16x16 pixels at 25 frames a second, all printable, as the playback tests serve it.
function textVideo(seconds) {
  const frame = `FRAME\n${'P'.repeat(16 * 16 * 1.5)}`;
  return `YUV4MPEG2 W16 H16 F25:1 Ip A1:1 C420jpeg\n${frame.repeat(25 * seconds)}`;
}

function guide(hour, soon) {
  const programme = (channel, from, to, title) =>
    `  <programme start="${xmltvTime(from)}" stop="${xmltvTime(to)}" channel="${channel}"><title>${title}</title></programme>`;
  return [
    '<?xml version="1.0" encoding="UTF-8"?>',
    '<tv>',
    '  <channel id="harbour.test"><display-name>Harbour One</display-name></channel>',
    '  <channel id="bay.test"><display-name>Bay Two</display-name></channel>',
    programme('harbour.test', hour - HOUR_MS, hour + 3 * HOUR_MS, 'Harbour Lights'),
    programme('bay.test', hour - HOUR_MS, soon, 'Morning Tide'),
    programme('bay.test', soon, soon + HOUR_MS, 'Starting Soon'),
    '</tv>',
    '',
  ].join('\n');
}

describe('the watchlist', () => {
  let provider;
  let tvmaze;
  let desktop;
  let browser;
  let page;
  let soon;
  let folder;
  const pageErrors = [];

  before(
    async () => {
      const now = Date.now();
      soon = Math.ceil((now + LEAD_MS) / 1000) * 1000;
      const video = { headers: { 'Content-Type': 'video/x-yuv4mpegpipe' }, body: textVideo(25) };
      const paths = {};
      for (const id of [201, 202]) for (const ext of ['ts', 'm3u8']) paths[`/live/wl/pw/${id}.${ext}`] = video;
      provider = await startFakeProvider({
        xtream: {
          wl: {
            password: 'pw',
            actions: {
              get_live_categories: { json: [{ category_id: '1', category_name: 'Coast', parent_id: 0 }] },
              get_live_streams: {
                json: [
                  { num: 1, name: 'Harbour One', stream_type: 'live', stream_id: 201, category_id: '1', epg_channel_id: 'harbour.test' },
                  { num: 2, name: 'Bay Two', stream_type: 'live', stream_id: 202, category_id: '1', epg_channel_id: 'bay.test' },
                ],
              },
            },
            xmltv: guide(Math.floor(now / HOUR_MS) * HOUR_MS, soon),
          },
        },
        paths,
      });
      tvmaze = await startFakeTvMaze();
      folder = await mkdtemp(join(tmpdir(), 'zelmo-watchlist-'));
      await mkdir(shots, { recursive: true });
      const source = { id: 'wl', name: 'Coast TV', type: 'xtream', url: provider.url, username: 'wl', password: 'pw', enabled: true };
      ({ desktop, browser, page } = await startWithSyncedSource({ endpoints: { tvmaze: tvmaze.url }, folder, global: 'zelmoWatch', source, pageErrors }));
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => provider?.stop(), () => tvmaze?.stop(), () => rm(folder, { recursive: true, force: true })));

  const sidebar = () => page.locator('.category-sidebar');
  const block = (title) => page.locator('.guide-grid .program-block', { hasText: title });
  const property = (name) => page.evaluate((n) => window.__SHELL_INTERNALS__.invoke('mpv_get_property', { name: n }), name);
  const rows = () => page.evaluate(() => window.zelmoWatch.db.query('SELECT * FROM watchlist'));

  async function openCoast() {
    // The title bar's Live TV button toggles the page: pressed only while it is away.
    if ((await page.locator('.guide-panel').count()) === 0) await page.locator('.nav-button[data-view="guide"]').click();
    const sourceRow = sidebar().locator('.sidebar-source', { hasText: 'Coast TV' });
    await sourceRow.waitFor({ timeout: 30_000 });
    if ((await sourceRow.getAttribute('aria-expanded')) !== 'true') await sourceRow.click();
    await sidebar().locator('.sidebar-category', { hasText: /^Coast\d+$/ }).click();
    await block('Starting Soon').waitFor({ timeout: 30_000 });
  }

  test('a programme added from its menu is listed, edited, reminded a minute early and switched to', { timeout: STEP_TIMEOUT_MS }, async () => {
    // The page's clock, which the watchlist's runs read, goes at the real pace
    // from now on until the test moves it on to the reminder minute.
    await page.clock.install();
    await openCoast();
    // Something else plays first, so the switch shows in the player's path.
    await page.locator('.guide-grid .guide-channel-cell', { hasText: 'Harbour One' }).click();
    await page.waitForFunction(() => window.__SHELL_INTERNALS__.invoke('mpv_get_property', { name: 'path' }).then((p) => /\/201\.\w+$/.test(String(p))), null, { timeout: 30_000 });

    await block('Starting Soon').click({ button: 'right' });
    const menu = page.getByRole('menu');
    await menu.getByRole('menuitem', { name: 'Add to Watchlist' }).waitFor();
    await page.screenshot({ path: join(shots, 'programme-menu.png') });
    await menu.getByRole('menuitem', { name: 'Add to Watchlist' }).click();
    const dialog = page.getByRole('dialog', { name: 'Add to Watchlist' });
    await dialog.waitFor();
    await dialog.getByLabel('Remind me', { exact: true }).fill('1');
    await dialog.getByLabel('Auto-Switch Channel').check();
    await dialog.getByLabel('Auto-switch', { exact: true }).fill('60');
    await dialog.getByText('Will switch to Bay Two 60 seconds early').waitFor();
    await page.screenshot({ path: join(shots, 'watchlist-options.png') });
    await dialog.getByRole('button', { name: 'Add to Watchlist' }).click();
    await page.getByText('Added to Watchlist: Starting Soon (Reminder: 1 min before)').waitFor();
    const [row] = await rows();
    assert.equal(row.program_title, 'Starting Soon');
    assert.equal(row.channel_name, 'Bay Two');
    assert.equal(row.start_time, soon);
    assert.deepEqual([row.reminder_enabled, row.reminder_minutes, row.autoswitch_enabled, row.autoswitch_seconds_before], [1, 1, 1, 60]);

    // The menu now offers to take it off again.
    await block('Starting Soon').click({ button: 'right' });
    await menu.getByRole('menuitem', { name: 'Remove from Watchlist' }).waitFor();
    await page.keyboard.press('Escape');

    await sidebar().locator('.sidebar-fixed-entry', { hasText: 'Watchlist' }).click();
    const listed = page.locator('.watchlist-row', { hasText: 'Starting Soon' });
    await listed.waitFor();
    await page.screenshot({ path: join(shots, 'watchlist-tab.png') });
    await listed.getByRole('button', { name: 'Edit Watchlist Settings' }).click();
    const edit = page.getByRole('dialog', { name: 'Edit Watchlist' });
    await edit.waitFor();
    assert.equal(await edit.getByLabel('Remind me', { exact: true }).inputValue(), '1');
    await edit.getByRole('button', { name: 'Cancel' }).click();
    await edit.waitFor({ state: 'detached' });

    // The card: on the first ten-second run from a minute before the start,
    // to which the page's clock jumps rather than the test waiting for it.
    const card = page.locator('.watchlist-notification', { hasText: 'Program Starting' });
    const due = soon - 60_000;
    const pageNow = await page.evaluate(() => Date.now());
    assert.ok(pageNow < due, `the set-up outlasted the lead: ${(due - pageNow) / 1000} s`);
    await page.clock.fastForward(due - pageNow);
    await card.waitFor({ timeout: 20_000 });
    const shownAt = await page.evaluate(() => Date.now());
    assert.ok(shownAt >= soon - 60_000 - 1000 && shownAt <= soon - 60_000 + 11_000, `card at ${(shownAt - soon) / 1000} s`);
    assert.match(await card.textContent(), /Starting Soon.*Bay Two.*Starts at \d\d:\d\d/);
    await page.locator('.watchlist-notification', { hasText: 'Auto-Switched' }).waitFor();
    // The cards slide in over 0.3 s.
    await page.waitForTimeout(500);
    await page.screenshot({ path: join(shots, 'watchlist-cards.png') });
    await page.waitForFunction(() => window.__SHELL_INTERNALS__.invoke('mpv_get_property', { name: 'path' }).then((p) => /\/202\.\w+$/.test(String(p))), null, { timeout: 30_000 });
    assert.match(String(await property('path')), /\/live\/wl\/pw\/202\.\w+$/);
    const [marked] = await rows();
    assert.deepEqual([marked.reminder_shown, marked.autoswitch_triggered], [1, 1]);
    // Cards leave by themselves ten seconds later, by the page's clock, which
    // the test runs through those seconds (their countdown is 200 steps, which
    // a loaded machine's real time would stretch).
    await page.clock.runFor(10_500);
    await card.waitFor({ state: 'detached', timeout: 15_000 });
  });

  test('Track Show searches TVmaze for the programme and tracks the chosen show on its channel', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openCoast();
    await block('Harbour Lights').click({ button: 'right' });
    await page.getByRole('menu').getByRole('menuitem', { name: 'Track Show' }).click();
    const dialog = page.getByRole('dialog', { name: 'Track Show' });
    await dialog.waitFor();
    const hits = dialog.locator('.tvmaze-result');
    await page.waitForFunction(() => document.querySelectorAll('.tvmaze-result').length === 3);
    assert.deepEqual(await dialog.locator('.tvmaze-result-name').allTextContents(), ['Harbour Lights', 'Harbour Nights', 'Harbourside Kitchen']);
    assert.ok(tvmaze.targets.includes('/search/shows?q=Harbour%20Lights'), JSON.stringify(tvmaze.targets));
    await page.screenshot({ path: join(shots, 'track-show.png') });
    await hits.first().click();
    await dialog.waitFor({ state: 'detached', timeout: 20_000 });
    const tracked = await page.evaluate(() => window.__SHELL_INTERNALS__.invoke('get_tracked_shows', {}));
    const [harbour] = await page.evaluate(() => window.zelmoWatch.db.query("SELECT stream_id FROM channels WHERE name = 'Harbour One'"));
    assert.deepEqual(tracked.map((s) => [s.tvmaze_id, s.show_name, s.channel_name, s.channel_id]), [[7301, 'Harbour Lights', 'Harbour One', harbour.stream_id]]);
    assert.deepEqual(pageErrors, []);
  });
});
