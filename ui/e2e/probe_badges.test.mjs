// Quality badges in the real desktop (test bridge): an M3U list from the fake
// provider names channels on a loopback stream server (720p MPEG-TS made by
// ffmpeg, a missing one, a geoblocked one). A scan through the page's scan
// client saves the alive channels' badges, which the Live TV guide then
// shows; a channel played by the embedded mpv (no picture, no sound) gets its
// picture size written by the player.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { createReadStream } from 'node:fs';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll } from './harness.mjs';

const STEP_TIMEOUT_MS = 180_000;
const NOT_MANAGED = /^state not managed/;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'probe_badges');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const SCANNED = ['Alpha HD', 'Bravo HD', 'Charlie HD', 'Gone Channel', 'Blocked Channel'];
const PLAYED = 'Delta HD';

function playlist(streams) {
  const entry = (name, path) => [`#EXTINF:-1 tvg-id="${path}" group-title="Quality",${name}`, `${streams}${path}`];
  return [
    '#EXTM3U',
    ...entry('Alpha HD', '/hd/alpha.ts'),
    ...entry('Bravo HD', '/hd/bravo.ts'),
    ...entry('Charlie HD', '/hd/charlie.ts'),
    ...entry('Gone Channel', '/gone.ts'),
    ...entry('Blocked Channel', '/geo.ts'),
    ...entry(PLAYED, '/hd/delta.ts'),
    '',
  ].join('\n');
}

