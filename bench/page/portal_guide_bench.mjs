#!/usr/bin/env node
// The full guide pass of a Stalker portal as the interface runs it: the real
// program with its test bridge, the interface in headless Chromium, a portal
// of 2,000 channels with 72 hours of guide each (50 programmes a channel,
// 100,000 in all) served by the fake provider program from loopback. The
// source is synced first (its channels, and a first guide pass); then the
// pass alone is timed: the portal's answer, its conversion and the replace of
// the source's guide through the desktop's bulk writer.
//
//   node bench/page/portal_guide_bench.mjs [--binary build-rel/zelmo] [--runs 1]
import { dirname, resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
const { launchBrowser, openLibrary, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll } = await import(resolve(root, 'ui/e2e/harness.mjs'));
const { startFakeProvider } = await import(resolve(root, 'ui/e2e/fake_provider.mjs'));

const STEP_TIMEOUT_MS = 600_000;
const TARGET_MS = 6_000;
const MAC = '00:1A:79:00:00:01';
const CHANNELS = 2_000;
const PER_CHANNEL = 50;
const HOURS = 72;

const { values: options } = parseArgs({
  options: {
    binary: { type: 'string', default: process.env.ZELMO_BINARY ?? resolve(root, 'build/zelmo') },
    runs: { type: 'string', default: '1' },
  },
});
const binary = resolve(options.binary);

const PAGE_MODULES =
  "export * as sources from './src/sources/syncEngine.ts';\n" +
  "export { StalkerClient } from './src/sources/stalkerClient.ts';\n" +
  "export { syncStalkerEpg } from './src/epg/stalkerEpg.ts';\n" +
  "export { db } from './src/data/database.ts';\n";

const range = (n, make) => Array.from({ length: n }, (_, i) => make(i));
const portalText = (ms) => new Date(ms).toISOString().slice(0, 19).replace('T', ' ');

// Passed as the program's script file: too large for its POST route.
function providerScript() {
  const from = Math.floor(Date.now() / 3_600_000) * 3_600_000 - 3_600_000;
  const slot = (HOURS * 3_600_000) / PER_CHANNEL;
  const channels = range(CHANNELS, (i) => ({ id: String(i + 1), name: `Portal ${i}`, number: String(i + 1), cmd: `ffmpeg http://localhost/ch/${i + 1}`, tv_genre_id: String(i % 20) }));
  const guide = {};
  for (let c = 1; c <= CHANNELS; c++) {
    guide[String(c)] = range(PER_CHANNEL, (p) => {
      const start = from + p * slot;
      return {
        name: `Programme ${p} on ${c}`,
        descr: `What happens in programme ${p} of channel ${c}.`,
        time: portalText(start),
        time_to: portalText(start + slot),
        start_timestamp: Math.floor(start / 1000),
        stop_timestamp: Math.floor((start + slot) / 1000),
      };
    });
  }
  return {
    stalker: {
      macs: [MAC],
      actions: {
        'itv.get_genres': { json: { js: range(20, (i) => ({ id: String(i), title: `Genre ${i}` })) } },
        'itv.get_all_channels': { json: { js: { data: channels } } },
        'itv.get_epg_info': { json: { js: { data: guide } } },
      },
    },
  };
}

async function runOnce(script) {
  const provider = await startFakeProvider(providerScript());
  const desktop = await startDesktop({ binary, prepareHome: settingsFile({ allowLanSources: true }) });
  let browser;
  try {
    browser = await launchBrowser();
    const page = await openPageWithScript(browser, desktop, script);
    page.setDefaultTimeout(STEP_TIMEOUT_MS);
    await openLibrary(page, 'zelmoPortal');
    const source = { id: 'portal', name: 'Portal', type: 'stalker', url: provider.url, mac: MAC, enabled: true };
    return await page.evaluate(async (s) => {
      const { sources, StalkerClient, syncStalkerEpg, db } = window.zelmoPortal;
      await window.storage.saveSource(s);
      const synced = await sources.syncSource(s);
      if (!synced.success) throw new Error(`the portal did not sync: ${synced.error}`);
      const channels = await db.query('SELECT stream_id FROM channels WHERE source_id = ?', [s.id]);
      const started = performance.now();
      const stored = await syncStalkerEpg(s, channels, new StalkerClient({ baseUrl: s.url, mac: s.mac }, s.id));
      const passMs = performance.now() - started;
      const [{ n }] = await db.query('SELECT count(*) AS n FROM programs WHERE source_id = ?', [s.id]);
      return { passMs, stored, inLibrary: Number(n), channels: channels.length };
    }, source);
  } finally {
    await stopAll(() => browser?.close(), () => desktop.stop(), () => provider.stop());
  }
}

const script = await pageBundle(PAGE_MODULES, 'zelmoPortal');
console.log(`Full guide pass of a Stalker portal from the page (${binary}; each run a fresh program and library)`);
for (let run = 0; run < Number(options.runs); run++) {
  const r = await runOnce(script);
  if (r.stored !== CHANNELS * PER_CHANNEL || r.inLibrary !== r.stored) throw new Error(`stored ${r.stored}, ${r.inLibrary} in the library`);
  console.log(
    `  run ${run + 1}: ${r.channels} channels x ${HOURS} h, ${r.stored} programmes in ${(r.passMs / 1000).toFixed(2)} s; ` +
      `target under ${TARGET_MS / 1000} s: ${r.passMs < TARGET_MS ? 'met' : 'missed'}`,
  );
}
