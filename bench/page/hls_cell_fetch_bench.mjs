#!/usr/bin/env node
// The in-page multiview viewer's segment loader: the real program (test
// bridge) in headless Chromium at 1600x1000 fetching 2 MB segments from a
// loopback server through the loader `HlsCell` gives hls.js (`proxyLoader`
// over `fetchProxy.fetchBinary`, the desktop's HTTP client), three loaders at
// once as three viewers would. Reported: the bytes per second the loaders
// handed over and the page's longest task (Long Tasks API) meanwhile.
// Target: at least 10 MB/s (three 8 Mbit/s viewers need 3 MB/s).
//
//   node bench/page/hls_cell_fetch_bench.mjs [--binary build/zelmo] [--segments 20] [--runs 1]
import { createServer } from 'node:http';
import { dirname, resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const { openBenchPage } = await import(resolve(here, 'bench_page.mjs'));
const root = resolve(here, '../..');
const { launchBrowser, pageBundle, settingsFile, startDesktop, stopAll } = await import(resolve(root, 'ui/e2e/harness.mjs'));

const SEGMENT_BYTES = 2 * 1024 * 1024;
const LOADERS = 3;
const TARGET_MB_S = 10;

const { values: options } = parseArgs({
  options: {
    binary: { type: 'string', default: process.env.ZELMO_BINARY ?? resolve(root, 'build/zelmo') },
    segments: { type: 'string', default: '20' },
    runs: { type: 'string', default: '1' },
  },
});

const segment = Buffer.alloc(SEGMENT_BYTES, 0x47);
const server = createServer((request, response) => {
  response.writeHead(200, { 'Content-Type': 'video/mp2t', 'Content-Length': SEGMENT_BYTES }).end(segment);
});
await new Promise((ready) => server.listen(0, '127.0.0.1', ready));
const base = `http://127.0.0.1:${server.address().port}`;

async function run(browser, desktop, script, segments) {
  const { page, pageErrors } = await openBenchPage(browser, desktop, { timeout: 120_000 });
  await page.addScriptTag({ content: script });
  const result = await page.evaluate(async ({ loaders, segments, base }) => {
    const { proxyLoader, fetchProxy } = window.zelmoHlsFetch;
    let longest = 0;
    const observer = new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) longest = Math.max(longest, entry.duration);
    });
    observer.observe({ type: 'longtask', buffered: false });
    const Loader = proxyLoader(() => fetchProxy, 'Bench/1');
    const one = (url) => new Promise((resolveLoad, rejectLoad) => {
      new Loader({}).load({ url, responseType: 'arraybuffer', type: 'fragment' }, {}, {
        onSuccess: (response) => resolveLoad(response.data.byteLength),
        onError: (error) => rejectLoad(new Error(error.text)),
        onTimeout: () => rejectLoad(new Error('timeout')),
      });
    });
    const started = performance.now();
    let bytes = 0;
    await Promise.all(Array.from({ length: loaders }, async (_, i) => {
      for (let n = 0; n < segments; n += 1) bytes += await one(`${base}/seg-${i}-${n}.ts`);
    }));
    const seconds = (performance.now() - started) / 1000;
    observer.disconnect();
    return { mbPerSecond: bytes / (1024 * 1024) / seconds, longest, bytes };
  }, { loaders: LOADERS, segments, base });
  await page.context().close();
  if (pageErrors.length > 0) throw new Error(`page errors: ${pageErrors.join('; ')}`);
  return result;
}

// Loopback sources are allowed as a user allows LAN sources.
const desktop = await startDesktop({ binary: options.binary, prepareHome: settingsFile({ allowLanSources: true }) });
const browser = await launchBrowser();
try {
  const script = await pageBundle(
    "export { proxyLoader } from './src/multiview/hlsRules.ts';\nexport { fetchProxy } from './src/bridge/windowObjects/fetchProxy.ts';\n",
    'zelmoHlsFetch',
  );
  const segments = Number(options.segments);
  console.log(`hls_cell_fetch: ${LOADERS} loaders, ${segments} segments of ${SEGMENT_BYTES / (1024 * 1024)} MB each, from 127.0.0.1`);
  for (let i = 0; i < Number(options.runs); i += 1) {
    const { mbPerSecond, longest } = await run(browser, desktop, script, segments);
    console.log(
      `  run ${i + 1}: ${mbPerSecond.toFixed(1)} MB/s; longest task ${longest.toFixed(0)} ms (target ${TARGET_MB_S} MB/s: ${mbPerSecond >= TARGET_MB_S ? 'met' : 'missed'})`,
    );
  }
} finally {
  await stopAll(() => browser.close(), () => desktop.stop(), () => new Promise((done) => { server.closeAllConnections(); server.close(done); }));
}
