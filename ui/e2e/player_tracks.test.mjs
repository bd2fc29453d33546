// The dialogs and small bars around the now-playing bar, in the real desktop
// (test bridge) with real mpv: the track dialog over an ffmpeg-made MKV with
// two audio tracks, quick record with and without a clash, the Live TV
// preview's mini bar acting on the main player, and the picture-in-picture
// media bar drawn in a window of its size.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdir, mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'player_tracks');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const LIBRARY = "export { db } from './src/data/database.ts';\nexport * as sources from './src/sources/syncEngine.ts';\n";
const PIP = [
  "import './src/i18n/setup.ts';",
  "export { PipMediaBar } from './src/player/pip/PipMediaBar.tsx';",
  "export { createElement } from 'react';",
  "export { createRoot } from 'react-dom/client';",
].join('\n');

/** A 40 s MKV with one picture and two audio tracks, English then German. */
async function twoTrackMkv(dir) {
  const file = join(dir, 'two-tracks.mkv');
  await promisify(execFile)('ffmpeg', [
    '-v', 'error', '-f', 'lavfi', '-i', 'testsrc=size=160x90:rate=25', '-f', 'lavfi', '-i', 'sine=frequency=440',
    '-f', 'lavfi', '-i', 'sine=frequency=880', '-map', '0', '-map', '1', '-map', '2', '-t', '40',
    '-c:v', 'mpeg4', '-c:a', 'mp2', '-metadata:s:a:0', 'language=eng', '-metadata:s:a:0', 'title=English Stereo',
    '-metadata:s:a:1', 'language=ger', '-metadata:s:a:1', 'title=Deutsch', file,
  ]);
  return readFile(file);
}

