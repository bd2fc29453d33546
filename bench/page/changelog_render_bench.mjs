#!/usr/bin/env node
// Drawing the whole built-in changelog (38 releases, some 960 lines) once, as
// the what's-new dialog and Settings > About do each time they open: marked's
// lexer, the React elements and the layout, in the real program's interface
// (test bridge) in headless Chromium at 1600x1000. Target: at most 50 ms for
// the median draw; the first one also compiles the code and is shown apart.
//
//   node bench/page/changelog_render_bench.mjs [--binary build/zelmo] [--runs 20]
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { dirname, resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
const { openBenchPage } = await import(resolve(here, 'bench_page.mjs'));
const { launchBrowser, startDesktop, stopAll } = await import(resolve(root, 'ui/e2e/harness.mjs'));
const { build } = createRequire(resolve(root, 'ui/package.json'))('esbuild');

const TARGET_MS = 50;
const { values: options } = parseArgs({
  options: {
    binary: { type: 'string', default: process.env.ZELMO_BINARY ?? resolve(root, 'build/zelmo') },
    runs: { type: 'string', default: '20' },
  },
});

// The interface's "?raw" imports, as Vite reads them: the file's text.
const rawText = {
  name: 'raw-text',
  setup(builder) {
    builder.onResolve({ filter: /\?raw$/ }, (args) => ({ path: resolve(args.resolveDir, args.path.replace(/\?raw$/, '')), namespace: 'raw' }));
    builder.onLoad({ filter: /.*/, namespace: 'raw' }, async (args) => ({ contents: await readFile(args.path, 'utf8'), loader: 'text' }));
  },
};

const bundled = await build({
  entryPoints: [resolve(here, 'changelog_render_entry.ts')],
  bundle: true,
  format: 'iife',
  globalName: 'changelogBench',
  write: false,
  nodePaths: [resolve(root, 'ui/node_modules')],
  loader: { '.css': 'empty' },
  plugins: [rawText],
  define: { 'process.env.NODE_ENV': '"production"' },
  logLevel: 'silent',
});

const desktop = await startDesktop({ binary: resolve(options.binary) });
let browser;
try {
  browser = await launchBrowser();
  const { page, pageErrors } = await openBenchPage(browser, desktop, { timeout: 60_000 });
  await page.addScriptTag({ content: bundled.outputFiles[0].text });
  // One warm-up draw: the first one also compiles the code.
  const warm = await page.evaluate(() => window.changelogBench.renderOnce());
  if (warm.versions !== 38) throw new Error(`drew ${warm.versions} releases`);
  const times = [];
  for (let i = 0; i < Number(options.runs); i++) times.push((await page.evaluate(() => window.changelogBench.renderOnce())).ms);
  if (pageErrors.length) throw new Error(`page errors: ${pageErrors.join('; ')}`);
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  const worst = times.at(-1);
  console.log(`changelog render: first ${warm.ms.toFixed(1)} ms, median ${median.toFixed(1)} ms, worst ${worst.toFixed(1)} ms over ${times.length} runs (target <= ${TARGET_MS} ms)`);
  if (median > TARGET_MS) process.exitCode = 1;
} finally {
  await stopAll(() => browser?.close(), () => desktop.stop());
}
