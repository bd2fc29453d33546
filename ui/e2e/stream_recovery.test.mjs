// A live channel that dies recovers by itself, in the real desktop on both
// player engines: Debian's ffmpeg writes a live HLS stream that a server on
// 127.0.0.1 hands out, the channel plays it, and when its encoder dies the
// page's health check finds the stall after the watchdog and switches to the
// next channel of the channel's failover group (rows written by the test),
// which the player chrome then names. A clip with two audio and three
// subtitle tracks then starts on the user's languages.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { once } from 'node:events';
import { mkdir, mkdtemp, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';
import { startLiveHls } from './dvr_streams.mjs';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll } from './harness.mjs';

const run = promisify(execFile);
const STEP_TIMEOUT_MS = 120_000;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'stream_recovery');
const NOT_MANAGED = /^state not managed/;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// An MKV of four seconds with English and German sound and English, forced
// German and German subtitles, in that order.
async function trackClip(folder) {
  const srt = async (name, text) => {
    const path = join(folder, name);
    await writeFile(path, `1\n00:00:00,000 --> 00:00:04,000\n${text}\n`);
    return path;
  };
  const subs = [await srt('en.srt', 'Hello'), await srt('forced.srt', 'Ausgang'), await srt('de.srt', 'Hallo')];
  const out = join(folder, 'tracks.mkv');
  await run('ffmpeg', [
    '-hide_banner', '-loglevel', 'error', '-y',
    '-f', 'lavfi', '-i', 'testsrc=size=160x120:rate=25:duration=4',
    '-f', 'lavfi', '-i', 'sine=frequency=440:duration=4', '-f', 'lavfi', '-i', 'sine=frequency=660:duration=4',
    ...subs.flatMap((s) => ['-i', s]),
    '-map', '0', '-map', '1', '-map', '2', '-map', '3', '-map', '4', '-map', '5',
    '-c:v', 'libx264', '-preset', 'ultrafast', '-c:a', 'aac', '-c:s', 'srt',
    '-metadata:s:a:0', 'language=eng', '-metadata:s:a:1', 'language=ger',
    '-metadata:s:s:0', 'language=eng', '-metadata:s:s:0', 'title=English',
    '-metadata:s:s:1', 'language=ger', '-metadata:s:s:1', 'title=German (Forced)',
    '-metadata:s:s:2', 'language=ger', '-metadata:s:s:2', 'title=German',
    out,
  ]);
  return readFile(out);
}

