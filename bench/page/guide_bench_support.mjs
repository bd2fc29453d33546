// What the guide benchmarks share: the page script that fills the library
// (guide_scroll_entry.ts, bundled) and the fill itself, retried until the
// desktop's library is open.
import { createRequire } from 'node:module';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const root = resolve(here, '../..');
const { build } = createRequire(resolve(root, 'ui/package.json'))('esbuild');

export async function guideBenchScript() {
  const bundled = await build({
    entryPoints: [resolve(here, 'guide_scroll_entry.ts')],
    bundle: true,
    format: 'iife',
    globalName: 'guideBench',
    write: false,
    // A page script brings modules, not looks: the page already has its sheets.
    loader: { '.css': 'empty' },
    logLevel: 'silent',
  });
  return bundled.outputFiles[0].text;
}

/** Writes the channels and programmes through the page (the script added); the bulk commands answer the missing-state text until the library is open. */
export async function fillGuideLibrary(page, channels, perDay, logoBase) {
  for (let attempt = 0; ; attempt++) {
    const filled = await page.evaluate(([n, day, base]) => window.guideBench.fill(n, day, base).then((r) => r, (e) => String(e)), [channels, perDay, logoBase]);
    if (typeof filled !== 'string') {
      if (filled.channels !== channels || filled.programs !== channels * perDay) throw new Error(`filled ${JSON.stringify(filled)}`);
      return filled;
    }
    if (!/state not managed|no such table/.test(filled) || attempt > 300) throw new Error(`filling the library failed: ${filled}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}
