// A new user's first run, from an empty window to a playing channel and a
// playing movie, through the screens alone: nothing is prepared in the data
// folder and nothing is called from the page; the walk uses the mouse and the
// keyboard only. The one desktop dialog on the way (the question before local
// network sources go on) takes a scripted "yes", which stands for the user's
// click in the desktop's own window.
//
// The fake provider on 127.0.0.1 serves a 2,000-channel M3U in 20 groups with
// an XMLTV guide for its first channels, an Xtream account with live
// channels and movies, and small all-text YUV4MPEG2 clips as the streams
// (mpv plays them without picture under the test bridge).
//
// The steps run in order on one window; a failed step fails its own test
// with its name, and every later step fails as not reached, so the report
// tells where the road is broken. Screenshots (1600x1000), one a step, go to
// ZELMO_E2E_SHOTS, else to test-results/first_run; a failed step leaves one
// named "-failed".
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { startFakeProvider } from './fake_provider.mjs';
import { browserForFile, startDesktop, stopAll, waitForShell } from './harness.mjs';

const uiDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const shots = process.env.ZELMO_E2E_SHOTS ?? join(uiDir, 'test-results', 'first_run');

// Generous: the machine may be loaded, and a sync of 2,000 channels is real work.
const STEP_TIMEOUT_MS = 180_000;
const SHORT_MS = 15_000;
const SYNC_MS = 60_000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// ---------------------------------------------------------------------------
// What the walk types and expects to read: the system's own texts.
// ---------------------------------------------------------------------------
const TEXT = {
  addPlaylist: 'Add a playlist',
  lanRefused: 'Local network sources are off. Turn on "Allow local network sources" in Settings → Security first.',
  openSecurity: 'Open Security settings',
  lanSwitch: 'Allow local network sources',
  wrongLogin: 'Wrong user name or password',
  // The counts of a synced row; the separator between the parts is the screen's.
  m3uCounts: /2,000 channels\s*[-–·]\s*20 categories/,
  xtreamCounts: /10 channels\s*[-–·]\s*2 categories\s*[-–·]\s*4 movies/,
  guideCounts: /300 channels.*900 programs/i,
  noChannels: 'No channels',
};

