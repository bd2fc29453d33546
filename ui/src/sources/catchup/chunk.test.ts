// @vitest-environment node
// The catch-up builders are a script of their own: a build of the loader
// leaves them out of the loading script and puts them in a chunk that is
// fetched on first use.
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { OutputChunk, RollupOutput } from 'rollup';
import { build } from 'vite';
import { describe, expect, it } from 'vitest';

const here = dirname(fileURLToPath(import.meta.url));

describe('catchupUrlChunk', () => {
  it('is split from the script that loads it', async () => {
    const output = (await build({
      configFile: false,
      logLevel: 'silent',
      root: resolve(here, '../../..'),
      build: { write: false, minify: false, rollupOptions: { input: resolve(here, 'index.ts'), preserveEntrySignatures: 'strict' } },
    })) as RollupOutput;
    const chunks = output.output.filter((item): item is OutputChunk => item.type === 'chunk');
    const loader = chunks.find((chunk) => chunk.isEntry);
    const builders = chunks.find((chunk) => chunk.name === 'catchupUrlChunk');
    expect(builders?.isDynamicEntry).toBe(true);
    expect(builders?.exports).toEqual(expect.arrayContaining(['buildM3uCatchupUrl', 'extractXtreamStreamId', 'XtreamClient']));
    expect(loader?.code).not.toContain('timeshift_abs');
    expect(builders?.code).toContain('timeshift_abs');
  }, 60_000);
});