for (const playerEngine of (process.env.E2E_ENGINES ?? 'libmpv,sidecar').split(',')) {
  describe(`a live channel recovering by itself (${playerEngine})`, () => {
    let desktop;
    let browser;
    let provider;
    let live;
    let backup;
    let files;
    let page;
    let folder;
    const channels = new Map();

    before(
      async () => {
        folder = await mkdtemp(join(tmpdir(), 'zelmo-e2e-tracks-'));
        [live, backup] = await Promise.all([startLiveHls(), startLiveHls()]);
        provider = await startFakeProvider({});
        const clip = await trackClip(folder);
        files = createServer((request, response) => {
          if (request.url !== '/tracks.mkv') return response.writeHead(404).end();
          response.writeHead(200, { 'Content-Type': 'video/x-matroska', 'Content-Length': clip.length });
          response.end(clip);
        });
        files.listen(0, '127.0.0.1');
        await once(files, 'listening');
        await provider.setScript({
          paths: {
            '/list.m3u': [
              '#EXTM3U',
              '#EXTINF:-1 group-title="News",Loopback Live',
              live.url,
              '#EXTINF:-1 group-title="News",Backup News',
              backup.url,
              '',
            ].join('\n'),
          },
        });
        desktop = await startDesktop({
          prepareHome: settingsFile({
            allowLanSources: true,
            playerEngine,
            streamWatchdogSeconds: 3,
            // No picture or sound: the test reads what plays from the player's properties.
            mpvParams: '--vo=null\n--ao=null',
            debugLoggingEnabled: true,
            subtitleSettings: { defaultLanguage: 'de', defaultAudioLanguage: 'de' },
          }),
        });
        browser = await launchBrowser();
        page = await openPageWithScript(browser, desktop, await pageBundle("export { db } from './src/data/database.ts';\n", 'library'), {
          viewport: { width: 1600, height: 1000 },
        });
        await mkdir(shots, { recursive: true });
        await openLibrary(page, 'library');
        const source = { id: 'e2e', name: 'E2E list', type: 'm3u', url: `${provider.url}/list.m3u`, enabled: true };
        await page.evaluate((s) => window.storage.saveSource(s), source);
        for (let attempt = 0; ; attempt++) {
          const answer = await page.evaluate((args) =>
            window.__SHELL_INTERNALS__.invoke('sync_m3u_source', args).then(() => null, (error) => String(error)),
          { sourceId: source.id, url: source.url });
          if (answer === null) break;
          if (!NOT_MANAGED.test(answer) || attempt >= 100) throw new Error(`sync failed: ${answer}`);
          await sleep(100);
        }
        for (const row of await page.evaluate(() => window.library.db.query('SELECT stream_id, name FROM channels'))) {
          channels.set(row.name, row.stream_id);
        }
        assert.equal(channels.size, 2);
      },
      { timeout: STEP_TIMEOUT_MS },
    );

    after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => provider?.stop(), () => live?.stop(), () => backup?.stop(),
      () => files && new Promise((r) => files.close(r)), () => rm(folder, { recursive: true, force: true })));

    const property = (name) => page.evaluate((n) => window.__SHELL_INTERNALS__.invoke('mpv_get_property', { name: n }), name);
    // The page's log lines, which the desktop writes to its log files.
    async function pageLog() {
      const logs = join(desktop.dataFolder, 'logs');
      const names = (await readdir(logs).catch(() => [])).filter((name) => name.startsWith('zelmo'));
      return (await Promise.all(names.map((name) => readFile(join(logs, name), 'utf8')))).join('\n');
    }
    async function waitFor(what, check, timeoutMs = 30_000) {
      for (const until = Date.now() + timeoutMs; Date.now() < until; await sleep(200)) {
        if (await check()) return;
      }
      assert.fail(`never ${what}\n${(await pageLog()).slice(-6000)}\n${desktop.stderr().slice(-3000)}`);
    }

    test('a stalled channel is handed to the next channel of its group', { timeout: STEP_TIMEOUT_MS }, async () => {
      const [first, second] = [channels.get('Loopback Live'), channels.get('Backup News')];
      await page.evaluate(
        async ([a, b]) => {
          const { db } = window.library;
          await db.execute("INSERT INTO failover_groups (group_id, name, created_at) VALUES ('g1', 'News', 0)");
          await db.execute("INSERT INTO failover_group_members (group_id, stream_id, priority) VALUES ('g1', ?, 0), ('g1', ?, 1)", [a, b]);
        },
        [first, second],
      );
      await page.evaluate((streamId) => window.dispatchEvent(new CustomEvent('zelmo:play-channel', { detail: { streamId } })), first);
      await waitFor('played the live stream', async () => (await property('time-pos').catch(() => null)) > 2);
      await page.locator('.player-chrome-title', { hasText: 'Loopback Live' }).waitFor();

      await live.stopWriting();
      const lost = Date.now();
      await waitFor('switched to the backup', async () => (await property('path').catch(() => null)) === backup.url);
      // The watchdog of 3 s, after the stall was seen: not at once.
      assert.ok(Date.now() - lost >= 3000, `switched after ${Date.now() - lost} ms`);
      await page.locator('.player-chrome-title', { hasText: 'Backup News' }).waitFor();
      const log = await pageLog();
      assert.match(log, /\[Health\] (No playback or cache progress|MPV buffer starved|MPV reported idle)/);
      assert.match(log, /\[Failover\] Switching from "Loopback Live" → "Backup News" \(attempt 1\)/);
      await page.screenshot({ path: join(shots, `backup-${playerEngine}.png`) });
    });

    test('a film starts on the user’s subtitle and audio language, the forced track left out', { timeout: STEP_TIMEOUT_MS }, async () => {
      const url = `http://127.0.0.1:${files.address().port}/tracks.mkv`;
      await page.evaluate((u) => window.dispatchEvent(new CustomEvent('zelmo:play-url', { detail: { url: u, title: 'Track Clip' } })), url);
      await waitFor('opened the clip', async () => (await property('path').catch(() => null)) === url);
      const tracks = await page.evaluate(() => window.__SHELL_INTERNALS__.invoke('mpv_get_track_list', {}));
      const german = tracks.find((t) => t.type === 'sub' && t.title === 'German');
      const germanAudio = tracks.find((t) => t.type === 'audio' && t.lang === 'ger');
      assert.ok(german && germanAudio, JSON.stringify(tracks));
      await waitFor('chose the German subtitle', async () => (await property('sid').catch(() => null)) === german.id, 10_000);
      // The audio is chosen by the same poll, not necessarily in the same look as the subtitle.
      await waitFor('chose the German audio', async () => (await property('aid').catch(() => null)) === germanAudio.id, 10_000);
    });
  });
}