// ---------------------------------------------------------------------------
// Where each screen's controls are: one small helper per screen, so that a
// renamed class or label is changed here only.
// ---------------------------------------------------------------------------
const ui = (page) => {
  const settings = page.getByRole('dialog', { name: 'Settings' });
  const sourcesTab = page.locator('.settings-content .sources-editor');
  const sourceForm = sourcesTab.locator('form.source-form');
  const epgLinks = sourcesTab.locator('.epg-links');
  const rowNamed = (list, name) =>
    list.locator('.source-item', { has: page.locator('.source-name', { hasText: new RegExp(`^${name}$`) }) });
  const titleBar = page.locator('.title-bar');
  const movies = page.locator('.view-panel-movies');
  return {
    focused: page.locator(':focus'),
    welcome: { addPlaylist: page.getByRole('button', { name: TEXT.addPlaylist, exact: true }) },
    settings: {
      dialog: settings,
      closeButton: settings.getByRole('button', { name: 'Close', exact: true }),
      sidebarTab: (name) => page.locator('.settings-sidebar').getByRole('button', { name, exact: true }),
    },
    sources: {
      tab: sourcesTab,
      subTab: (name) => sourcesTab.getByRole('tab', { name, exact: true }),
      addButton: sourcesTab.getByRole('button', { name: /Add Playlist$/ }),
      form: {
        root: sourceForm,
        type: (name) => sourceForm.getByRole('radio', { name }),
        name: sourceForm.getByLabel('Name', { exact: true }),
        url: sourceForm.getByLabel(/^(Playlist URL|Server URL)$/),
        username: sourceForm.getByLabel('Username', { exact: true }),
        password: sourceForm.getByLabel('Password', { exact: true }),
        save: sourceForm.getByRole('button', { name: 'Save', exact: true }),
      },
      alert: (text) => sourcesTab.getByRole('alert').filter({ hasText: text }),
      openSecurity: sourcesTab.getByRole('button', { name: TEXT.openSecurity, exact: true }),
      row: (name) => rowNamed(sourcesTab.locator('.sources-list'), name),
      // A row as soon as its text shows this (the counts, a progress line).
      rowShowing: (name, text) => rowNamed(sourcesTab.locator('.sources-list'), name).filter({ hasText: text }),
    },
    security: {
      tab: page.locator('.settings-content .security-tab'),
      lanSwitch: page.locator('.settings-content').getByRole('switch', { name: TEXT.lanSwitch }),
    },
    epg: {
      addButton: epgLinks.getByRole('button', { name: /Add EPG$/ }).first(),
      form: sourcesTab.locator('form.epg-link-form'),
      row: (name) => rowNamed(epgLinks, name),
      rowShowing: (name, text) => rowNamed(epgLinks, name).filter({ hasText: text }),
    },
    guide: {
      liveTvButton: titleBar.getByRole('button', { name: 'Live TV', exact: true }),
      grid: page.locator('.guide-grid'),
      cells: page.locator('.guide-grid .guide-channel-cell'),
      cell: (name) => page.locator('.guide-grid .guide-channel-cell', { has: page.locator('.guide-channel-name', { hasText: new RegExp(`^${name}$`) }) }),
      // The empty state, wherever the page draws it.
      empty: page.locator('.guide-page').getByText(new RegExp(`^${TEXT.noChannels}`)),
      loading: page.locator('.guide-page').getByText(/Loading channels/),
      programme: (title) => page.locator('.guide-grid .program-block', { hasText: title }),
    },
    player: {
      chrome: page.locator('.player-chrome'),
      title: page.locator('.player-chrome .player-chrome-title'),
      // The bar's elapsed time once it has left 0:00.
      running: page.locator('.player-chrome .now-playing-time:not(.now-playing-remaining)', { hasText: /^(?!0:00$)\d+:\d\d$/ }),
      // The chrome while it names this and shows the playing state.
      playing: (name) => page.locator('.player-chrome[data-playing="true"]', { has: page.locator('.player-chrome-title', { hasText: name }) }),
    },
    vod: {
      moviesButton: titleBar.getByRole('button', { name: 'Movies', exact: true }),
      screen: movies,
      cards: movies.locator('.vod-browse .media-card'),
      focusedCard: movies.locator('.vod-browse .media-card:focus'),
      detail: movies.locator('.vod-detail'),
      play: movies.locator('.vod-detail').getByRole('button', { name: /^▶ Play$/ }),
    },
  };
};

// ---------------------------------------------------------------------------
// The provider's catalogue.
// ---------------------------------------------------------------------------
const CHANNELS = 2_000;
const GROUPS = 20;
const GUIDE_CHANNELS = 300;
const HOUR_MS = 3_600_000;
const M3U = { name: 'Walk TV', path: '/lists/walk.m3u' };
const GUIDE = { name: 'Walk guide', path: '/guides/walk.xml' };
const XTREAM = { name: 'Walk Xtream', user: 'walker', password: 'right', wrongPassword: 'wrong' };
const MOVIE = {
  id: 901,
  name: 'Amber Platform',
  plot: 'A night porter keeps the last train of the line waiting for one more passenger.',
};
const pad = (n, width) => String(n).padStart(width, '0');
const channelName = (i) => `Channel ${pad(i, 4)}`;

// 16x16 pixels at 5 frames a second, every byte a printable letter, so that
// a clip travels as the text of the script (a running provider takes at most
// 1 MB of script).
function textVideo(seconds) {
  const frame = `FRAME\n${'P'.repeat(16 * 16 * 1.5)}`;
  return `YUV4MPEG2 W16 H16 F5:1 Ip A1:1 C420jpeg\n${frame.repeat(5 * seconds)}`;
}

function playlist(base) {
  const lines = ['#EXTM3U'];
  for (let i = 1; i <= CHANNELS; i++) {
    const group = Math.ceil(i / (CHANNELS / GROUPS));
    lines.push(
      `#EXTINF:-1 tvg-id="ch${pad(i, 4)}.walk" tvg-name="${channelName(i)}" group-title="Group ${pad(group, 2)}",${channelName(i)}`,
      // One clip for every channel; the query (which the provider does not look at) keeps each address its own.
      `${base}/live/walk.y4m?channel=${i}`,
    );
  }
  return `${lines.join('\n')}\n`;
}

