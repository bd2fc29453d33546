// The now-playing bar in the real desktop (test bridge) with real mpv: a
// synced account of the fake provider with an archive channel whose past
// programme plays from the guide through its timeshift address, the bar's
// live state along the bottom edge in the theme's live colour, what it
// leaves after Stop, and the playing stream the desktop is told of.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, reloadWithSettings, settingsFile, startDesktop, stopAll, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;
const HOUR_MS = 3_600_000;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'now_playing');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const xmltvTime = (ms) => `${new Date(ms).toISOString().replace(/[-:T]/g, '').slice(0, 14)} +0000`;

// 16x16 pixels at 25 frames a second, every byte printable (see playback.test.mjs).
function textVideo(seconds) {
  const frame = `FRAME\n${'P'.repeat(16 * 16 * 1.5)}`;
  return `YUV4MPEG2 W16 H16 F25:1 Ip A1:1 C420jpeg\n${frame.repeat(25 * seconds)}`;
}

function guide(now) {
  const minute = Math.floor(now / 60_000) * 60_000;
  const programme = (start, stop, title) => `  <programme start="${xmltvTime(start)}" stop="${xmltvTime(stop)}" channel="arc.test"><title>${title}</title></programme>`;
  return [
    '<?xml version="1.0" encoding="UTF-8"?>',
    '<tv>',
    '  <channel id="arc.test"><display-name>Archive One</display-name></channel>',
    programme(minute - 50 * 60_000, minute - 10 * 60_000, 'Morning Archive'),
    programme(minute - 10 * 60_000, minute + 2 * HOUR_MS, 'Long Current'),
    '</tv>',
    '',
  ].join('\n');
}

