// Takes 1600x1000 screenshots of the main screens of the real desktop program
// (build/zelmo of this checkout, or ZELMO_BINARY) with the fake provider's
// catalogue synced, so that two builds can be compared pixel by pixel with
// compare_screens.mjs. Everything that moves on its own is held still: the
// page's clock stands at a fixed hour of the day the script runs, animations,
// transitions and the text caret are off, and the pointer rests in a corner.
//
//   node e2e/screens.mjs --out /tmp/screens-before
import { mkdir } from 'node:fs/promises';
import { join, resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openEveryTitle, openLibrary, pageBundle, settingsFile, startDesktop, stopAll, waitForShell } from './harness.mjs';

const HOUR_MS = 3_600_000;
const DAY_MS = 24 * HOUR_MS;
const VIEWPORT = { width: 1600, height: 1000 };
// 10:00 UTC of today: the same picture all day long, and never more than a day
// before the desktop's clock, which drops programmes older than that.
const FROZEN_AT = Math.floor(Date.now() / DAY_MS) * DAY_MS + 10 * HOUR_MS;

const STILL = `
*, *::before, *::after {
  animation-duration: 0s !important;
  animation-delay: 0s !important;
  animation-iteration-count: 1 !important;
  transition: none !important;
  caret-color: transparent !important;
  scroll-behavior: auto !important;
}`;

const CHANNELS = ['24 News', 'Arte Nine', 'BBC World', 'City Sport', 'Daily Report', 'Harbour FM', 'Morning Show', 'Sport Two'];
const MOVIES = [
  ['601', 'Amber Coast', 30],
  ['602', 'Harbour Lights', 200],
  ['603', 'Quiet Rooms', 280],
  ['604', 'Night Train', 120],
];
const SERIES = ['701', 'Harbour Watch', 250];

const xmltvTime = (ms) => `${new Date(ms).toISOString().replace(/[-:T]/g, '').slice(0, 14)} +0000`;

// Half-hour programmes from twelve hours before the frozen clock to twelve after.
function guideXml() {
  const lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<tv>'];
  CHANNELS.forEach((name, i) => lines.push(`  <channel id="ch${i}.test"><display-name>${name}</display-name></channel>`));
  CHANNELS.forEach((_, i) => {
    for (let slot = -24; slot < 24; slot++) {
      const start = FROZEN_AT + slot * HOUR_MS / 2 - (i % 3) * 10 * 60_000;
      lines.push(
        `  <programme start="${xmltvTime(start)}" stop="${xmltvTime(start + HOUR_MS / 2)}" channel="ch${i}.test">` +
          `<title>Show ${slot + 24} on ${i + 1}</title><desc>Episode ${slot + 24} of the channel's own show.</desc></programme>`,
      );
    }
  });
  lines.push('</tv>');
  return `${lines.join('\n')}\n`;
}

