#!/usr/bin/env node
// Changing channels in the Live TV guide of the real program (test bridge) in
// headless Chromium at 1600x1000. The channels are loopback HLS streams made
// by ffmpeg (H.264 and AAC in 2 s MPEG-TS segments, their playlists served
// without the end tag, as live ones are) by a small server of this script on
// 127.0.0.1; the playlist naming them comes from the fake provider and is
// synced as a user's playlist source is. Each change is a click on another
// channel's cell while one plays, and two times are taken of it:
//   click -> mpv_load   from the click event's time stamp to the page's call
//                       of `mpv_load` (the bridge's invoke, watched in the page);
//   click -> picture    to the first frame of the new channel in sight: the
//                       player's path is the new channel's, its playback has
//                       left the idle state (libmpv does once the first frame
//                       of a file is out; the picture gate shows frames then),
//                       and the page's loading card over the video is gone
//                       (it goes when the desktop reports the playback start).
// CHANNEL_BENCH_CALLS=1 prints the page's bridge calls of each change, timed.
// Targets: 100 ms and 500 ms.
//
//   node bench/page/channel_change_bench.mjs [--binary build/zelmo] [--changes 12] [--channels 2000] [--runs 1]
import { execFile } from 'node:child_process';
import { readFile, mkdtemp, rm } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { parseArgs, promisify } from 'node:util';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const { openBenchPage } = await import(resolve(here, 'bench_page.mjs'));
const root = resolve(here, '../..');
const { launchBrowser, settingsFile, startDesktop, stopAll } = await import(resolve(root, 'ui/e2e/harness.mjs'));
const { startFakeProvider } = await import(resolve(root, 'ui/e2e/fake_provider.mjs'));

const COLOURS = ['red', 'blue', 'green', 'yellow'];
const STREAM_SECONDS = 60;
const LOAD_TARGET_MS = 100;
const PICTURE_TARGET_MS = 500;
const CHANGE_TIMEOUT_MS = 20_000;
const STEP_TIMEOUT_MS = 120_000;

const { values: options } = parseArgs({
  options: {
    binary: { type: 'string', default: process.env.ZELMO_BINARY ?? resolve(root, 'build/zelmo') },
    changes: { type: 'string', default: '12' },
    channels: { type: 'string', default: '2000' },
    runs: { type: 'string', default: '1' },
  },
});

/** One HLS stream per colour in a folder of its own, made once per run of the script. */
async function makeStreams(folder) {
  const ffmpeg = promisify(execFile);
  await Promise.all(
    COLOURS.map((colour) =>
      ffmpeg('ffmpeg', [
        '-nostdin', '-hide_banner', '-loglevel', 'error', '-y',
        '-f', 'lavfi', '-i', `color=c=${colour}:size=1280x720:rate=25:duration=${STREAM_SECONDS}`,
        '-f', 'lavfi', '-i', `sine=frequency=440:duration=${STREAM_SECONDS}`,
        '-c:v', 'libx264', '-preset', 'veryfast', '-g', '50', '-pix_fmt', 'yuv420p', '-c:a', 'aac',
        '-f', 'hls', '-hls_time', '2', '-hls_list_size', '0',
        '-hls_segment_filename', join(folder, `${colour}%03d.ts`), join(folder, `${colour}.m3u8`),
      ]),
    ),
  );
}