describe('quality badges', () => {
  let media;
  let streams;
  let provider;
  let desktop;
  let browser;
  let page;
  const channels = new Map();

  before(
    async () => {
      media = await mkdtemp(join(tmpdir(), 'zelmo-badges-'));
      const clip = join(media, 'hd.ts');
      await promisify(execFile)('/usr/bin/ffmpeg', [
        '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'testsrc=size=1280x720:rate=25:duration=30',
        '-f', 'lavfi', '-i', 'sine=frequency=440:duration=30', '-c:v', 'mpeg2video', '-b:v', '600k', '-c:a', 'mp2',
        '-f', 'mpegts', '-y', clip,
      ]);
      streams = createServer((request, response) => {
        const path = request.url.split('?')[0];
        if (path.startsWith('/hd/')) {
          response.writeHead(200, { 'content-type': 'video/mp2t' });
          createReadStream(clip).pipe(response);
        } else {
          response.writeHead(path === '/geo.ts' ? 451 : 404);
          response.end();
        }
      });
      await new Promise((ready) => streams.listen(0, '127.0.0.1', ready));
      provider = await startFakeProvider({});
      await provider.setScript({ paths: { '/list.m3u': playlist(`http://127.0.0.1:${streams.address().port}`) } });
      desktop = await startDesktop({ prepareHome: settingsFile({ allowLanSources: true, categoriesHidden: true }) });
      browser = await launchBrowser();
      const script = await pageBundle(
        "export { db } from './src/data/database.ts';\nexport * as probe from './src/probe/index.ts';\n",
        'zelmoProbe',
      );
      page = await openPageWithScript(browser, desktop, script, { viewport: { width: 1600, height: 1000 } });
      await openLibrary(page, 'zelmoProbe');
      await mkdir(shots, { recursive: true });
      const source = { id: 'qb', name: 'Quality list', type: 'm3u', url: `${provider.url}/list.m3u`, enabled: true };
      await page.evaluate((s) => window.storage.saveSource(s), source);
      for (let attempt = 0; ; attempt++) {
        const answer = await page.evaluate((args) =>
          window.__SHELL_INTERNALS__.invoke('sync_m3u_source', args).then(() => null, (error) => String(error)),
        { sourceId: source.id, url: source.url });
        if (answer === null) break;
        if (!NOT_MANAGED.test(answer) || attempt >= 100) throw new Error(`sync failed: ${answer}`);
        await sleep(100);
      }
      const rows = await page.evaluate(() => window.zelmoProbe.db.query('SELECT stream_id, source_id, name, direct_url AS url FROM channels'));
      for (const row of rows) channels.set(row.name, row);
      assert.equal(channels.size, 6);
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() =>
    stopAll(
      () => browser?.close(),
      () => desktop?.stop(),
      () => provider?.stop(),
      () => new Promise((done) => (streams ? streams.close(done) : done())),
      () => (media ? rm(media, { recursive: true, force: true }) : undefined),
    ),
  );

  const stored = (streamId) =>
    page.evaluate((id) => window.zelmoProbe.db.query('SELECT * FROM channelMetadata WHERE stream_id = $1', [id]), streamId);
  const cell = (name) => page.locator('.guide-grid .guide-channel-cell', { has: page.locator('.guide-channel-name', { hasText: name }) });

  test('a scan saves the alive channels as badges, and the guide shows them', { timeout: STEP_TIMEOUT_MS }, async () => {
    const input = SCANNED.map((name) => {
      const { stream_id, source_id, url } = channels.get(name);
      return { stream_id, source_id, name, url };
    });
    const outcome = await page.evaluate(async (list) => {
      const progress = [];
      const scan = await window.zelmoProbe.probe.startChannelProbe(list, { concurrency: 4 }, {
        onProgress: (p) => progress.push(p.current),
      });
      const summary = await scan.finished;
      return { summary, progress: progress.sort((a, b) => a - b), scanId: scan.scanId };
    }, input);
    assert.deepEqual(outcome.progress, [1, 2, 3, 4, 5]);
    const { summary } = outcome;
    assert.equal(summary.scan_id, outcome.scanId);
    assert.deepEqual([summary.total, summary.alive, summary.dead, summary.geoblocked, summary.quality_720p], [5, 3, 1, 1, 3]);

    for (const name of ['Alpha HD', 'Bravo HD', 'Charlie HD']) {
      const [row] = await stored(channels.get(name).stream_id);
      assert.equal(row?.quality_label, '720p', name);
      assert.deepEqual([row.resolution_width, row.resolution_height, row.fps], [1280, 720, 25]);
    }
    assert.deepEqual(await stored(channels.get('Gone Channel').stream_id), []);

    await page.locator('.nav-button[data-view="guide"]').click();
    await cell('Alpha HD').waitFor({ timeout: 30_000 });
    for (const name of ['Alpha HD', 'Bravo HD', 'Charlie HD']) {
      const badge = cell(name).locator('.metadata-badge.detailed');
      await badge.waitFor({ timeout: 10_000 });
      assert.equal(await badge.locator('.metadata-badge-quality').textContent(), '720p');
      assert.equal(await badge.locator('.metadata-badge-fps').textContent(), '25fps');
    }
    for (const name of ['Gone Channel', 'Blocked Channel', PLAYED]) assert.equal(await cell(name).locator('.metadata-badge').count(), 0, name);
    await page.screenshot({ path: join(shots, 'guide-badges.png') });
  });

  test('a channel played in the player gets its picture size written and its badge shown', { timeout: STEP_TIMEOUT_MS }, async () => {
    const { stream_id: streamId } = channels.get(PLAYED);
    await cell(PLAYED).click();
    let row;
    for (let i = 0; i < 300 && row?.resolution_width !== 1280; i++) {
      [row] = await stored(streamId);
      if (row?.resolution_width !== 1280) await sleep(100);
    }
    assert.equal(row?.resolution_width, 1280, 'the player wrote the size');
    assert.deepEqual([row.resolution_height, row.quality_label, row.audio_channels], [720, '720p', 'Mono']);
    await cell(PLAYED).locator('.metadata-badge-quality', { hasText: '720p' }).waitFor({ timeout: 10_000 });
    await page.screenshot({ path: join(shots, 'guide-played-badge.png') });
  });
});
