// The Live TV page in the real desktop (test bridge): a synced account from
// the fake provider with a small news category whose logos a loopback server
// serves (through the desktop's logo cache), and a bulk category that makes
// the library too large to list without a category. The page lists a
// category from the sidebar with its logos, filters it, jumps by letter,
// shows search results and the watchlist, and places the preview video.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll, untilTrue, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 240_000;
const HOUR_MS = 3_600_000;
const BULK = 10_001;
const DESKTOP_AGENT = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36';
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'live_tv');

// A 2 x 2 PNG: dark pixels, so the tile gets its light background.
const LOGO = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFklEQVR4nGNgYGD4z8DAwMDEwMDAAAAPAAEFTEd+AAAAAElFTkSuQmCC',
  'base64',
);

const NEWS = [
  { name: 'Zeta Weather', archive: 0 },
  { name: 'Ärzte TV', archive: 0 },
  { name: '24 News', archive: 0 },
  { name: 'Sport One', archive: 1 },
  { name: 'Sport Two', archive: 0 },
  { name: 'BBC World', archive: 0 },
];
const xmltvTime = (ms) => `${new Date(ms).toISOString().replace(/[-:T]/g, '').slice(0, 14)} +0000`;

function guide(now) {
  const start = Math.floor(now / HOUR_MS) * HOUR_MS;
  const lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<tv>'];
  NEWS.forEach((_, i) => lines.push(`  <channel id="news${i}.test"><display-name>n${i}</display-name></channel>`));
  NEWS.forEach((_, i) => {
    lines.push(`  <programme start="${xmltvTime(start - HOUR_MS)}" stop="${xmltvTime(start + HOUR_MS)}" channel="news${i}.test"><title>Evening Headlines ${i}</title></programme>`);
    lines.push(`  <programme start="${xmltvTime(start + HOUR_MS)}" stop="${xmltvTime(start + 2 * HOUR_MS)}" channel="news${i}.test"><title>Late Report ${i}</title></programme>`);
  });
  lines.push('</tv>');
  return `${lines.join('\n')}\n`;
}

