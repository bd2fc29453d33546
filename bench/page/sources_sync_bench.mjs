#!/usr/bin/env node
// A sync of all sources as the interface runs it: the real program with its
// test bridge, the interface's sync engine in headless Chromium, five sources
// served by the fake provider program from loopback (two M3U playlists of
// 50,000 entries, two Xtream accounts of 20,000 live streams with movies and
// series, one Stalker portal of 5,000 channels), into a fresh library. Times
// `syncAllSources` from the page, then the VOD syncs of the Xtream accounts;
// peak memory of the desktop (VmHWM) and of the page's script heap (sampled).
//
//   node bench/page/sources_sync_bench.mjs [--binary build-rel/zelmo] [--runs 1]
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { dirname, resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
const { launchBrowser, openLibrary, openPageWithScript, settingsFile, startDesktop, stopAll } = await import(resolve(root, 'ui/e2e/harness.mjs'));
const { startFakeProvider } = await import(resolve(root, 'ui/e2e/fake_provider.mjs'));
const { build } = createRequire(resolve(root, 'ui/package.json'))('esbuild');

const STEP_TIMEOUT_MS = 600_000;
const TARGET_MS = 10_000;
const MAC = '00:1A:79:00:00:01';

const { values: options } = parseArgs({
  options: {
    binary: { type: 'string', default: process.env.ZELMO_BINARY ?? resolve(root, 'build/zelmo') },
    runs: { type: 'string', default: '1' },
  },
});
const binary = resolve(options.binary);

async function pageScript() {
  const bundled = await build({
    stdin: {
      contents:
        "export * as sources from './src/sources/syncEngine.ts';\n" +
        "export { syncVodForSource } from './src/sources/vodSync.ts';\n" +
        "export { db } from './src/data/database.ts';\n",
      resolveDir: resolve(root, 'ui'),
      loader: 'ts',
    },
    bundle: true,
    format: 'iife',
    globalName: 'zelmoSync',
    write: false,
    // A page script brings modules, not looks: the page already has its sheets.
    loader: { '.css': 'empty' },
    logLevel: 'silent',
  });
  return bundled.outputFiles[0].text;
}

const range = (n, make) => Array.from({ length: n }, (_, i) => make(i));

// Passed as the program's script file: too large for its POST route.
function providerScript() {
  const categories = range(100, (i) => ({ category_id: String(i), category_name: `Category ${i}`, parent_id: 0 }));
  const movies = range(10_000, (i) => ({ num: i + 1, name: `Movie ${i}`, stream_type: 'movie', stream_id: i + 1, category_id: String(i % 100), container_extension: 'mkv', rating: '7.1', added: '1700000000' }));
  const series = range(2_000, (i) => ({ num: i + 1, name: `Series ${i}`, series_id: i + 1, category_id: String(i % 100), rating: '8', last_modified: '1700000000' }));
  const account = {
    password: 'pw',
    actions: {
      get_live_categories: { json: categories },
      get_live_streams: { generatedStreams: 20_000 },
      get_vod_categories: { json: categories },
      get_vod_streams: { json: movies },
      get_series_categories: { json: categories },
      get_series: { json: series },
    },
  };
  const channels = range(5_000, (i) => ({ id: String(i + 1), name: `Portal ${i}`, number: String(i + 1), cmd: `ffmpeg http://localhost/ch/${i + 1}`, tv_genre_id: String(i % 50), logo: '' }));
  return {
    paths: { '/m3u/a.m3u': { generatedEntries: 50_000 }, '/m3u/b.m3u': { generatedEntries: 50_000 } },
    xtream: { x1: account, x2: account },
    stalker: {
      macs: [MAC],
      actions: {
        'itv.get_genres': { json: { js: range(50, (i) => ({ id: String(i), title: `Genre ${i}` })) } },
        'itv.get_all_channels': { json: { js: { data: channels } } },
      },
    },
  };
}

async function peakMemoryMiB(pid) {
  const status = await readFile(`/proc/${pid}/status`, 'utf8');
  return Number(status.split('\n').find((l) => l.startsWith('VmHWM:')).split(/\s+/)[1]) / 1024;
}

async function runOnce(script) {
  const provider = await startFakeProvider(providerScript());
  // The provider runs on this machine: the user's switch for local sources is on, as a user would have set it.
  const desktop = await startDesktop({ binary, prepareHome: settingsFile({ allowLanSources: true }) });
  let browser;
  try {
    browser = await launchBrowser();
    const page = await openPageWithScript(browser, desktop, script);
    page.setDefaultTimeout(STEP_TIMEOUT_MS);
    await openLibrary(page, 'zelmoSync');
    const sources = [
      { id: 'm3uA', name: 'M3U A', type: 'm3u', url: `${provider.url}/m3u/a.m3u`, enabled: true },
      { id: 'm3uB', name: 'M3U B', type: 'm3u', url: `${provider.url}/m3u/b.m3u`, enabled: true },
      { id: 'xtA', name: 'Xtream A', type: 'xtream', url: provider.url, username: 'x1', password: 'pw', enabled: true },
      { id: 'xtB', name: 'Xtream B', type: 'xtream', url: provider.url, username: 'x2', password: 'pw', enabled: true },
      { id: 'portal', name: 'Portal', type: 'stalker', url: provider.url, mac: MAC, enabled: true },
    ];
    return await page.evaluate(async (list) => {
      for (const source of list) await window.storage.saveSource(source);
      let heapPeak = performance.memory?.usedJSHeapSize ?? 0;
      const sampler = setInterval(() => {
        heapPeak = Math.max(heapPeak, performance.memory?.usedJSHeapSize ?? 0);
      }, 50);
      const started = performance.now();
      const all = await window.zelmoSync.sources.syncAllSources(() => undefined, { concurrency: 2 });
      const liveMs = performance.now() - started;
      const vod = await Promise.all(list.filter((s) => s.type === 'xtream').map((s) => window.zelmoSync.syncVodForSource(s)));
      const totalMs = performance.now() - started;
      clearInterval(sampler);
      const [{ n }] = await window.zelmoSync.db.query('SELECT count(*) AS n FROM channels');
      return {
        liveMs,
        totalMs,
        channels: Number(n),
        failures: [...all.results.filter((r) => !r.result.success).map((r) => `${r.source.name}: ${r.result.error}`), ...vod.filter((v) => !v.success).map((v) => v.error)],
        movies: vod.reduce((sum, v) => sum + v.movies, 0),
        series: vod.reduce((sum, v) => sum + v.series, 0),
        pageHeapPeakMiB: heapPeak / 1024 / 1024,
      };
    }, sources).then(async (result) => ({ ...result, desktopPeakMiB: await peakMemoryMiB(desktop.pid) }));
  } finally {
    await stopAll(() => browser?.close(), () => desktop.stop(), () => provider.stop());
  }
}

const script = await pageScript();
console.log(`Sync of all sources from the page (${binary}; each run a fresh program and library)`);
for (let run = 0; run < Number(options.runs); run++) {
  const r = await runOnce(script);
  if (r.failures.length > 0) throw new Error(`sources failed: ${r.failures.join('; ')}`);
  console.log(
    `  run ${run + 1}: live channels of 5 sources ${(r.liveMs / 1000).toFixed(2)} s (${r.channels} channels), ` +
      `with the Xtream VOD (${r.movies} movies, ${r.series} series) ${(r.totalMs / 1000).toFixed(2)} s; ` +
      `desktop peak ${r.desktopPeakMiB.toFixed(0)} MiB, page script heap peak ${r.pageHeapPeakMiB.toFixed(0)} MiB; ` +
      `target under ${TARGET_MS / 1000} s in all: ${r.totalMs < TARGET_MS ? 'met' : 'missed'}`,
  );
}
