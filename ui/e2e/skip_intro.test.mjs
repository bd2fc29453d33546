// Skip intro and addon subtitles in the real desktop (test bridge, real mpv
// without picture or sound). A provider series whose record carries an IMDb
// id is played from the Series screen; a fake IntroDB on 127.0.0.1 (the
// endpoints file's "introdb") places its intro at 3 to 20 s, so "Skip Intro"
// shows at 3 s for the five seconds the settings ask and its click seeks to
// 20 s. The same fake serves an addon's subtitle, which the page writes under
// the data folder's subtitles folder and the player selects.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openEveryTitle, openLibrary, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll, testEndpointsFile } from './harness.mjs';

const STEP_TIMEOUT_MS = 180_000;
const NOT_MANAGED = /^state not managed/;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'skip_intro');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const IMDB = 'tt0944947';
const SRT = '1\n00:00:01,000 --> 00:00:30,000\nHarbour lights\n';

function textVideo(seconds) {
  const frame = `FRAME\n${'P'.repeat(16 * 16 * 1.5)}`;
  return `YUV4MPEG2 W16 H16 F25:1 Ip A1:1 C420jpeg\n${frame.repeat(25 * seconds)}`;
}

describe('skip intro and addon subtitles', () => {
  let provider;
  let fake;
  const asked = [];
  let endpoints;
  let desktop;
  let browser;
  let page;
  const pageErrors = [];

  before(
    async () => {
      const video = { headers: { 'Content-Type': 'video/x-yuv4mpegpipe' }, body: textVideo(40) };
      provider = await startFakeProvider({
        paths: { '/series/alice/pw/9901.mp4': video },
        xtream: {
          alice: {
            password: 'pw',
            actions: {
              get_series_categories: { json: [{ category_id: '20', category_name: 'Drama', parent_id: 0 }] },
              get_series: { json: [{ series_id: 901, name: 'Harbour Lights', category_id: '20', plot: 'A town by the sea.' }] },
              'get_series_info?series_id=901': {
                json: { episodes: { 1: [{ id: '9901', episode_num: 1, title: 'Arrival', container_extension: 'mp4', info: { duration_secs: 40 } }] } },
              },
            },
          },
        },
      });
      fake = createServer((request, response) => {
        const url = new URL(request.url, 'http://127.0.0.1');
        asked.push(url.pathname + url.search);
        if (url.pathname === '/segments' && url.searchParams.get('imdb_id') === IMDB && url.searchParams.get('season') === '1' && url.searchParams.get('episode') === '1') {
          response.writeHead(200, { 'content-type': 'application/json' });
          response.end(JSON.stringify({ intro: { start_sec: 3, end_sec: 20 } }));
          return;
        }
        if (decodeURIComponent(url.pathname) === '/subs/harbour en.srt') {
          response.writeHead(200, { 'content-type': 'text/plain' });
          response.end(SRT);
          return;
        }
        response.writeHead(404);
        response.end();
      });
      await new Promise((ready) => fake.listen(0, '127.0.0.1', ready));
      const fakeUrl = `http://127.0.0.1:${fake.address().port}`;
      endpoints = await testEndpointsFile({ introdb: fakeUrl });
      desktop = await startDesktop({
        prepareHome: settingsFile({ allowLanSources: true, navHiddenTabs: [], skipIntroTimerSeconds: 5 }),
        env: { ZELMO_TEST_ENDPOINTS: endpoints.file },
      });
      browser = await launchBrowser();
      const bundle = "export { db } from './src/data/database.ts';\nexport { downloadAddonSubtitle } from './src/player/subtitles/addonSubtitles.ts';\n";
      page = await openPageWithScript(browser, desktop, await pageBundle(bundle, 'library'), { viewport: { width: 1600, height: 1000 }, pageErrors });
      await mkdir(shots, { recursive: true });
      await openLibrary(page, 'library');
      const source = { id: 'e2e', name: 'E2E Xtream', type: 'xtream', url: provider.url, username: 'alice', password: 'pw', enabled: true };
      await page.evaluate((s) => window.storage.saveSource(s), source);
      for (let attempt = 0; ; attempt++) {
        const answer = await page.evaluate(
          (s) =>
            window.__SHELL_INTERNALS__
              .invoke('sync_xtream_vod_series', { sourceId: s.id, baseUrl: s.url, username: s.username, password: s.password, userAgent: null })
              .then(() => null, (error) => String(error)),
          source,
        );
        if (answer === null) break;
        if (!NOT_MANAGED.test(answer) || attempt >= 100) throw new Error(`sync failed: ${answer}`);
        await sleep(100);
      }
      // What a metadata match leaves on the series' record.
      await page.evaluate((id) => window.library.db.execute("UPDATE vodSeries SET imdb_id = ? WHERE name = 'Harbour Lights'", [id]), IMDB);
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => provider?.stop(), () => new Promise((done) => fake?.close(done)), () => endpoints?.remove()));

  const property = (name) => page.evaluate((n) => window.__SHELL_INTERNALS__.invoke('mpv_get_property', { name: n }), name);

  test('an episode offers Skip Intro at the intro for the set seconds, and the click seeks past it', { timeout: STEP_TIMEOUT_MS }, async () => {
    await openEveryTitle(page, 'series');
    const series = page.locator('.view-panel-series');
    await series.locator('.media-card', { hasText: 'Harbour Lights' }).click();
    const detail = series.locator('.vod-detail');
    await detail.locator('.vod-episode', { hasText: 'Arrival' }).locator('.vod-episode-play').click();
    const button = page.getByRole('button', { name: /Skip Intro/ });
    await button.waitFor({ timeout: 30_000 }).catch((error) => {
      throw new Error(`${error.message}; IntroDB was asked: ${asked.join(', ') || 'nothing'}`);
    });
    const shownAt = Number(await property('time-pos'));
    assert.ok(shownAt >= 3 && shownAt < 6, `shown at ${shownAt}`);
    assert.ok(asked.some((path) => path === `/segments?imdb_id=${IMDB}&season=1&episode=1`), asked.join(', '));
    assert.match(await button.locator('.skip-intro-btn__countdown').textContent(), /^[345]s$/);
    await page.screenshot({ path: join(shots, 'skip-intro.png') });
    await button.click();
    await page.waitForFunction(
      () => window.__SHELL_INTERNALS__.invoke('mpv_get_property', { name: 'time-pos' }).then((t) => Number(t) >= 20),
      null,
      { timeout: 10_000, polling: 200 },
    );
    await page.locator('.skip-intro-btn').waitFor({ state: 'detached' });
  });

  test('an addon subtitle is written under the subtitles folder and selected', { timeout: STEP_TIMEOUT_MS }, async () => {
    const fakeUrl = `http://127.0.0.1:${fake.address().port}`;
    const file = await page.evaluate(
      (url) => window.library.downloadAddonSubtitle({ url, lang: 'eng', origin: 'Open Subs', trackKey: 'k1', label: 'English' }, 'tt0944947'),
      `${fakeUrl}/subs/harbour en.srt`,
    );
    assert.equal(file.relPath, 'subtitles/stremio__Open_Subs__English__tt0944947__eng__k1.srt');
    assert.ok(file.filePath.endsWith(`/com.vantrel.player/${file.relPath}`), file.filePath);
    const added = await page.evaluate((f) => window.__SHELL_INTERNALS__.invoke('mpv_add_subtitle', { filePath: f, flag: 'select', title: 'English', lang: 'eng' }), file.filePath);
    assert.equal(added, file.filePath);
    const tracks = await property('track-list');
    const track = tracks.find((t) => t.type === 'sub' && t['external-filename'] === file.filePath);
    assert.ok(track, JSON.stringify(tracks));
    assert.equal(track.selected, true);
    assert.equal(track.title, 'English');
    assert.deepEqual(pageErrors, []);
  });
});