describe('the Live TV page', () => {
  let provider;
  let logos;
  let logoRequests = 0;
  let desktop;
  let browser;
  let page;
  let script;
  const pageErrors = [];
  // Every geometry the page sends the player is recorded.
  const recordGeometry = () =>
    page.evaluate(() => {
      const internals = window.__SHELL_INTERNALS__;
      const invoke = internals.invoke.bind(internals);
      window.__geometry = [];
      internals.invoke = (cmd, args, options) => {
        if (cmd === 'mpv_set_geometry') window.__geometry.push(args);
        return invoke(cmd, args, options);
      };
    });

  before(
    async () => {
      logos = createServer((request, response) => {
        // The page shows the plain address until the cache answers; only the desktop's requests count here.
        if (request.headers['user-agent'] === DESKTOP_AGENT) logoRequests += 1;
        response.writeHead(200, { 'content-type': 'image/png' });
        response.end(LOGO);
      });
      await new Promise((ready) => logos.listen(0, '127.0.0.1', ready));
      const logoUrl = (i) => `http://127.0.0.1:${logos.address().port}/logos/${i}.png`;
      const streams = [
        ...NEWS.map((c, i) => ({ num: i + 1, name: c.name, stream_type: 'live', stream_id: 100 + i, category_id: '1', epg_channel_id: `news${i}.test`, stream_icon: logoUrl(i), tv_archive: c.archive })),
        ...Array.from({ length: BULK }, (_, i) => ({ num: 1000 + i, name: `Bulk ${String(i).padStart(5, '0')}`, stream_type: 'live', stream_id: 5000 + i, category_id: '2' })),
      ];
      provider = await startFakeProvider({
        xtream: {
          lena: {
            password: 'live',
            actions: {
              get_live_categories: { json: [{ category_id: '1', category_name: 'News', parent_id: 0 }, { category_id: '2', category_name: 'Bulk', parent_id: 0 }] },
              get_live_streams: { json: streams },
            },
            xmltv: guide(Date.now()),
          },
        },
      });
      desktop = await startDesktop({
        prepareHome: settingsFile({ allowLanSources: true, categoriesHidden: false, channelSortOrder: 'alphabetical', logoCacheEnabled: true, epgCatchupFilterEnabled: true }),
      });
      browser = await launchBrowser();
      script = await pageBundle(
        "export * as sources from './src/sources/syncEngine.ts';\nexport { db } from './src/data/database.ts';\n",
        'zelmoLive',
      );
      page = await openPageWithScript(browser, desktop, script, { viewport: { width: 1600, height: 1000 }, pageErrors });
      await openLibrary(page, 'zelmoLive');
      await recordGeometry();
      await mkdir(shots, { recursive: true });
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => provider?.stop(), () => new Promise((done) => logos?.close(done))));

  const sidebar = () => page.locator('.category-sidebar');
  const cells = () => page.locator('.guide-grid .guide-channel-cell');
  const names = () => page.locator('.guide-grid .guide-channel-name').allTextContents();

  test('with no source the sidebar says what to do next', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('.nav-button[data-view="guide"]').click();
    await sidebar().getByText('No categories yet').waitFor();
    await page.locator('.guide-panel-empty', { hasText: 'No channels' }).waitFor();
    await page.getByRole('button', { name: 'Open Sources' }).waitFor();
    assert.equal(await page.locator('.guide-preview-empty').textContent(), 'Select a channel');
    await page.screenshot({ path: join(shots, 'live-tv-empty.png') });
  });

  test('past 10,000 channels All Channels is not listed; a category from the sidebar lists its channels with logos', { timeout: STEP_TIMEOUT_MS }, async () => {
    const source = { id: 'lv', name: 'Lena TV', type: 'xtream', url: provider.url, username: 'lena', password: 'live', enabled: true };
    const result = await page.evaluate(async (s) => {
      await window.storage.saveSource(s);
      const stored = (await window.storage.getSources()).data.find((x) => x.id === s.id);
      for (let attempt = 0; ; attempt++) {
        const answer = await window.zelmoLive.sources.syncSource(stored);
        if (answer.success || !/^state not managed/.test(answer.error) || attempt >= 100) return answer;
        await new Promise((r) => setTimeout(r, 100));
      }
    }, source);
    assert.deepEqual(result, { success: true });
    // A custom playlist linking the news category, with one channel added by hand.
    await page.evaluate(async () => {
      const db = window.zelmoLive.db;
      const [{ category_id: news }] = await db.query("SELECT category_id FROM categories WHERE category_name = 'News'");
      await db.execute("INSERT INTO custom_playlists (playlist_id, name, display_order, created_at) VALUES ('pl1', 'My Picks', 0, 0)");
      await db.execute("INSERT INTO playlist_category_links (playlist_id, source_id, category_id, custom_name, display_order, added_at) VALUES ('pl1', 'lv', $1, 'Picked News', 0, 0)", [news]);
      await db.execute("INSERT INTO playlist_individual_channels (playlist_id, stream_id, parent_category_id, display_order, added_at) VALUES ('pl1', 'lv_5000', NULL, 0, 0)");
    });
    // The sync ran in the test's own copy of the data layer, whose change announcements the page does not hear:
    // the page starts afresh.
    await page.reload({ waitUntil: 'load' });
    await waitForShell(page, pageErrors);
    await page.addScriptTag({ content: script });
    await recordGeometry();
    await page.locator('.nav-button[data-view="guide"]').click();

    const tooMany = page.locator('.guide-too-many');
    await tooMany.waitFor({ timeout: 30_000 });
    assert.match(await tooMany.textContent(), /Too many channels to show.*Pick a category from the sidebar/);
    // The notice comes up inside the view's fade-in: the picture waits for the fade to end.
    await page.waitForFunction(() => [...document.querySelectorAll('.view-transition-container.view-enter-active')]
      .some((view) => getComputedStyle(view).opacity === '1'));
    await page.screenshot({ path: join(shots, 'live-tv-too-many.png') });

    const sourceRow = sidebar().locator('.sidebar-source', { hasText: 'Lena TV' });
    await sourceRow.waitFor();
    if ((await sourceRow.getAttribute('aria-expanded')) !== 'true') await sourceRow.click();
    assert.match(await sourceRow.textContent(), new RegExp(`${NEWS.length + BULK}$`));
    // By keyboard: the category row takes the focus and Enter chooses it.
    const news = sidebar().locator('.sidebar-category', { hasText: /^News\d+$/ });
    await news.focus();
    await page.keyboard.press('Enter');
    await page.waitForFunction((n) => document.querySelectorAll('.guide-grid .guide-channel-cell').length === n, NEWS.length);
    assert.equal(await news.getAttribute('aria-current'), 'true');
    assert.equal(await page.locator('.guide-panel-title').textContent(), 'News');
    // Alphabetical, accents folded into their letter.
    assert.deepEqual(await names(), ['24 News', 'Ärzte TV', 'BBC World', 'Sport One', 'Sport Two', 'Zeta Weather']);

    // The logos come back from the desktop's cache as data URLs, each fetched once; dark ones sit on a light tile.
    await page.waitForFunction((n) => [...document.querySelectorAll('.guide-grid .guide-channel-logo img')].filter((img) => img.src.startsWith('data:image/png;base64,') && img.complete).length === n, NEWS.length, { timeout: 30_000 });
    assert.equal(logoRequests, NEWS.length);
    await page.waitForFunction(() => document.querySelectorAll('.guide-grid .guide-channel-logo.logo-on-light').length > 0);
    const stats = await page.evaluate(() => window.__SHELL_INTERNALS__.invoke('get_logo_cache_stats', { enabled: true, maxBytes: 262144000, ttlDays: 30 }));
    assert.equal(stats.total_files, NEWS.length);
    await page.screenshot({ path: join(shots, 'live-tv-category.png') });

    // The custom playlist opens to its linked category and its loose channel.
    const playlist = sidebar().locator('.sidebar-playlist', { hasText: 'My Picks' });
    assert.equal(await playlist.getAttribute('aria-expanded'), 'false');
    assert.match(await playlist.textContent(), /7$/);
    await playlist.click();
    await sidebar().locator('.sidebar-category', { hasText: 'Picked News' }).click();
    await page.waitForFunction((n) => document.querySelectorAll('.guide-grid .guide-channel-cell').length === n, NEWS.length);
    await page.locator('.guide-panel-title', { hasText: 'Picked News' }).waitFor();
    await sidebar().locator('.sidebar-category', { hasText: 'Individual Channels' }).click();
    await page.locator('.guide-panel-title', { hasText: 'Individual Channels' }).waitFor();
    await page.waitForFunction(() => document.querySelectorAll('.guide-grid .guide-channel-cell').length === 1);
    assert.deepEqual(await names(), ['Bulk 00000']);
    await page.screenshot({ path: join(shots, 'live-tv-playlist.png') });
    await news.click();
    await page.waitForFunction((n) => document.querySelectorAll('.guide-grid .guide-channel-cell').length === n, NEWS.length);
    assert.deepEqual(pageErrors, []);
  });

  test('the preview pane sends its rectangle to the player in device pixels', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.waitForFunction(() => {
      const box = document.querySelector('.guide-preview-video')?.getBoundingClientRect();
      if (!box) return false;
      const want = { x: Math.round(box.left * devicePixelRatio), y: Math.round(box.top * devicePixelRatio), width: Math.round(box.width * devicePixelRatio), height: Math.round(box.height * devicePixelRatio) };
      const last = window.__geometry.at(-1);
      return last !== undefined && JSON.stringify(last) === JSON.stringify(want) && want.width > 0;
    }).catch(async (error) => {
      const seen = await page.evaluate(() => ({ calls: window.__geometry.slice(-3), box: document.querySelector('.guide-preview-video')?.getBoundingClientRect().toJSON() }));
      throw new Error(`${error.message}: ${JSON.stringify(seen)}`);
    });
    // Leaving the guide hands the whole window back to the video.
    await page.locator('.nav-button[data-view="guide"]').click();
    await page.waitForFunction(() => JSON.stringify(window.__geometry.at(-1)) === JSON.stringify({ x: 0, y: 0, width: 0, height: 0 }));
    await page.locator('.nav-button[data-view="guide"]').click();
    await page.locator('.guide-grid .guide-channel-cell').first().waitFor();
  });

  test('the text and catch-up filters and the letter jumper', { timeout: STEP_TIMEOUT_MS }, async () => {
    const filter = page.locator('.guide-channel-filter');
    await filter.fill('sport');
    await page.waitForFunction(() => document.querySelectorAll('.guide-grid .guide-channel-cell').length === 2);
    assert.deepEqual(await names(), ['Sport One', 'Sport Two']);
    await filter.fill('nothing like this');
    await page.locator('.guide-panel-empty', { hasText: 'No channels found' }).waitFor();
    await page.screenshot({ path: join(shots, 'live-tv-no-match.png') });
    await filter.press('Escape');
    await page.waitForFunction((n) => document.querySelectorAll('.guide-grid .guide-channel-cell').length === n, NEWS.length);
    assert.equal(await filter.inputValue(), '');

    const catchup = page.locator('.guide-switch', { hasText: 'Show catch-up channels only' }).locator('input');
    await catchup.check();
    await page.waitForFunction(() => document.querySelectorAll('.guide-grid .guide-channel-cell').length === 1);
    assert.deepEqual(await names(), ['Sport One']);
    await catchup.uncheck();
    await page.waitForFunction((n) => document.querySelectorAll('.guide-grid .guide-channel-cell').length === n, NEWS.length);

    await page.locator('.guide-letter-jumper > button').click();
    const letter = (l) => page.locator('.guide-letter', { hasText: new RegExp(`^${l}$`) });
    assert.equal(await letter('#').isDisabled(), false);
    assert.equal(await letter('A').isDisabled(), false);
    assert.equal(await letter('Q').isDisabled(), true);
    assert.equal(await letter('Q').getAttribute('title'), 'No channels starting with Q');
    assert.equal(await letter('Z').getAttribute('title'), 'Jump to Z');
    await page.screenshot({ path: join(shots, 'live-tv-letters.png') });
    await letter('Z').click();
    await page.locator('.guide-letter-menu').waitFor({ state: 'detached' });

    // The channel column: dragged wider, kept, and back to its default by a right-click.
    const cellWidth = () => page.evaluate(() => Math.round(document.querySelector('.guide-grid .guide-channel-cell').getBoundingClientRect().width));
    assert.equal(await cellWidth(), 264);
    const resizer = page.locator('.guide-column-resizer');
    const box = await resizer.boundingBox();
    await page.mouse.move(box.x + 3, box.y + 40);
    await page.mouse.down();
    await page.mouse.move(box.x + 103, box.y + 40, { steps: 5 });
    await page.mouse.up();
    await page.waitForFunction(() => Math.round(document.querySelector('.guide-grid .guide-channel-cell').getBoundingClientRect().width) === 364);
    assert.equal(await page.evaluate(() => localStorage.getItem('epgChannelColumnWidth')), '364');
    await resizer.click({ button: 'right' });
    await page.waitForFunction(() => Math.round(document.querySelector('.guide-grid .guide-channel-cell').getBoundingClientRect().width) === 264);
    assert.deepEqual(pageErrors, []);
  });

  test('the guide of a source moves by whole hours, up to twelve either way', { timeout: STEP_TIMEOUT_MS }, async () => {
    const button = page.locator('.guide-epg-shift');
    assert.equal(await button.textContent(), 'EPG Shift');
    await button.click();
    const dialog = page.getByRole('dialog', { name: 'EPG Shift' });
    await dialog.waitFor();
    const down = dialog.getByRole('button', { name: 'Decrease offset' });
    for (let i = 0; i < 3; i++) await down.click();
    await dialog.locator('.epg-shift-value', { hasText: '-3h' }).waitFor();
    await page.screenshot({ path: join(shots, 'live-tv-epg-shift.png') });
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await page.locator('.guide-epg-shift', { hasText: 'Shift -3h' }).waitFor();
    // The label shows the chosen shift at once; the presses are saved one after another behind it.
    const readStored = () =>
      page.evaluate(async () => {
        const [meta] = await window.zelmoLive.db.query("SELECT epg_timeshift_hours AS h FROM sourcesMeta WHERE source_id = 'lv'");
        const source = (await window.storage.getSources()).data.find((s) => s.id === 'lv');
        return [meta?.h, source.epg_timeshift_hours];
      });
    let stored;
    await untilTrue('the shift of -3 h being stored', async () => {
      stored = await readStored();
      return stored[0] === -3 && stored[1] === -3;
    }).catch((error) => assert.fail(`${error.message}; stored ${JSON.stringify(stored)}`));
    // The programme on air three hours ago is gone from now: the current block is another one.
    await page.waitForFunction(() => !document.querySelector('.guide-grid .program-block.current')?.textContent?.includes('Evening Headlines'));

    // Back to no shift; the top bound stops at +12.
    await button.click();
    const up = dialog.getByRole('button', { name: 'Increase offset' });
    for (let i = 0; i < 3; i++) await up.click();
    await dialog.locator('.epg-shift-value', { hasText: /^0h$/ }).waitFor();
    await dialog.getByRole('button', { name: 'Close', exact: true }).last().click();
    await page.locator('.guide-epg-shift', { hasText: 'EPG Shift' }).waitFor();
    assert.deepEqual(pageErrors, []);
  });

  test('a search shows matching channels and the programmes on now and later', { timeout: STEP_TIMEOUT_MS }, async () => {
    const search = page.locator('.title-bar-search-input');
    await search.fill('Sport');
    await page.locator('.guide-panel-title', { hasText: 'Search Results' }).waitFor();
    await page.waitForFunction(() => document.querySelectorAll('.guide-grid .guide-channel-cell').length === 2);
    assert.deepEqual(await names(), ['Sport One', 'Sport Two']);

    // No channel is named so: the results open on the programmes on air.
    await search.fill('Headlines');
    await page.locator('.guide-search-query', { hasText: 'Headlines' }).waitFor();
    await page.locator('.guide-search-tab[aria-selected="true"]', { hasText: 'On Now' }).waitFor();
    await page.waitForFunction((n) => document.querySelectorAll('.search-result-row').length === n, NEWS.length);
    const card = page.locator('.search-result-row').first().locator('.search-result-card').first();
    assert.match(await card.textContent(), /^LIVE.*left.*Evening Headlines \d/);
    await page.screenshot({ path: join(shots, 'live-tv-search.png') });
    await page.locator('.guide-search-tab', { hasText: 'Upcoming' }).click();
    await page.locator('.guide-panel-empty', { hasText: 'No upcoming programs' }).waitFor();
    // The picked tab stays while the search is refined.
    await search.fill('Headline');
    await page.locator('.guide-search-query', { hasText: /^“Headline”$/ }).waitFor();
    await page.locator('.guide-panel-status').waitFor({ state: 'detached' });
    assert.equal(await page.locator('.guide-search-tab[aria-selected="true"]').textContent(), 'Upcoming 0');
    await page.locator('.title-bar-search-clear').click();
    await page.locator('.guide-panel-title', { hasText: 'Search Results' }).waitFor({ state: 'detached' });
  });

  test('the watchlist lists watched programmes of existing channels, and says when it is empty', { timeout: STEP_TIMEOUT_MS }, async () => {
    await sidebar().locator('.sidebar-fixed-entry', { hasText: 'Watchlist' }).click();
    await page.locator('.guide-panel-empty', { hasText: 'Your watchlist is empty' }).waitFor();
    await page.screenshot({ path: join(shots, 'live-tv-watchlist-empty.png') });

    const now = Date.now();
    await page.evaluate(async ({ now }) => {
      const insert = `INSERT INTO watchlist (program_id, channel_id, channel_name, program_title, start_time, end_time, source_id, added_at, reminder_enabled, reminder_minutes, autoswitch_enabled)
                      VALUES ($1, $2, $3, $4, $5, $6, 'lv', $7, 1, 5, $8)`;
      const db = window.zelmoLive.db;
      await db.execute(insert, ['p-live', 'lv_103', 'Sport One', 'Match Day', now - 600_000, now + 600_000, now, 0]);
      await db.execute(insert, ['p-later', 'lv_105', 'BBC World', 'Later Talk', now + 3_600_000, now + 7_200_000, now, 1]);
      await db.execute(insert, ['p-gone', 'lv_gone', 'Gone', 'Deleted Channel', now, now + 600_000, now, 0]);
    }, { now });
    // The page hears of the rows when it reads again: pick the entry anew.
    await sidebar().locator('.sidebar-fixed-entry', { hasText: 'Recently Viewed' }).click();
    await sidebar().locator('.sidebar-fixed-entry', { hasText: 'Watchlist' }).click();
    await page.waitForFunction(() => document.querySelectorAll('.watchlist-row').length === 2);
    assert.deepEqual(await page.locator('.watchlist-title').allTextContents(), ['Match Day', 'Later Talk']);
    assert.equal(await page.locator('.watchlist-row').first().locator('.watchlist-live-dot').count(), 1);
    await page.screenshot({ path: join(shots, 'live-tv-watchlist.png') });
    assert.deepEqual(pageErrors, []);
  });
});