function poster(hue, letter) {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="300" height="450"><rect width="300" height="450" fill="hsl(${hue},55%,35%)"/><text x="150" y="260" font-size="140" font-family="sans-serif" fill="#fff" text-anchor="middle">${letter}</text></svg>`;
}
const BACKDROP =
  '<svg xmlns="http://www.w3.org/2000/svg" width="1280" height="720"><rect width="1280" height="720" fill="#1c2a44"/><circle cx="900" cy="200" r="260" fill="#33507a"/></svg>';
const LOGO = (hue) => `<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><rect width="64" height="64" rx="12" fill="hsl(${hue},60%,50%)"/></svg>`;

function providerScript(base) {
  const image = (body) => ({ headers: { 'Content-Type': 'image/svg+xml' }, body });
  const episode = (id, number, title) => ({
    id,
    episode_num: number,
    title,
    container_extension: 'mp4',
    info: { duration_secs: 2700, plot: `${title}: the harbour never sleeps.`, releasedate: `2021-03-0${number}` },
  });
  return {
    paths: Object.fromEntries([
      ['/img/backdrop.svg', image(BACKDROP)],
      ...[...MOVIES, SERIES].map(([id, name, hue]) => [`/img/${id}.svg`, image(poster(hue, name[0]))]),
      ...CHANNELS.map((_, i) => [`/logo/${i}.svg`, image(LOGO(i * 45))]),
    ]),
    xtream: {
      screens: {
        password: 'pw',
        actions: {
          get_live_categories: {
            json: [
              { category_id: '1', category_name: 'News', parent_id: 0 },
              { category_id: '2', category_name: 'Sport', parent_id: 0 },
            ],
          },
          get_live_streams: {
            json: CHANNELS.map((name, i) => ({
              num: i + 1,
              name,
              stream_type: 'live',
              stream_id: 100 + i,
              category_id: name.includes('Sport') ? '2' : '1',
              epg_channel_id: `ch${i}.test`,
              stream_icon: `${base}/logo/${i}.svg`,
              tv_archive: i % 4 === 0 ? 1 : 0,
            })),
          },
          get_vod_categories: { json: [{ category_id: '10', category_name: 'Movies-Drama', parent_id: 0 }] },
          get_vod_streams: {
            json: MOVIES.map(([id, name]) => ({
              stream_id: Number(id),
              name,
              category_id: '10',
              container_extension: 'mp4',
              stream_icon: `${base}/img/${id}.svg`,
              rating: '6.8',
              added: String(1_700_000_000 + Number(id)),
            })),
          },
          'get_vod_info?vod_id=602': {
            json: {
              info: {
                plot: 'Two lighthouse keepers trade letters across a winter strait.',
                genre: 'Drama, Romance',
                duration: '01:52:00',
                duration_secs: '6720',
                cast: 'Mara Lind, Otto Brenner, Ilse Vogt',
                director: 'Jonas Hale',
                releasedate: '2018-11-02',
                rating: '7.2',
                backdrop_path: [`${base}/img/backdrop.svg`],
                video: { width: 1920, height: 1080, codec_name: 'h264' },
                audio: { codec_name: 'eac3', channels: 6 },
              },
              movie_data: { stream_id: 602, container_extension: 'mkv' },
            },
          },
          get_series_categories: { json: [{ category_id: '20', category_name: 'Series-Crime', parent_id: 0 }] },
          get_series: {
            json: [
              {
                series_id: Number(SERIES[0]),
                name: SERIES[1],
                category_id: '20',
                cover: `${base}/img/${SERIES[0]}.svg`,
                plot: 'A port town and its night shift.',
                genre: 'Crime, Drama',
                rating: '8.1',
                releaseDate: '2021-03-01',
              },
            ],
          },
          get_series_info: {
            json: {
              episodes: {
                1: [episode('9101', 1, 'Arrival'), episode('9102', 2, 'Low Tide'), episode('9103', 3, 'Fog')],
                2: [episode('9201', 1, 'Return')],
              },
            },
          },
        },
        xmltv: guideXml(),
      },
    },
  };
}

// Calls a desktop command until the desktop has set up the state it needs.
async function invokeSync(page, command, source) {
  for (let attempt = 0; ; attempt++) {
    const answer = await page.evaluate(
      ([name, s]) =>
        window.__SHELL_INTERNALS__
          .invoke(name, { sourceId: s.id, baseUrl: s.url, username: s.username, password: s.password, userAgent: null })
          .then(() => null, (error) => String(error)),
      [command, source],
    );
    if (answer === null) return;
    if (!/^state not managed/.test(answer) || attempt >= 100) throw new Error(`${command} failed: ${answer}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Loads the page afresh with the clock frozen and motion stopped.
async function reload(page, script) {
  await page.reload({ waitUntil: 'load' });
  await waitForShell(page);
  await page.addScriptTag({ content: script });
  await page.addStyleTag({ content: STILL });
}

// Waits until fonts and images are in, nothing scrolls any more and nothing is left to paint.
async function settle(page) {
  await page.mouse.move(VIEWPORT.width - 1, VIEWPORT.height - 1);
  await page.evaluate(() => document.fonts.ready);
  await page.waitForFunction(() => [...document.images].every((img) => img.complete), undefined, { timeout: 20_000 });
  await page.waitForFunction(() => {
    const offsets = [...document.querySelectorAll('*')].filter((e) => e.scrollTop > 0).map((e) => e.scrollTop).join();
    const same = offsets === window.__screensOffsets;
    window.__screensOffsets = offsets;
    return same;
  }, undefined, { polling: 300, timeout: 20_000 });
  await page.waitForTimeout(800);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

// Stops the channel a click started, so that its loading or failing does not show behind later screens.
async function stopPlayback(page) {
  const stop = page.getByRole('button', { name: 'Stop', exact: true });
  await stop.click();
  await stop.waitFor({ state: 'detached', timeout: 10_000 });
  // A load under way may still answer after the stop; the bar must stay gone.
  await page.waitForTimeout(2_000);
  await stop.waitFor({ state: 'detached', timeout: 10_000 });
}

async function main() {
  const { values } = parseArgs({ options: { out: { type: 'string' } } });
  if (!values.out) throw new Error('usage: node e2e/screens.mjs --out <folder>');
  const out = resolve(values.out);
  await mkdir(out, { recursive: true });

  const provider = await startFakeProvider({});
  await provider.setScript(providerScript(provider.url));
  const desktop = await startDesktop({
    prepareHome: settingsFile({
      allowLanSources: true,
      categoriesHidden: false,
      channelSortOrder: 'alphabetical',
      navHiddenTabs: [],
      logoCacheEnabled: false,
    }),
  });
  const browser = await launchBrowser();
  try {
    const context = await browser.newContext({ bypassCSP: true, viewport: VIEWPORT });
    await context.clock.setFixedTime(FROZEN_AT);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(desktop.url, { waitUntil: 'load' });
    await waitForShell(page, errors);
    const script = await pageBundle(
      "export * as sources from './src/sources/syncEngine.ts';\nexport { db } from './src/data/database.ts';\n",
      'zelmoScreens',
    );
    await page.addScriptTag({ content: script });
    await openLibrary(page, 'zelmoScreens');

    const source = { id: 'sc', name: 'Screens TV', type: 'xtream', url: provider.url, username: 'screens', password: 'pw', enabled: true };
    const synced = await page.evaluate(async (s) => {
      await window.storage.saveSource(s);
      const stored = (await window.storage.getSources()).data.find((x) => x.id === s.id);
      for (let attempt = 0; ; attempt++) {
        const answer = await window.zelmoScreens.sources.syncSource(stored);
        if (answer.success || !/^state not managed/.test(answer.error) || attempt >= 100) return answer;
        await new Promise((r) => setTimeout(r, 100));
      }
    }, source);
    if (!synced.success) throw new Error(`the live sync failed: ${JSON.stringify(synced)}`);
    await invokeSync(page, 'sync_xtream_vod_movies', source);
    await invokeSync(page, 'sync_xtream_vod_series', source);
    // The syncs ran in the script's own copy of the data layer: the page starts afresh.
    await reload(page, script);

    const shot = async (name) => {
      await settle(page);
      await page.screenshot({ path: join(out, `${name}.png`) });
      process.stdout.write(`${name}.png\n`);
    };

    // Live TV: a category chosen in the sidebar, a channel selected.
    await page.locator('.nav-button[data-view="guide"]').click();
    const sidebar = page.locator('.category-sidebar');
    const sourceRow = sidebar.locator('.sidebar-source', { hasText: 'Screens TV' });
    await sourceRow.waitFor({ timeout: 30_000 });
    if ((await sourceRow.getAttribute('aria-expanded')) !== 'true') await sourceRow.click();
    await sidebar.locator('.sidebar-category', { hasText: /^News\d+$/ }).click();
    await page.waitForFunction(() => document.querySelectorAll('.guide-grid .guide-channel-cell').length === 6);
    await page.locator('.guide-grid .program-block.current').first().waitFor({ timeout: 20_000 });
    await page.locator('.guide-grid .guide-channel-cell[data-index="1"]').click();
    await page.locator('.program-details .program-details-view-all').waitFor({ timeout: 20_000 });
    await shot('live-tv');
    await stopPlayback(page);

    // The guide: every channel, the sidebar closed, programmes across the lanes.
    await sidebar.locator('.sidebar-category', { hasText: /^Sport\d+$/ }).click();
    await page.waitForFunction(() => document.querySelectorAll('.guide-grid .guide-channel-cell').length === 2);
    await page.evaluate(async () => {
      await window.storage.updateSettings({ categoriesHidden: true });
      const mirror = JSON.parse(localStorage.getItem('app-settings') ?? '{}');
      localStorage.setItem('app-settings', JSON.stringify({ ...mirror, categoriesHidden: true }));
    });
    await reload(page, script);
    if (!(await page.locator('.guide-page').count())) await page.locator('.nav-button[data-view="guide"]').click();
    await page.locator('.guide-grid .program-block.current').first().waitFor({ timeout: 20_000 });
    await shot('guide');

    // Settings: the sources editor with the synced account, its form, and two tabs of controls.
    await page.locator('.title-bar-settings').click();
    const editor = page.locator('.settings-content .sources-editor');
    await editor.locator('.source-item').first().waitFor({ timeout: 10_000 });
    await shot('sources');
    await editor.getByRole('button', { name: '+ Add Playlist' }).click();
    await editor.locator('form.source-form').waitFor();
    await shot('sources-form');
    await editor.locator('form.source-form').getByRole('button', { name: 'Cancel' }).click();
    for (const tab of ['playback', 'theme', 'ui']) {
      await page.locator(`.settings-nav-item[data-key="${tab}"]`).click();
      await page.locator(`.settings-overlay .settings-panel[data-tab="${tab}"]`).waitFor();
      await shot(`settings-${tab}`);
    }
    await page.keyboard.press('Escape');
    await page.locator('.settings-overlay').waitFor({ state: 'detached' });

    // Movies: the browse grid and a movie's page.
    await openEveryTitle(page, 'movie');
    const movies = page.locator('.view-panel-movies');
    await movies.getByText(`${MOVIES.length} items`).waitFor({ timeout: 20_000 });
    await shot('movies');
    // The focus ring as the keyboard shows it: on a poster card (reached back
    // by Shift+Tab, so the focus counts as a keyboard's) and on the title bar's
    // search field.
    await movies.locator('.vod-browse .media-card').first().focus();
    await page.keyboard.press('Tab');
    await page.keyboard.press('Shift+Tab');
    await shot('movies-card-focused');
    await page.locator('.title-bar-search-input').focus();
    await shot('search-focused');
    await page.evaluate(() => document.activeElement?.blur());
    await movies.locator('.media-card', { hasText: 'Harbour Lights' }).click();
    const movie = movies.locator('.vod-detail');
    await movie.locator('.vod-detail-plot', { hasText: 'lighthouse keepers' }).waitFor({ timeout: 20_000 });
    await page.waitForFunction(() => {
      const img = document.querySelector('.vod-detail-backdrop');
      return img !== null && img.complete && img.naturalWidth > 0;
    });
    await shot('movie');
    await page.keyboard.press('Escape');
    await movie.waitFor({ state: 'detached' });

    // A series' page with its seasons and episodes.
    await openEveryTitle(page, 'series');
    const seriesScreen = page.locator('.view-panel-series');
    await seriesScreen.locator('.media-card', { hasText: SERIES[1] }).click();
    const series = seriesScreen.locator('.vod-detail');
    await series.getByRole('tab', { name: 'Season 2' }).waitFor({ timeout: 20_000 });
    await series.locator('.vod-episode', { hasText: 'Low Tide' }).waitFor();
    await shot('series');

    if (errors.length > 0) throw new Error(`the page had script errors: ${JSON.stringify(errors)}`);
  } finally {
    await stopAll(() => browser.close(), () => desktop.stop(), () => provider.stop());
  }
}

main().then(
  () => process.exit(0),
  (error) => {
    console.error(error);
    process.exit(1);
  },
);