describe('the now-playing bar', () => {
  let provider;
  let desktop;
  let browser;
  let page;
  let script;
  let videoAnswer;
  let bundle;
  const pageErrors = [];

  before(
    async () => {
      const video = { headers: { 'Content-Type': 'video/x-yuv4mpegpipe' }, body: textVideo(25) };
      provider = await startFakeProvider({});
      script = {
        xtream: {
          lena: {
            password: 'live',
            actions: {
              get_live_categories: { json: [{ category_id: '1', category_name: 'News', parent_id: 0 }] },
              get_live_streams: { json: [{ num: 1, name: 'Archive One', stream_type: 'live', stream_id: 100, category_id: '1', epg_channel_id: 'arc.test', tv_archive: 1, tv_archive_duration: 7 }] },
            },
            xmltv: guide(Date.now()),
          },
        },
        paths: { '/live/lena/live/100.ts': video, '/live/lena/live/100.m3u8': video },
      };
      videoAnswer = video;
      await provider.setScript(script);
      desktop = await startDesktop({
        prepareHome: settingsFile({ allowLanSources: true, categoriesHidden: false }),
      });
      browser = await launchBrowser();
      bundle = await pageBundle("export * as sources from './src/sources/syncEngine.ts';\nexport { db } from './src/data/database.ts';\n", 'zelmoBar');
      page = await openPageWithScript(browser, desktop, bundle, { viewport: { width: 1600, height: 1000 }, pageErrors });
      await openLibrary(page, 'zelmoBar');
      const source = { id: 'np', name: 'Lena TV', type: 'xtream', url: provider.url, username: 'lena', password: 'live', enabled: true };
      const result = await page.evaluate(async (s) => {
        await window.storage.saveSource(s);
        const stored = (await window.storage.getSources()).data.find((x) => x.id === s.id);
        for (let attempt = 0; ; attempt++) {
          const answer = await window.zelmoBar.sources.syncSource(stored);
          if (answer.success || !/^state not managed/.test(answer.error) || attempt >= 100) return answer;
          await sleep(100);
        }
        function sleep(ms) {
          return new Promise((r) => setTimeout(r, ms));
        }
      }, source);
      assert.deepEqual(result, { success: true });
      // The sync ran in the test's own data layer: the page starts afresh to read it.
      await page.reload({ waitUntil: 'load' });
      await waitForShell(page, pageErrors);
      await recordReports();
      await mkdir(shots, { recursive: true });
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => provider?.stop()));

  // Every report of the playing stream the page sends the desktop, and the last time-shift report it heard.
  async function recordReports() {
    await page.evaluate(() => {
      const internals = window.__SHELL_INTERNALS__;
      const invoke = internals.invoke.bind(internals);
      window.__playingStreams = [];
      internals.invoke = (cmd, args, options) => {
        if (cmd === 'update_playing_stream') window.__playingStreams.push(args);
        return invoke(cmd, args, options);
      };
    });
    await page.evaluate(async () => {
      const internals = window.__SHELL_INTERNALS__;
      const handler = internals.transformCallback((event) => (window.__timeshift = event.payload));
      await internals.invoke('plugin:event|listen', { event: 'timeshift-update', target: { kind: 'Any' }, handler });
    });
  }

  // The source's News category in the open guide's sidebar.
  async function chooseNews() {
    const sourceRow = page.locator('.category-sidebar .sidebar-source', { hasText: 'Lena TV' });
    await sourceRow.waitFor({ timeout: 30_000 });
    if ((await sourceRow.getAttribute('aria-expanded')) !== 'true') await sourceRow.click();
    await page.locator('.category-sidebar .sidebar-category', { hasText: /^News\d+$/ }).click();
  }

  const bar = () => page.locator('.now-playing-bar');
  const property = (name) => page.evaluate((n) => window.__SHELL_INTERNALS__.invoke('mpv_get_property', { name: n }), name);
  const playingStreams = () => page.evaluate(() => window.__playingStreams);

  async function assertAtBottomEdge() {
    const box = await bar().boundingBox();
    assert.ok(box !== null);
    assert.ok(Math.abs(box.y + box.height - 1000) <= 1, `the bar ends at ${box.y + box.height}`);
    assert.equal(Math.round(box.width), 1600);
  }
  async function assertNoKeyText() {
    const text = await bar().textContent();
    assert.doesNotMatch(text, /\b(player|common|time|epg):[a-zA-Z]/);
  }

  test('a past programme clicked in the guide plays from its timeshift address; the bar shows catch-up', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('.nav-button[data-view="guide"]').click();
    await chooseNews();
    // The guide opens at the current whole hour; an hour back the past programme (50 to 10 minutes ago) lies wholly
    // in the window, whatever the minute the walk runs at.
    await page.locator('.guide-grid .guide-nav-previous').click();
    const past = page.locator('.guide-grid [data-program-id]', { hasText: 'Morning Archive' });
    await past.waitFor({ timeout: 30_000 }).catch(async (error) => {
      await page.screenshot({ path: join(shots, 'guide-failed.png') });
      throw error;
    });
    await past.click();
    for (let i = 0; i < 200 && !String(await property('path').catch(() => '')).includes('/timeshift/'); i++) await sleep(100);
    assert.match(String(await property('path')), /\/timeshift\/lena\/live\/40\/\d{4}-\d\d-\d\d:\d\d-\d\d\/100\.ts$/);
    assert.ok((await provider.targets()).some((target) => target.includes('/timeshift/lena/live/')), 'the provider was asked for the archive');
    // The archive's address depends on the clock: it is served from now on, and the programme asked for again.
    const archivePath = new URL(String(await property('path'))).pathname;
    await provider.setScript({ ...script, paths: { ...script.paths, [archivePath]: videoAnswer } });
    await past.click();
    await bar().locator('.now-playing-go-live').waitFor({ timeout: 20_000 });
    await page.locator('.nav-button[data-view="guide"]').click();
    await page.mouse.move(800, 980);
    await assertAtBottomEdge();
    await assertNoKeyText();
    await page.screenshot({ path: join(shots, 'catchup-clean.png') });
  });

  test('a live channel in the clean layout: the live state in the live colour along the bottom edge, and LIVE back to the edge', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('zelmo:play-channel', { detail: { streamId: 'np_100' } })));
    await bar().and(page.locator('[data-playing="true"]')).waitFor({ timeout: 30_000 });
    await bar().locator('.now-playing-live-badge, .now-playing-live-button').first().waitFor({ timeout: 20_000 }).catch(async (error) => {
      await page.screenshot({ path: join(shots, 'live-failed.png') });
      throw error;
    });
    await page.mouse.move(800, 980);
    assert.equal(await bar().locator('.now-playing-info').count(), 0);
    await bar().locator('.now-playing-go-live').waitFor({ state: 'detached', timeout: 20_000 });
    const colours = await page.waitForFunction(() => {
      const probe = document.createElement('span');
      probe.style.color = 'var(--status-live)';
      document.body.append(probe);
      const wanted = getComputedStyle(probe).color;
      probe.remove();
      // The badge at the live edge, the button behind it when the player's cache runs ahead.
      const badge = document.querySelector('.now-playing-live-badge');
      const button = document.querySelector('.now-playing-live-button');
      if (badge === null && button === null) return null;
      return { wanted, badge: badge !== null ? getComputedStyle(badge).backgroundColor : getComputedStyle(button).color };
    }).then((handle) => handle.jsonValue());
    assert.equal(colours.badge, colours.wanted);
    await assertAtBottomEdge();
    await assertNoKeyText();
    await page.screenshot({ path: join(shots, 'live-clean.png') });
    // The loopback clip arrives at once, so the player's cache runs far ahead: LIVE takes it to the edge.
    const liveButton = bar().locator('.now-playing-live-button');
    await liveButton.waitFor({ timeout: 20_000 });
    assert.match(await bar().locator('.now-playing-behind').textContent(), /^−\d+:\d\d behind live$/);
    await liveButton.click();
    await page.waitForFunction(() => window.__timeshift && window.__timeshift.behindLive < 2, undefined, { timeout: 20_000 });
    await bar().locator('.now-playing-live-badge').waitFor({ timeout: 10_000 });
    const reports = await playingStreams();
    assert.ok(reports.some((r) => r.channelId === 'np_100' && r.isPlaying === true && r.channelName === 'Archive One'), JSON.stringify(reports));
  });

  test('the clean bar stars the channel in the library and lays the guide over the video', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.mouse.move(800, 980);
    const star = bar().getByRole('button', { name: 'Add to favorites' });
    await star.click();
    await bar().getByRole('button', { name: 'Remove from favorites' }).waitFor();
    // The test's own reading of the library, gone with the page's reload.
    await page.addScriptTag({ content: bundle });
    await openLibrary(page, 'zelmoBar');
    for (let i = 0; i < 100; i++) {
      const [row] = await page.evaluate(() => window.zelmoBar.db.query("SELECT is_favorite FROM channels WHERE stream_id = 'np_100'"));
      if (row?.is_favorite === 1 || row?.is_favorite === true) break;
      assert.ok(i < 99, `the star was not stored: ${JSON.stringify(row)}`);
      await sleep(100);
    }
    const transparent = bar().getByRole('button', { name: 'Toggle transparent EPG guide (Z)' });
    await transparent.click();
    await page.locator('.app.guide-transparent').waitFor({ timeout: 10_000 });
    assert.equal(await transparent.getAttribute('aria-pressed'), 'true');
    await page.screenshot({ path: join(shots, 'live-clean-transparent-guide.png') });
    await transparent.click();
    await page.locator('.app.guide-transparent').waitFor({ state: 'detached', timeout: 10_000 });
    await page.locator('.guide-page').waitFor({ state: 'detached', timeout: 10_000 });
  });

  test('Stop takes the bar away and the desktop hears nulls and false', { timeout: STEP_TIMEOUT_MS }, async () => {
    await bar().locator('.player-chrome-stop').click();
    await page.waitForFunction(() => document.querySelector('.now-playing-bar') === null);
    const last = (await playingStreams()).at(-1);
    assert.deepEqual(last, { sourceId: null, channelId: null, channelName: null, streamUrl: null, isPlaying: false });
  });

  test('the classic bar: the information row, the cache with its live state, and the switch to EPG catch-up and back', { timeout: STEP_TIMEOUT_MS }, async () => {
    await reloadWithSettings(page, { playerControlDesign: 'classic' }, pageErrors);
    await recordReports();
    // The channel from the guide, as a user plays it, and the guide closed again.
    await page.locator('.nav-button[data-view="guide"]').click();
    const cell = page.locator('.guide-grid .guide-channel-cell', { hasText: 'Archive One' });
    if (!(await cell.isVisible())) await chooseNews();
    await cell.click();
    await bar().and(page.locator('.classic[data-playing="true"]')).waitFor({ timeout: 30_000 });
    await page.locator('.nav-button[data-view="guide"]').click();
    await page.locator('.guide-page').waitFor({ state: 'detached', timeout: 10_000 });
    await page.mouse.move(800, 980);
    const info = bar().locator('.now-playing-info');
    await info.locator('.now-playing-program', { hasText: 'Long Current' }).waitFor({ timeout: 20_000 });
    assert.equal(await info.locator('.player-chrome-title').textContent(), 'Archive One');
    // The loopback clip fills the cache at once: the row shows the cache, how far behind, and the archive's switch.
    const toArchive = bar().getByRole('button', { name: /EPG Catchup$/ });
    await toArchive.waitFor({ timeout: 40_000 }).catch(async (error) => {
      await page.screenshot({ path: join(shots, 'classic-failed.png') });
      const seen = { path: await property('path').catch(String), timeshift: await page.evaluate(() => window.__timeshift), pageErrors };
      throw new Error(`${error.message}\n${JSON.stringify(seen)}`);
    });
    assert.equal(await toArchive.getAttribute('title'), 'Switch to EPG catch-up mode');
    assert.match(await bar().locator('.now-playing-buffered').textContent(), /^↩ \d+:\d\d buffered$/);
    await bar().locator('.now-playing-live-skip, .now-playing-live-badge.classic').first().waitFor({ timeout: 10_000 });
    if (await bar().locator('.now-playing-live-skip').count()) {
      assert.match(await bar().locator('.now-playing-behind').textContent(), /^−\d+:\d\d behind live$/);
      assert.equal(await bar().locator('.now-playing-live-skip').getAttribute('title'), 'Catch up to live');
    } else {
      assert.equal(await bar().locator('.now-playing-live-badge.classic').textContent(), '● LIVE');
    }
    await assertAtBottomEdge();
    await assertNoKeyText();
    await page.screenshot({ path: join(shots, 'live-classic-timeshift.png') });
    await toArchive.click();
    const back = bar().getByRole('button', { name: '⏮ TimeShift' });
    await back.waitFor({ timeout: 10_000 });
    assert.equal(await back.getAttribute('title'), 'Switch back to TimeShift mode');
    assert.equal(await bar().locator('.now-playing-remaining').textContent(), '-0:00');
    assert.match(await bar().locator('.now-playing-time').first().textContent(), /^1[01]:\d\d$/);
    await page.mouse.move(800, 980);
    await assertAtBottomEdge();
    await assertNoKeyText();
    await page.screenshot({ path: join(shots, 'live-classic-epg-catchup.png') });
    await back.click();
    await toArchive.waitFor({ timeout: 10_000 });
    assert.deepEqual(pageErrors, []);
  });
});