const xmltvTime = (ms) => `${new Date(ms).toISOString().replace(/[-:T]/g, '').slice(0, 14)} +0000`;

// Three programmes a channel: one on air now (for at least an hour after the start,
// so a walk that crosses the hour still finds it on air), the next two after it.
function guide(ids, now) {
  const start = Math.floor(now / HOUR_MS) * HOUR_MS - HOUR_MS;
  const lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<tv>'];
  for (const [id, name] of ids) lines.push(`<channel id="${id}"><display-name>${name}</display-name></channel>`);
  for (const [id, name] of ids) {
    [['Now on', 3], ['Next on', 1], ['Later on', 1]].reduce((at, [title, hours]) => {
      lines.push(`<programme start="${xmltvTime(at)}" stop="${xmltvTime(at + hours * HOUR_MS)}" channel="${id}"><title>${title} ${name}</title></programme>`);
      return at + hours * HOUR_MS;
    }, start);
  }
  lines.push('</tv>');
  return `${lines.join('\n')}\n`;
}

function xtreamAccount(now) {
  const live = Array.from({ length: 10 }, (_, i) => ({
    num: i + 1,
    name: `Xtream ${i + 1}`,
    stream_type: 'live',
    stream_id: 300 + i,
    category_id: String(1 + (i % 2)),
    epg_channel_id: `x${i + 1}.walk`,
  }));
  const movies = [MOVIE.name, 'Harbour Lights', 'Quiet Rooms', 'Paper Moons'].map((name, i) => ({
    stream_id: MOVIE.id + i,
    name,
    category_id: '10',
    container_extension: 'mp4',
    // The movie with the clip comes first whichever way the grid is sorted.
    rating: i === 0 ? '8.4' : '6.1',
    added: String(1_700_000_000 - i),
  }));
  return {
    password: XTREAM.password,
    actions: {
      get_live_categories: { json: [{ category_id: '1', category_name: 'Xtream News', parent_id: 0 }, { category_id: '2', category_name: 'Xtream Sport', parent_id: 0 }] },
      get_live_streams: { json: live },
      get_vod_categories: { json: [{ category_id: '10', category_name: 'Films', parent_id: 0 }] },
      get_vod_streams: { json: movies },
      get_series_categories: { json: [] },
      get_series: { json: [] },
      // The same facts for every movie of the account.
      get_vod_info: {
        json: {
          info: {
            plot: MOVIE.plot,
            genre: 'Drama, Mystery',
            duration_secs: 6720,
            duration: '01:52:00',
            cast: 'Mara Lind, Otto Brenner',
            director: 'Ilse Vogt',
            releasedate: '2019-05-01',
            rating: '7.1',
          },
          movie_data: { stream_id: MOVIE.id, container_extension: 'mp4' },
        },
      },
    },
    xmltv: guide(live.map((c) => [c.epg_channel_id, c.name]), now),
  };
}

function providerScript(base) {
  const now = Date.now();
  const ids = Array.from({ length: GUIDE_CHANNELS }, (_, i) => [`ch${pad(i + 1, 4)}.walk`, channelName(i + 1)]);
  const video = (seconds) => ({ headers: { 'Content-Type': 'video/x-yuv4mpegpipe', 'Accept-Ranges': 'bytes' }, body: textVideo(seconds) });
  return {
    paths: {
      [M3U.path]: playlist(base),
      [GUIDE.path]: guide(ids, now),
      '/live/walk.y4m': video(120),
      [`/movie/${XTREAM.user}/${XTREAM.password}/${MOVIE.id}.mp4`]: video(60),
    },
    xtream: { [XTREAM.user]: xtreamAccount(now) },
  };
}