/** Serves the streams on 127.0.0.1; the playlists without their end tag. */
async function streamServer(folder) {
  const server = createServer(async (request, response) => {
    const name = new URL(request.url, 'http://127.0.0.1').pathname.slice(1);
    if (!/^[a-z]+\d*\.(m3u8|ts)$/.test(name)) return response.writeHead(404).end();
    try {
      let body = await readFile(join(folder, name));
      if (name.endsWith('.m3u8')) body = body.toString('utf8').replace(/#EXT-X-ENDLIST\s*/g, '');
      response.writeHead(200, { 'content-type': name.endsWith('.ts') ? 'video/mp2t' : 'application/vnd.apple.mpegurl' });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((ready) => server.listen(0, '127.0.0.1', ready));
  return { url: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((done) => server.close(done)) };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const range = (values) => `${Math.min(...values).toFixed(0)}-${Math.max(...values).toFixed(0)} ms`;

async function runOnce(streams) {
  const provider = await startFakeProvider({});
  const playlist = ['#EXTM3U'];
  COLOURS.forEach((colour, i) => playlist.push(`#EXTINF:-1 tvg-id="${colour}.bench" group-title="Colours",Channel ${i + 1} ${colour}`, `${streams.url}/${colour}.m3u8`));
  // The rest of a provider's list around them, so that the guide is as large as a user's.
  for (let i = COLOURS.length; i < Number(options.channels); i++) {
    playlist.push(`#EXTINF:-1 tvg-id="more${i}.bench" group-title="More ${i % 20}",More ${String(i).padStart(5, '0')}`, `${streams.url}/${COLOURS[i % COLOURS.length]}.m3u8?n=${i}`);
  }
  await provider.setScript({ paths: { '/list.m3u': `${playlist.join('\n')}\n` } });
  const desktop = await startDesktop({ binary: resolve(options.binary), prepareHome: settingsFile({ allowLanSources: true, categoriesHidden: true }) });
  let browser;
  try {
    browser = await launchBrowser();
    const { page, pageErrors } = await openBenchPage(browser, desktop, { timeout: STEP_TIMEOUT_MS });
    // The page's calls of mpv_load and every click, by time stamp.
    await page.evaluate(() => {
      const internals = window.__SHELL_INTERNALS__;
      const invoke = internals.invoke.bind(internals);
      window.__loads = [];
      internals.invoke = (cmd, args, more) => {
        if (cmd === 'mpv_load') window.__loads.push({ at: performance.now(), url: args?.url });
        if (window.__calls && cmd !== 'mpv_get_property') {
          const entry = { cmd, at: performance.now(), args: JSON.stringify(args).slice(0, 80) };
          window.__calls.push(entry);
          const answer = invoke(cmd, args, more);
          answer.finally(() => (entry.done = performance.now()));
          return answer;
        }
        return invoke(cmd, args, more);
      };
      window.__clicks = [];
      document.addEventListener('click', (event) => window.__clicks.push(event.timeStamp), true);
    });
    const source = { id: 'bench', name: 'Bench list', type: 'm3u', url: `${provider.url}/list.m3u`, enabled: true };
    await page.evaluate((s) => window.storage.saveSource(s), source);
    for (let attempt = 0; ; attempt++) {
      const answer = await page.evaluate(
        (args) => window.__SHELL_INTERNALS__.invoke('sync_m3u_source', args).then(() => null, (error) => String(error)),
        { sourceId: source.id, url: source.url },
      );
      if (answer === null) break;
      if (!/^state not managed|no such table|has no column named/.test(answer) || attempt > 300) throw new Error(`the sync failed: ${answer}`);
      await new Promise((r) => setTimeout(r, 100));
    }
    await page.locator('.nav-button[data-view="guide"]').click();
    const cell = (i) => page.locator('.guide-grid .guide-channel-cell', { hasText: `Channel ${i + 1} ` });
    await cell(0).waitFor({ timeout: 60_000 });

    // The player's path and whether its playback left the idle state, read until the new channel shows.
    const awaitPicture = (url) =>
      page.evaluate(
        async ([wanted, timeoutMs]) => {
          const get = (name) => window.__SHELL_INTERNALS__.invoke('mpv_get_property', { name }).catch(() => null);
          const deadline = performance.now() + timeoutMs;
          while (performance.now() < deadline) {
            const [path, idle] = await Promise.all([get('path'), get('core-idle')]);
            const now = performance.now();
            const covered = document.querySelector('.player-overlay-loading') !== null;
            const state = `new path ${path === wanted}, idle ${idle}, loading card ${covered}`;
            if (window.__calls && state !== window.__lastState) window.__calls.push({ cmd: state, at: now, args: '' });
            window.__lastState = state;
            if (path === wanted && idle === false && !covered) return now;
            await new Promise((r) => setTimeout(r, 2));
          }
          return null;
        },
        [url, CHANGE_TIMEOUT_MS],
      );

    // The first channel starts the engine; the changes are measured from one playing channel to the next.
    await cell(0).click();
    if ((await awaitPicture(`${streams.url}/${COLOURS[0]}.m3u8`)) === null) throw new Error(`the first channel never played; page errors: ${JSON.stringify(pageErrors)}`);
    await page.waitForTimeout(1500);
    const loads = [];
    const pictures = [];
    for (let change = 1; change <= Number(options.changes); change++) {
      const i = change % COLOURS.length;
      const url = `${streams.url}/${COLOURS[i]}.m3u8`;
      const before = await page.evaluate(() => ({ clicks: window.__clicks.length, loads: window.__loads.length }));
      if (process.env.CHANNEL_BENCH_CALLS) await page.evaluate(() => (window.__calls = []));
      await cell(i).click();
      const shown = await awaitPicture(url);
      const seen = await page.evaluate((b) => ({ click: window.__clicks[b.clicks], load: window.__loads.slice(b.loads).find(Boolean) }), before);
      if (shown === null || seen.load === undefined || seen.click === undefined) {
        await page.screenshot({ path: '/tmp/channel-change-bench-failed.png' });
        throw new Error(`change ${change} to ${url} never showed (load ${JSON.stringify(seen.load)}); page errors: ${JSON.stringify(pageErrors)}`);
      }
      if (seen.load.url !== url) throw new Error(`change ${change} loaded ${seen.load.url} instead of ${url}`);
      if (process.env.CHANNEL_BENCH_CALLS) {
        const calls = await page.evaluate(() => window.__calls);
        console.log(calls.map((c) => `    +${(c.at - seen.click).toFixed(1)} ${c.cmd} ${c.args} (${((c.done ?? NaN) - c.at).toFixed(1)} ms)`).join('\n'));
        console.log(`    picture +${(shown - seen.click).toFixed(1)}`);
      }
      loads.push(seen.load.at - seen.click);
      pictures.push(shown - seen.click);
      // Playing for a moment, as a user looks before the next change.
      await page.waitForTimeout(1000);
    }
    return { loads, pictures };
  } finally {
    await stopAll(() => browser?.close(), () => desktop.stop(), () => provider.stop());
  }
}

const folder = await mkdtemp(join(tmpdir(), 'zelmo-channel-change-'));
let streams;
try {
  await makeStreams(folder);
  streams = await streamServer(folder);
  console.log(`Channel change: ${COLOURS.length} loopback HLS channels (720p H.264) in a list of ${options.channels}, ${options.changes} changes per run (${resolve(options.binary)})`);
  const all = { loads: [], pictures: [] };
  for (let run = 0; run < Number(options.runs); run++) {
    const { loads, pictures } = await runOnce(streams);
    all.loads.push(...loads);
    all.pictures.push(...pictures);
    const line = (name, values, target) =>
      `${name} median ${median(values).toFixed(0)} ms (${range(values)}), target ${target} ms ${median(values) <= target ? 'met' : 'MISSED'}`;
    console.log(`  run ${run + 1}: click -> mpv_load ${line('', loads, LOAD_TARGET_MS).trim()}; click -> first new frame ${line('', pictures, PICTURE_TARGET_MS).trim()}`);
  }
  if (Number(options.runs) > 1) {
    console.log(`  all runs: click -> mpv_load median ${median(all.loads).toFixed(0)} ms (${range(all.loads)}), target ${LOAD_TARGET_MS} ms; ` +
      `click -> first new frame median ${median(all.pictures).toFixed(0)} ms (${range(all.pictures)}), target ${PICTURE_TARGET_MS} ms`);
  }
} finally {
  await streams?.close();
  await rm(folder, { recursive: true, force: true });
}
