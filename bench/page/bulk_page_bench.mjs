#!/usr/bin/env node
// Bulk writes through the real bridge: starts the desktop program with its
// test bridge, opens the interface in headless Chromium and times, in the
// page, the interface's own client of the bulk commands (its JSON text
// included) from the call to the answer. Each run is a fresh program with a
// fresh library, so the peak memory read from /proc after it (VmHWM) is that
// run's own.
//
//   node bench/page/bulk_page_bench.mjs [--binary build-rel/zelmo] [--runs 3] [--case channels|programs]
//     [--chunk-rows N]  (rows per chunk of the channels' upsert and the guide's replace; the client's own by default)
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { dirname, resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
const { launchBrowser, startDesktop, stopAll } = await import(resolve(root, 'ui/e2e/harness.mjs'));
// The interface's own tools, from its node_modules.
const { build } = createRequire(resolve(root, 'ui/package.json'))('esbuild');

const CASES = {
  channels: { label: '50,000 channels in 500 categories', rows: 50_000, target: 100_000 },
  programs: { label: '500,000 programmes (replace)', rows: 500_000, target: 200_000 },
};
const CHANNELS_OF_THE_GUIDE = 50_000;
const STEP_TIMEOUT_MS = 600_000;

const { values: options } = parseArgs({
  options: {
    binary: { type: 'string', default: process.env.ZELMO_BINARY ?? resolve(root, 'build/zelmo') },
    runs: { type: 'string', default: '3' },
    case: { type: 'string', multiple: true },
    'chunk-rows': { type: 'string' },
  },
});
const binary = resolve(options.binary);
const runs = Number(options.runs);
const chosen = options.case ?? Object.keys(CASES);
const chunkRows = options['chunk-rows'] === undefined ? undefined : Number(options['chunk-rows']);
for (const name of chosen) if (!(name in CASES)) throw new Error(`unknown case ${name} (channels or programs)`);

async function pageScript() {
  const bundled = await build({
    entryPoints: [resolve(here, 'page_entry.ts')],
    bundle: true,
    format: 'iife',
    globalName: 'pageBench',
    write: false,
    // A page script brings modules, not looks: the page already has its sheets.
    loader: { '.css': 'empty' },
    logLevel: 'silent',
  });
  return bundled.outputFiles[0].text;
}

async function peakMemoryMiB(pid) {
  const status = await readFile(`/proc/${pid}/status`, 'utf8');
  const line = status.split('\n').find((l) => l.startsWith('VmHWM:'));
  return Number(line.split(/\s+/)[1]) / 1024;
}

// The bulk commands answer the missing-state text until the library is open.
async function waitForLibrary(page) {
  const deadline = Date.now() + 30_000;
  for (;;) {
    const answer = await page.evaluate(() =>
      window.__SHELL_INTERNALS__.invoke('bulk_upsert_categories', { categories: [] }).then(
        () => null,
        (error) => String(error),
      ),
    );
    if (answer === null) return;
    if (Date.now() > deadline) throw new Error(`the library did not open: ${answer}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

async function runOnce(name, script) {
  const desktop = await startDesktop({ binary });
  let browser;
  try {
    browser = await launchBrowser();
    // The entry page allows its own scripts only; the bench's script is ours.
    const context = await browser.newContext({ bypassCSP: true });
    const page = await context.newPage();
    page.setDefaultTimeout(STEP_TIMEOUT_MS);
    await page.goto(desktop.url, { waitUntil: 'load' });
    await page.waitForFunction(() => '__SHELL_INTERNALS__' in window);
    await page.addScriptTag({ content: script });
    await waitForLibrary(page);
    const { rows } = CASES[name];
    await page.evaluate(([kind, count, channels]) => window.pageBench.prepare(kind, count, channels), [
      name,
      rows,
      CHANNELS_OF_THE_GUIDE,
    ]);
    const timing = await page.evaluate(
      ([kind, rowsPerChunk]) =>
        kind === 'channels'
          ? window.pageBench.runChannels(rowsPerChunk ?? undefined)
          : window.pageBench.runPrograms(rowsPerChunk ?? undefined),
      [name, chunkRows ?? null],
    );
    if (timing.inserted !== rows) throw new Error(`${name}: ${timing.inserted} rows written of ${rows}`);
    return { ...timing, peakMiB: await peakMemoryMiB(desktop.pid) };
  } finally {
    await stopAll(() => browser?.close(), () => desktop.stop());
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const thousands = (n) => `${Math.round(n / 1000)} k`;
// "lo-hi unit", or one figure when they round alike.
const range = (values, digits, unit) => {
  const [lo, hi] = [Math.min(...values), Math.max(...values)].map((v) => v.toFixed(digits));
  return lo === hi ? `${lo} ${unit}` : `${lo}-${hi} ${unit}`;
};
const seconds = (ms) => `${(ms / 1000).toFixed(2)} s`;
const secondsRange = (values) => range(values.map((ms) => ms / 1000), 2, 's');

const script = await pageScript();
console.log(`Bulk writes from the page through the test bridge (${binary}; ${runs} run(s) per case, each in a fresh program)`);
const table = [];
for (const name of chosen) {
  const results = [];
  for (let run = 0; run < runs; run++) {
    const result = await runOnce(name, script);
    results.push(result);
    console.log(
      `  ${name} run ${run + 1}: ${seconds(result.totalMs)}, ${thousands((result.rows * 1000) / result.totalMs)} rows/s; ` +
        `records and JSON text ${seconds(result.stringifyMs)} (${(result.frameBytes / 1e6).toFixed(1)} MB), desktop write ${seconds(result.writeMs)}; ` +
        `peak ${result.peakMiB.toFixed(1)} MiB`,
    );
  }
  const rates = results.map((r) => (r.rows * 1000) / r.totalMs);
  table.push({
    case: CASES[name].label,
    'rows/s (median)': thousands(median(rates)),
    'rows/s (range)': range(rates.map((r) => r / 1000), 0, 'k'),
    'end to end': secondsRange(results.map((r) => r.totalMs)),
    'records + JSON text': secondsRange(results.map((r) => r.stringifyMs)),
    'desktop write': secondsRange(results.map((r) => r.writeMs)),
    'rest: send, read, decode, answer (not overlapped with the write)': secondsRange(results.map((r) => r.totalMs - r.stringifyMs - r.writeMs)),
    'peak memory': range(results.map((r) => r.peakMiB), 0, 'MiB'),
    target: `${thousands(CASES[name].target)} rows/s`,
  });
}
console.log();
const columns = Object.keys(table[0]);
const widths = columns.map((c) => Math.max(c.length, ...table.map((row) => row[c].length)));
const line = (cells) => `| ${cells.map((cell, i) => cell.padEnd(widths[i])).join(' | ')} |`;
console.log(line(columns));
console.log(line(widths.map((w) => '-'.repeat(w))));
for (const row of table) console.log(line(columns.map((c) => row[c])));
