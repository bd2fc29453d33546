#!/usr/bin/env node
// One controller key over a grid of 1,500 poster cards (the VOD pages' virtual
// grid with the interface's real card and sheets; then, as the worst case,
// every card in the document), in headless Chromium at
// 1600x1000, recorded in a Chromium trace. The ring snakes over the grid: six
// steps right, one down, six left, one down, one key per animation frame, so
// every move starts from a page whose classes the last one changed. A move's
// time is its `moveFocus` call, marked in the page and read from the trace's
// user timing. Target: 95 % of moves under 4 ms (a frame is 16 ms).
//
//   node bench/page/spatial_move_bench.mjs [--moves 420] [--runs 1] [--trace out.json]
import { writeFile } from 'node:fs/promises';
import { dirname, resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
const { serveFixturePage } = await import(resolve(root, 'ui/e2e/fixture_pages.mjs'));
const { launchBrowser, stopAll } = await import(resolve(root, 'ui/e2e/harness.mjs'));

const TARGET_MS = 4;
const TARGET_SHARE = 0.95;
const MARK = 'spatial_move';

const { values: options } = parseArgs({
  options: {
    moves: { type: 'string', default: '420' },
    runs: { type: 'string', default: '1' },
    trace: { type: 'string' },
  },
});

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];

/** The durations (ms) of the page's measures of one name, with the key each was for, from a trace. */
export function measuresIn(trace, name) {
  const events = trace.traceEvents ?? trace;
  const open = new Map();
  const found = [];
  for (const e of events) {
    if (e.cat !== 'blink.user_timing' || e.name !== name) continue;
    if (e.ph === 'b') open.set(e.id2?.local ?? e.id, e.ts);
    else if (e.ph === 'e') {
      const id = e.id2?.local ?? e.id;
      if (open.has(id)) found.push((e.ts - open.get(id)) / 1000);
      open.delete(id);
    } else if (e.ph === 'X') found.push((e.dur ?? 0) / 1000);
  }
  return found;
}

async function runOnce(browser, url, all) {
  const context = await browser.newContext({ viewport: { width: 1600, height: 1000 } });
  try {
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(`${url}?case=bench${all ? '&all' : ''}`);
    await page.locator('.media-card[data-index="0"]').waitFor();
    const cards = await page.locator('.media-card').count();
    if (all && cards !== 1500) throw new Error(`${cards} cards on the page`);
    await page.evaluate(() => window.fixture.focusElement(document.querySelector('.media-card[data-index="0"]')));
    await page.waitForTimeout(500);

    await browser.startTracing(page, { categories: ['blink.user_timing'] });
    const moved = await page.evaluate(
      ([count, mark]) =>
        new Promise((done) => {
          const pattern = [...Array(6).fill('right'), 'down', ...Array(6).fill('left'), 'down'];
          const keys = [];
          const times = [];
          let n = 0;
          const step = () => {
            const key = pattern[n % pattern.length];
            performance.mark(`${mark}-start`);
            const t0 = performance.now();
            window.fixture.moveFocus(key);
            times.push(performance.now() - t0);
            performance.measure(mark, `${mark}-start`);
            keys.push(key);
            if (++n < count) requestAnimationFrame(step);
            else done({ keys, times, at: document.activeElement?.dataset?.index, drawn: document.querySelectorAll('.media-card').length });
          };
          requestAnimationFrame(step);
        }),
      [Number(options.moves), MARK],
    );
    const trace = JSON.parse((await browser.stopTracing()).toString('utf8'));
    if (options.trace) await writeFile(options.trace, JSON.stringify(trace));
    if (errors.length > 0) throw new Error(`page errors: ${errors.join('; ')}`);
    const traced = measuresIn(trace, MARK);
    return { ...moved, traced, cards };
  } finally {
    await context.close();
  }
}

function summary(label, values) {
  const sorted = [...values].sort((a, b) => a - b);
  const share = sorted.filter((v) => v < TARGET_MS).length / sorted.length;
  return `${label}: ${sorted.length} moves, median ${percentile(sorted, 0.5).toFixed(2)} ms, p95 ${percentile(sorted, 0.95).toFixed(2)} ms, max ${sorted[sorted.length - 1].toFixed(2)} ms, ${(share * 100).toFixed(1)} % under ${TARGET_MS} ms`;
}

const fixture = await serveFixturePage('spatial');
const browser = await launchBrowser();
let failed = false;
try {
  for (let run = 0; run < Number(options.runs); run++) for (const all of [false, true]) {
    const { keys, times, traced, at, cards, drawn } = await runOnce(browser, fixture.url, all);
    if (traced.length !== keys.length) throw new Error(`the trace holds ${traced.length} of ${keys.length} moves`);
    const across = traced.filter((_, i) => keys[i] !== 'down');
    const down = traced.filter((_, i) => keys[i] === 'down');
    const how = all ? 'all 1,500 cards in the document' : `the virtual grid of 1,500 cards (${cards} drawn at the start, ${drawn} at the end)`;
    console.log(`spatial_move run ${run + 1}, ${how}; the ring on card ${at} at the end`);
    console.log(`  ${summary('all (trace)', traced)}`);
    console.log(`  ${summary('left and right, scored over every card', across)}`);
    console.log(`  ${summary('down, a row of the grid', down)}`);
    console.log(`  ${summary('all (performance.now in the page)', times)}`);
    const sorted = [...traced].sort((a, b) => a - b);
    // The target is the grid as the movie pages draw it; the whole grid in the document is the worst case, reported.
    if (!all && sorted.filter((v) => v < TARGET_MS).length / sorted.length < TARGET_SHARE) failed = true;
  }
} finally {
  await stopAll(() => browser.close(), () => fixture.close());
}
if (failed) {
  console.log(`spatial_move: fewer than ${TARGET_SHARE * 100} % of moves under ${TARGET_MS} ms`);
  process.exitCode = 1;
}