describe('a new user’s first run, from an empty window to a playing channel', () => {
  const shared = browserForFile();
  let provider;
  let page;
  let folder;
  let $;
  const pageErrors = [];
  let broken = null;

  before(
    async () => {
      provider = await startFakeProvider({});
      const script = providerScript(provider.url);
      const size = Buffer.byteLength(JSON.stringify(script));
      assert.ok(size < 1_000_000, `the provider's script is ${size} bytes; a running provider takes at most 1 MB`);
      await provider.setScript(script);
      // The desktop's own dialog asks once, before local network sources go on: "yes".
      folder = await mkdtemp(join(tmpdir(), 'zelmo-first-run-'));
      await writeFile(join(folder, 'answers.json'), JSON.stringify([true]));
      const desktop = await startDesktop({ env: { ZELMO_TEST_DIALOG_ANSWERS: join(folder, 'answers.json') } });
      shared.desktops.push(desktop);
      const context = await shared.browser.newContext({ viewport: { width: 1600, height: 1000 } });
      page = await context.newPage();
      page.on('pageerror', (error) => pageErrors.push(error.message));
      await page.goto(desktop.url, { waitUntil: 'load' });
      await waitForShell(page, pageErrors);
      $ = ui(page);
      await mkdir(shots, { recursive: true });
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  // The browser and the desktop end after the file (browserForFile).
  after(() => stopAll(() => provider?.stop(), () => folder && rm(folder, { recursive: true, force: true })));

  const shot = (name) => page.screenshot({ path: join(shots, `${name}.png`) });

  /** Waits until `check` answers true, reading the page through locators only. */
  async function until(check, what, timeoutMs = SHORT_MS) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      if (await check().catch(() => false)) return;
      if (Date.now() > deadline) assert.fail(`${what} (waited ${timeoutMs / 1000} s)`);
      await sleep(100);
    }
  }

  /** Waits for `locator`; a failure says what the user did not see. */
  async function shows(locator, what, timeoutMs = SHORT_MS) {
    await locator.waitFor({ timeout: timeoutMs }).catch(() => assert.fail(`${what} (waited ${timeoutMs / 1000} s)`));
  }

  /** Types into a field as the user does: a click into it, everything in it selected, then the keys. */
  async function typeInto(field, text) {
    await field.click();
    await page.keyboard.press('Control+A');
    await page.keyboard.type(text);
  }

  /**
   * One step of the walk as a test of its own, named by its number; `shotName`
   * is its screenshot. A step after a failed one fails as not reached.
   */
  function step(number, title, shotName, body) {
    const name = `${pad(number, 2)}. ${title}`;
    test(name, { timeout: STEP_TIMEOUT_MS }, async () => {
      if (broken !== null) assert.fail(`step ${name} not reached: step ${broken} failed first`);
      const errorsBefore = pageErrors.length;
      try {
        await body();
        assert.deepEqual(pageErrors.slice(errorsBefore), [], 'the page had script errors');
        await shot(`${pad(number, 2)}-${shotName}`);
      } catch (error) {
        broken = name;
        await shot(`${pad(number, 2)}-${shotName}-failed`).catch(() => undefined);
        throw new Error(`step ${name}: ${error.message}`, { cause: error });
      }
    });
  }

  step(1, 'the first start shows the welcome state with "Add a playlist" focused', 'welcome', async () => {
    await shows($.welcome.addPlaylist, `the start view shows no "${TEXT.addPlaylist}" button`, 30_000);
    await shows($.welcome.addPlaylist.and($.focused), `"${TEXT.addPlaylist}" is shown but does not have the focus`);
  });

  step(2, '"Add a playlist" opens Settings on Playlist Sources with the add form', 'add-form', async () => {
    await $.welcome.addPlaylist.click();
    await shows($.settings.dialog, 'Settings did not open');
    await shows($.sources.form.root, 'Settings opened without the add-source form');
    assert.equal(await $.sources.subTab('Playlist Sources').getAttribute('aria-selected'), 'true');
  });

  step(3, 'an M3U on this computer is refused while local network sources are off, with the way to Security', 'lan-refused', async () => {
    const form = $.sources.form;
    await form.type('M3U Playlist').click();
    await typeInto(form.name, M3U.name);
    await typeInto(form.url, `${provider.url}${M3U.path}`);
    await form.save.click();
    await shows($.sources.alert(TEXT.lanRefused), `no alert "${TEXT.lanRefused}"`);
    await shows($.sources.openSecurity, `the refusal has no button "${TEXT.openSecurity}"`);
    assert.equal(await $.sources.row(M3U.name).count(), 0, 'a refused source was stored');
  });

  step(4, '"Open Security settings" focuses the switch; Space turns it on after the desktop asked', 'security-on', async () => {
    await $.sources.openSecurity.click();
    await shows($.security.tab, 'the Security tab did not open');
    await shows($.security.lanSwitch.and($.focused), `the Security tab shows, but "${TEXT.lanSwitch}" does not have the focus`);
    assert.equal(await $.security.lanSwitch.isChecked(), false);
    await page.keyboard.press('Space');
    // The desktop asked "Allow this program to open addresses on this computer and your home network?"; the script said yes.
    await until(async () => (await $.security.lanSwitch.isChecked()) && (await $.security.lanSwitch.isEnabled()), 'the switch did not turn on');
  });

  step(5, 'back on Sources the form kept its values; Save stores the M3U and syncs it at once', 'm3u-synced', async () => {
    await $.settings.sidebarTab('Sources').click();
    const form = $.sources.form;
    await shows(form.root, 'the add-source form is gone after the trip to Security');
    assert.equal(await form.name.inputValue(), M3U.name, 'the name typed before the trip to Security is gone');
    assert.equal(await form.url.inputValue(), `${provider.url}${M3U.path}`, 'the address typed before the trip to Security is gone');
    await form.save.click();
    const row = $.sources.row(M3U.name);
    await shows(row, `no row "${M3U.name}" after Save`);
    // The progress may be over before it is seen: either it or the result comes without a press.
    const progress = $.sources.rowShowing(M3U.name, /Channels:/);
    const synced = $.sources.rowShowing(M3U.name, TEXT.m3uCounts);
    await progress.or(synced).first().waitFor({ timeout: SYNC_MS }).catch(async () => {
      assert.fail(`saving started no sync: the row shows ${JSON.stringify(await row.innerText())}`);
    });
    if (await progress.isVisible()) await shot('05-m3u-syncing');
    await synced.waitFor({ timeout: SYNC_MS }).catch(async () => {
      assert.fail(`the row never showed "2,000 channels - 20 categories"; it shows: ${JSON.stringify(await row.innerText())}`);
    });
  });

  step(6, 'the Xtream account: a wrong password is refused with nothing stored, the right one syncs with its movies', 'xtream-synced', async () => {
    await $.sources.addButton.click();
    const form = $.sources.form;
    await shows(form.root, 'the add-source form did not open');
    await form.type('Xtream Codes').click();
    await typeInto(form.name, XTREAM.name);
    await typeInto(form.url, provider.url);
    await typeInto(form.username, XTREAM.user);
    await typeInto(form.password, XTREAM.wrongPassword);
    await form.save.click();
    await form.root.getByText(TEXT.wrongLogin).waitFor({ timeout: SYNC_MS }).catch(async () => {
      assert.fail(`a wrong password was not refused with "${TEXT.wrongLogin}"; the form shows: ${JSON.stringify(await form.root.innerText().catch(() => '(gone)'))}`);
    });
    await shot('06-xtream-wrong-password');
    assert.equal(await $.sources.row(XTREAM.name).count(), 0, 'the account with the wrong password was stored');
    await typeInto(form.password, XTREAM.password);
    await form.save.click();
    const row = $.sources.row(XTREAM.name);
    await shows(row, `no row "${XTREAM.name}" after Save with the right password`, SYNC_MS);
    await $.sources.rowShowing(XTREAM.name, TEXT.xtreamCounts).waitFor({ timeout: SYNC_MS }).catch(async () => {
      assert.fail(`the row never showed "10 channels - 2 categories - 4 movies"; it shows: ${JSON.stringify(await row.innerText())}`);
    });
  });

  step(7, 'a guide link added on EPG Sources is fetched at once and its row shows what it brought', 'guide-link', async () => {
    await $.sources.subTab('EPG Sources').click();
    await $.epg.addButton.click();
    const form = $.epg.form;
    await shows(form, 'the guide link form did not open');
    await typeInto(form.getByLabel('Name', { exact: true }), GUIDE.name);
    await typeInto(form.getByLabel('EPG URL', { exact: true }), `${provider.url}${GUIDE.path}`);
    await form.getByLabel(M3U.name, { exact: true }).click();
    await form.getByRole('button', { name: 'Save', exact: true }).click();
    const row = $.epg.row(GUIDE.name);
    await shows(row, `no row "${GUIDE.name}" after Save`);
    await $.epg.rowShowing(GUIDE.name, TEXT.guideCounts).waitFor({ timeout: SYNC_MS }).catch(async () => {
      assert.fail(`the guide link's row never showed its result (${TEXT.guideCounts}); it shows: ${JSON.stringify(await row.innerText())}`);
    });
  });

  step(8, 'Live TV shows the channels (never "No channels" on the way) with the guide’s programmes', 'live-tv', async () => {
    await page.keyboard.press('Escape');
    await $.settings.dialog.waitFor({ state: 'detached', timeout: SHORT_MS }).catch(() => assert.fail('Escape did not close Settings'));
    await $.guide.liveTvButton.click();
    // Watched from the click until the first channel shows: the empty state must never come up meanwhile.
    const deadline = Date.now() + SYNC_MS;
    let sawLoading = false;
    while ((await $.guide.cells.count()) === 0) {
      assert.equal(await $.guide.empty.count(), 0, `the guide said "${TEXT.noChannels}" while its channels were loading`);
      sawLoading ||= (await $.guide.loading.count()) > 0;
      assert.ok(Date.now() < deadline, 'no channel showed in the guide');
      await sleep(25);
    }
    process.stderr.write(`[first run] the guide's loading state was ${sawLoading ? 'seen' : 'not seen (the list came quickly)'}\n`);
    await shows($.guide.cell(channelName(1)), `the guide does not list "${channelName(1)}"`);
    await shows($.guide.programme(`Now on ${channelName(1)}`).first(), `the guide shows no programme of "${channelName(1)}"`, SYNC_MS);
  });

  step(9, 'a click on a channel row plays it: the player names it and shows it playing', 'channel-playing', async () => {
    await $.guide.cell(channelName(1)).click();
    await shows($.player.title.filter({ hasText: new RegExp(`^${channelName(1)}$`) }), `the player does not name "${channelName(1)}"`);
    await $.player.playing(channelName(1)).waitFor({ timeout: SYNC_MS }).catch(async () => {
      assert.fail(`the player never showed the playing state; its chrome: ${JSON.stringify(await $.player.chrome.innerText().catch(() => '(none)'))}`);
    });
    // The channel's loading card gives way to its picture once playback has begun.
    await until(async () => (await page.locator('.player-overlay').count()) === 0, 'the player still shows its loading card', SYNC_MS);
  });

  step(10, 'Movies: a card opened by keyboard shows the provider’s plot, and Play plays the movie', 'movie-playing', async () => {
    await shows($.vod.moviesButton, 'the title bar has no "Movies" button');
    await $.vod.moviesButton.click();
    await $.vod.screen.locator('.vod-sidebar-fixed', { hasText: 'All Movies' }).click();
    await shows($.vod.cards.first(), 'the movie grid shows no movie', SYNC_MS);
    // Tab moves through the screen's controls until a movie card has the focus.
    for (let presses = 0; (await $.vod.focusedCard.count()) === 0; presses++) {
      assert.ok(presses < 100, 'no movie card took the focus within 100 presses of Tab');
      await page.keyboard.press('Tab');
    }
    const title = (await $.vod.focusedCard.locator('.media-card-title').textContent())?.trim();
    await page.keyboard.press('Enter');
    await shows($.vod.detail.getByRole('heading', { name: title }), `Enter on the card of "${title}" opened no movie page`);
    await shows($.vod.detail.getByText(MOVIE.plot), `the movie page of "${title}" does not show the provider's plot`, SYNC_MS);
    await shot('10-movie-page');
    await $.vod.play.click();
    await shows($.player.title.filter({ hasText: title }), `the player does not name "${title}"`);
    await shows($.player.playing(title), `the player never showed "${title}" playing`, SYNC_MS);
    await shows($.player.running, `the position of "${title}" never moved past 0:00`, SYNC_MS);
  });
});
