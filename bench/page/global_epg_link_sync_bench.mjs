#!/usr/bin/env node
// One global EPG link for three playlists as the interface runs it: the real
// program with its test bridge, the interface's link run in headless
// Chromium, three M3U playlists of 1,000 channels and one XMLTV feed of
// 500,000 programmes (5,000 channels of 100 each) served by the fake provider
// program from loopback. Times the link's run (one download for all three
// sources) and, in a fresh program, the same work as one single-source parse
// per playlist; peak memory of the desktop (VmHWM) for each.
//
//   node bench/page/global_epg_link_sync_bench.mjs [--binary build-rel/zelmo]
import { readFile } from 'node:fs/promises';
import { dirname, resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
const { launchBrowser, openLibrary, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll } = await import(resolve(root, 'ui/e2e/harness.mjs'));
const { startFakeProvider } = await import(resolve(root, 'ui/e2e/fake_provider.mjs'));

const STEP_TIMEOUT_MS = 600_000;
const TARGET_MS = 12_000;
const TARGET_MIB = 900;
const FEED_CHANNELS = 5_000;
const PROGRAMMES_PER_CHANNEL = 100;
const PLAYLIST_CHANNELS = 1_000;
const SOURCES = ['a', 'b', 'c'];

const { values: options } = parseArgs({
  options: { binary: { type: 'string', default: process.env.ZELMO_BINARY ?? resolve(root, 'build/zelmo') } },
});
const binary = resolve(options.binary);

const pageScript = () =>
  pageBundle(
    "export * as sources from './src/sources/syncEngine.ts';\n" +
      "export { nativeEpg, syncGlobalEpgLinkStandalone } from './src/epg/index.ts';\n" +
      "export { db } from './src/data/database.ts';\n",
    'zelmoLink',
  );

// XMLTV times: "YYYYMMDDhhmmss +0000".
const xmltvTime = (ms) => `${new Date(ms).toISOString().replace(/[-:T]/g, '').slice(0, 14)} +0000`;

function feed() {
  const parts = ['<?xml version="1.0" encoding="UTF-8"?>\n<tv>\n'];
  for (let c = 0; c < FEED_CHANNELS; c++) parts.push(`<channel id="ch${c}"><display-name>Channel ${c}</display-name></channel>\n`);
  const start = Date.now() - 2 * 3_600_000;
  const slot = 30 * 60_000;
  for (let c = 0; c < FEED_CHANNELS; c++) {
    for (let p = 0; p < PROGRAMMES_PER_CHANNEL; p++) {
      const from = start + p * slot;
      parts.push(
        `<programme start="${xmltvTime(from)}" stop="${xmltvTime(from + slot)}" channel="ch${c}"><title>Show ${p} on ${c}</title><desc>Episode ${p} of the show on channel ${c}.</desc></programme>\n`,
      );
    }
  }
  parts.push('</tv>\n');
  return parts.join('');
}

function playlist(name) {
  const lines = ['#EXTM3U'];
  for (let i = 0; i < PLAYLIST_CHANNELS; i++) lines.push(`#EXTINF:-1 tvg-id="ch${i}" group-title="G${i % 20}",Channel ${i}`, `http://${name}.cdn.test/live/${i}.m3u8`);
  return `${lines.join('\n')}\n`;
}

async function peakMemoryMiB(pid) {
  const status = await readFile(`/proc/${pid}/status`, 'utf8');
  return Number(status.split('\n').find((l) => l.startsWith('VmHWM:')).split(/\s+/)[1]) / 1024;
}

async function runOnce(script, body, mode) {
  const paths = { '/feed.xml': { body } };
  for (const name of SOURCES) paths[`/m3u/${name}.m3u`] = playlist(name);
  const provider = await startFakeProvider({ paths });
  // The fake provider serves on this machine.
  const desktop = await startDesktop({ binary, prepareHome: settingsFile({ allowLanSources: true }) });
  let browser;
  try {
    browser = await launchBrowser();
    const page = await openPageWithScript(browser, desktop, script);
    page.setDefaultTimeout(STEP_TIMEOUT_MS);
    await openLibrary(page, 'zelmoLink');
    const sources = SOURCES.map((name) => ({ id: `m3u${name}`, name: `M3U ${name}`, type: 'm3u', url: `${provider.url}/m3u/${name}.m3u`, enabled: true }));
    const link = { id: 'benchlink', name: 'Bench link', url: `${provider.url}/feed.xml`, sourceIds: sources.map((s) => s.id) };
    const result = await page.evaluate(
      async ({ list, link, mode }) => {
        for (const source of list) {
          await window.storage.saveSource(source);
          const answer = await window.zelmoLink.sources.syncSource(source);
          if (!answer.success) throw new Error(`${source.name}: ${answer.error}`);
        }
        const started = performance.now();
        let inserted = 0;
        if (mode === 'link') {
          inserted = await window.zelmoLink.syncGlobalEpgLinkStandalone(link, undefined, (failure) => {
            throw new Error(failure);
          });
        } else {
          for (const source of list) {
            const channels = await window.zelmoLink.db.query('SELECT stream_id, name, epg_channel_id FROM channels WHERE source_id = ?', [source.id]);
            const mappings = window.zelmoLink.nativeEpg.createChannelMappings(channels);
            const answer = await window.zelmoLink.nativeEpg.streamParseEpg(source.id, source.name, link.url, mappings, undefined, false, 0, false, null);
            inserted += answer.inserted_programs;
          }
        }
        const ms = performance.now() - started;
        const [{ n }] = await window.zelmoLink.db.query('SELECT count(*) AS n FROM programs');
        return { ms, inserted, rows: Number(n) };
      },
      { list: sources, link, mode },
    );
    return { ...result, peakMiB: await peakMemoryMiB(desktop.pid) };
  } finally {
    await stopAll(() => browser?.close(), () => desktop.stop(), () => provider.stop());
  }
}

const script = await pageScript();
const body = feed();
console.log(
  `Global EPG link over ${FEED_CHANNELS * PROGRAMMES_PER_CHANNEL} programmes (${(body.length / 1_048_576).toFixed(0)} MiB) for ${SOURCES.length} playlists of ${PLAYLIST_CHANNELS} channels (${binary}; each run a fresh program and library)`,
);
for (const [mode, label] of [
  ['link', 'one link run (one download)'],
  ['perSource', 'one single-source parse per playlist'],
]) {
  const r = await runOnce(script, body, mode);
  const met = r.ms <= TARGET_MS && r.peakMiB <= TARGET_MIB;
  console.log(
    `  ${label}: ${(r.ms / 1000).toFixed(2)} s, ${r.inserted} programmes stored (${r.rows} rows), desktop peak ${r.peakMiB.toFixed(0)} MiB` +
      (mode === 'link' ? `; target ${TARGET_MS / 1000} s and ${TARGET_MIB} MiB: ${met ? 'met' : 'missed'}` : ''),
  );
}