describe('the player dialogs and small bars', () => {
  let provider;
  let desktop;
  let browser;
  let page;
  let work;
  let library;
  let media;
  const pageErrors = [];

  before(
    async () => {
      work = await mkdtemp(join(tmpdir(), 'zelmo-tracks-'));
      // The provider's scripts carry text only: its stream addresses lead to a peer of this test serving the MKV.
      const mkv = await twoTrackMkv(work);
      media = createServer((request, response) => {
        response.writeHead(200, { 'Content-Type': 'video/x-matroska', 'Content-Length': mkv.length });
        response.end(mkv);
      });
      await new Promise((r) => media.listen(0, '127.0.0.1', r));
      const video = { status: 302, headers: { Location: `http://127.0.0.1:${media.address().port}/two-tracks.mkv` }, body: '' };
      provider = await startFakeProvider({});
      const stream = (id, name) => ({ num: id - 99, name, stream_type: 'live', stream_id: id, category_id: '1', epg_channel_id: '' });
      await provider.setScript({
        xtream: {
          lena: {
            password: 'live',
            actions: {
              get_live_categories: { json: [{ category_id: '1', category_name: 'News', parent_id: 0 }] },
              get_live_streams: { json: [stream(100, 'Lena One'), stream(101, 'Lena Two')] },
            },
          },
        },
        paths: Object.fromEntries(['100', '101'].flatMap((id) => [[`/live/lena/live/${id}.ts`, video], [`/live/lena/live/${id}.m3u8`, video]])),
      });
      desktop = await startDesktop({ prepareHome: settingsFile({ allowLanSources: true, categoriesHidden: false }) });
      browser = await launchBrowser();
      library = await pageBundle(LIBRARY, 'zelmoTracks');
      page = await openPageWithScript(browser, desktop, library, { viewport: { width: 1600, height: 1000 }, pageErrors });
      await openLibrary(page, 'zelmoTracks');
      const source = { id: 'np', name: 'Lena TV', type: 'xtream', url: provider.url, username: 'lena', password: 'live', enabled: true };
      const result = await page.evaluate(async (s) => {
        await window.storage.saveSource(s);
        const stored = (await window.storage.getSources()).data.find((x) => x.id === s.id);
        for (let attempt = 0; ; attempt++) {
          const answer = await window.zelmoTracks.sources.syncSource(stored);
          if (answer.success || !/^state not managed/.test(answer.error) || attempt >= 100) return answer;
          await new Promise((r) => setTimeout(r, 100));
        }
      }, source);
      assert.deepEqual(result, { success: true });
      await page.reload({ waitUntil: 'load' });
      await waitForShell(page, pageErrors);
      await mkdir(shots, { recursive: true });
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => provider?.stop(), () => media && new Promise((r) => media.close(r)), () => work && rm(work, { recursive: true, force: true })));

  const bar = () => page.locator('.now-playing-bar');
  const property = (name) => page.evaluate((n) => window.__SHELL_INTERNALS__.invoke('mpv_get_property', { name: n }), name);
  async function waitForProperty(name, wanted) {
    for (let i = 0; i < 200; i++) {
      const value = await property(name).catch(() => undefined);
      if (wanted(value)) return value;
      await sleep(100);
    }
    throw new Error(`${name} stayed ${JSON.stringify(await property(name).catch(String))}`);
  }
  // The test's own reading of the library, gone with each reload of the page.
  async function query(sql) {
    if (!(await page.evaluate(() => window.zelmoTracks !== undefined))) {
      await page.addScriptTag({ content: library });
      await openLibrary(page, 'zelmoTracks');
    }
    return page.evaluate((q) => window.zelmoTracks.db.query(q), sql);
  }
  const setConnections = (limit) => query(`INSERT OR REPLACE INTO sourcesMeta (source_id, max_connections) VALUES ('np', '${limit}')`);

  test('hovering the Live TV preview shows its mini bar, whose mute and next channel act on the main player', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('.nav-button[data-view="guide"]').click();
    const sourceRow = page.locator('.category-sidebar .sidebar-source', { hasText: 'Lena TV' });
    await sourceRow.waitFor({ timeout: 30_000 });
    if ((await sourceRow.getAttribute('aria-expanded')) !== 'true') await sourceRow.click();
    await page.locator('.category-sidebar .sidebar-category', { hasText: /^News\d+$/ }).click();
    await page.locator('.guide-grid .guide-channel-cell', { hasText: 'Lena One' }).click();
    await bar().and(page.locator('[data-playing="true"]')).waitFor({ timeout: 30_000 });
    const preview = page.locator('.guide-preview-video');
    const mini = page.locator('.guide-mini-bar');
    assert.match(await mini.getAttribute('class'), /hidden/);
    await preview.hover();
    await page.locator('.guide-mini-bar:not(.hidden)').waitFor({ timeout: 10_000 });
    await mini.locator('.guide-mini-seek').waitFor({ timeout: 30_000 });
    await page.screenshot({ path: join(shots, 'preview-mini-bar.png') });
    assert.equal(await property('mute'), false);
    await mini.getByRole('button', { name: 'Mute (M)' }).click();
    await waitForProperty('mute', (v) => v === true);
    await mini.getByRole('button', { name: 'Unmute (M)' }).click();
    await waitForProperty('mute', (v) => v === false);
    await mini.getByRole('button', { name: 'Next Channel' }).click();
    await waitForProperty('path', (v) => String(v).includes('/101.'));
    await bar().locator('.player-chrome-title', { hasText: 'Lena Two' }).waitFor({ timeout: 20_000 });
    // The guide closes again, leaving the video full-window.
    await page.locator('.nav-button[data-view="guide"]').click();
    await page.locator('.guide-page').waitFor({ state: 'detached', timeout: 10_000 });
  });

  test('the audio dialog lists both tracks of the MKV, choosing one changes aid, and the devices start with the default', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.mouse.move(800, 980);
    await bar().getByRole('button', { name: 'Audio / Language (A)' }).click();
    const dialog = page.getByRole('dialog', { name: 'Audio Tracks' });
    const tracks = dialog.getByRole('listbox', { name: 'Audio Tracks' }).getByRole('option');
    await tracks.nth(1).waitFor({ timeout: 20_000 });
    const texts = await tracks.allTextContents();
    assert.equal(texts.length, 2);
    assert.match(texts[0], /^✓English Stereo/);
    assert.match(texts[1], /^Deutsch/);
    await page.screenshot({ path: join(shots, 'audio-tracks.png') });
    assert.equal(await property('aid'), 1);
    await tracks.nth(1).click();
    await dialog.waitFor({ state: 'detached', timeout: 10_000 });
    await waitForProperty('aid', (v) => v === 2);

    await page.mouse.move(800, 980);
    await bar().getByRole('button', { name: 'Audio / Language (A)' }).click();
    await page.getByRole('tab', { name: 'Audio Devices' }).click();
    const devices = page.getByRole('listbox', { name: 'Audio Devices' }).getByRole('option');
    await devices.first().waitFor({ timeout: 10_000 });
    assert.match(await devices.first().textContent(), /^✓Default \(Autoselect\)Default$/);
    await page.screenshot({ path: join(shots, 'audio-devices.png') });
    await page.keyboard.press('Escape');
    await page.getByRole('dialog', { name: 'Audio Devices' }).waitFor({ state: 'detached', timeout: 10_000 });
  });

  test('the subtitle dialog and its style tab', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.mouse.move(800, 980);
    await bar().getByRole('button', { name: 'Subtitles / Tracks (J)' }).click();
    const dialog = page.getByRole('dialog', { name: 'Subtitle Tracks' });
    await dialog.getByText('No subtitle tracks available').waitFor({ timeout: 20_000 });
    await dialog.getByRole('tab', { name: 'Subtitle Settings' }).click();
    await page.getByRole('dialog', { name: 'Subtitle Settings' }).getByText('35pt').waitFor();
    await page.screenshot({ path: join(shots, 'subtitle-settings.png') });
    await page.keyboard.press('Escape');
    await page.getByRole('dialog', { name: 'Subtitle Settings' }).waitFor({ state: 'detached', timeout: 10_000 });
    // The "J" and "A" shortcuts open the same pickers.
    await page.keyboard.press('j');
    await page.getByRole('dialog', { name: 'Subtitle Tracks' }).waitFor({ timeout: 10_000 });
    await page.keyboard.press('Escape');
    await page.getByRole('dialog', { name: 'Subtitle Tracks' }).waitFor({ state: 'detached', timeout: 10_000 });
    await page.keyboard.press('a');
    await page.getByRole('dialog', { name: 'Audio Tracks' }).getByRole('option').first().waitFor({ timeout: 10_000 });
    await page.keyboard.press('Escape');
    await page.getByRole('dialog', { name: 'Audio Tracks' }).waitFor({ state: 'detached', timeout: 10_000 });
  });

  test('quick record without a clash stores a schedule of the chosen minutes', { timeout: STEP_TIMEOUT_MS }, async () => {
    await setConnections(2);
    await page.mouse.move(800, 980);
    await bar().getByRole('button', { name: 'Quick record / DVR' }).click();
    const dialog = page.getByRole('dialog', { name: 'Quick record' });
    await dialog.getByText('Record Lena Two').waitFor({ timeout: 20_000 });
    await dialog.getByRole('spinbutton', { name: 'Duration (minutes)' }).fill('3');
    await page.screenshot({ path: join(shots, 'quick-record.png') });
    await dialog.getByRole('button', { name: 'Start recording' }).click();
    await page.getByText('Recording Scheduled: Recording scheduled for 3 minutes').waitFor({ timeout: 20_000 });
    const rows = await query("SELECT channel_id, program_title, scheduled_end - scheduled_start AS length, start_padding_sec, end_padding_sec FROM dvr_schedules");
    assert.deepEqual(rows, [{ channel_id: 'np_101', program_title: 'Quick Record - Lena Two', length: 180, start_padding_sec: 0, end_padding_sec: 0 }]);
  });

  test('quick record on a one-connection source that records already asks about the clash', { timeout: STEP_TIMEOUT_MS }, async () => {
    await setConnections(1);
    await page.mouse.move(800, 980);
    await bar().getByRole('button', { name: 'Quick record / DVR' }).click();
    const question = page.getByRole('alertdialog').or(page.getByRole('dialog', { name: 'Scheduling Conflict' }));
    await page.getByText('Scheduling Conflict').waitFor({ timeout: 20_000 });
    assert.ok(await page.getByRole('button', { name: 'Stop & Record' }).isVisible());
    assert.ok(await page.getByRole('button', { name: 'Ignore' }).isVisible());
    await page.screenshot({ path: join(shots, 'quick-record-conflict.png') });
    await page.getByRole('button', { name: 'Cancel' }).click();
    await question.first().waitFor({ state: 'detached', timeout: 10_000 });
    assert.equal((await query('SELECT id FROM dvr_schedules')).length, 1);
  });

  test('"Stop & Record" stops playback before it schedules, and shows the DVR view', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.mouse.move(800, 980);
    await bar().getByRole('button', { name: 'Quick record / DVR' }).click();
    await page.getByRole('button', { name: 'Stop & Record' }).click();
    const dialog = page.getByRole('dialog', { name: 'Quick record' });
    await dialog.getByRole('checkbox', { name: 'Record until Stop' }).check();
    await dialog.getByRole('button', { name: 'Start recording' }).click();
    await page.locator('.dvr-dashboard').waitFor({ timeout: 20_000 });
    await page.getByText('Recording Scheduled: Recording until you stop it').waitFor({ timeout: 20_000 });
    assert.equal(await page.locator('.now-playing-bar').count(), 0);
    const rows = await query('SELECT scheduled_end - scheduled_start AS length, scheduled_end FROM dvr_schedules ORDER BY id');
    assert.equal(rows.length, 2);
    assert.equal(rows[0].length, 180);
    assert.equal(rows[1].scheduled_end, 0);
    await page.screenshot({ path: join(shots, 'stop-and-record.png') });
  });

  test('the picture-in-picture bar in a window of its size: play/pause and close', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.addScriptTag({ content: await pageBundle(PIP, 'zelmoPip') });
    await page.evaluate(() => {
      const { createRoot, createElement, PipMediaBar } = window.zelmoPip;
      // A box the size of the small window; its transform makes it the bar's viewport.
      const box = document.createElement('div');
      box.id = 'pip-window';
      box.style.cssText = 'position:fixed;right:32px;bottom:32px;width:480px;height:270px;transform:translateZ(0);background:#000;z-index:30000';
      document.body.append(box);
      window.__pipCalls = [];
      const root = createRoot(box);
      const draw = (playing) =>
        root.render(createElement(PipMediaBar, {
          visible: true, playing, muted: false, volume: 70, position: 75, duration: 600, isVod: true, timeshiftState: null, aspectRatio: 'fit',
          onTogglePlay: () => { window.__pipCalls.push('play'); draw(!playing); },
          onToggleMute: () => window.__pipCalls.push('mute'),
          onVolumeChange: (v) => window.__pipCalls.push(`volume ${v}`),
          onSeek: (s) => window.__pipCalls.push(`seek ${s}`),
          onExitPip: () => window.__pipCalls.push('exit'),
          onSetAspectRatio: (m) => window.__pipCalls.push(`aspect ${m}`),
        }));
      draw(true);
    });
    const pip = page.locator('#pip-window .pip-media-bar');
    await pip.waitFor();
    const box = await pip.boundingBox();
    assert.equal(Math.round(box.width), 480);
    await page.screenshot({ path: join(shots, 'pip-media-bar.png') });
    await pip.getByRole('button', { name: 'Pause' }).click();
    await pip.getByRole('button', { name: 'Play' }).waitFor();
    await pip.getByRole('button', { name: 'Exit Picture-in-Picture' }).click();
    assert.deepEqual(await page.evaluate(() => window.__pipCalls), ['play', 'exit']);
    assert.deepEqual(pageErrors, []);
  });
});
