import { availableParallelism } from 'node:os';
import { defineConfig } from 'vitest/config';

// The desktop embeds dist/ and serves it from its own scheme, so every URL in
// the entry page must be relative, and the file names must stay stable for a
// given input: the main script and stylesheet keep fixed stems with an
// 8-character content tag made of letters and digits only.
export default defineConfig({
  base: './',
  esbuild: { jsx: 'automatic' },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    rollupOptions: {
      output: {
        hashCharacters: 'base36',
        entryFileNames: 'assets/index-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: (asset) =>
          asset.names.includes('index.css')
            ? 'assets/style-[hash][extname]'
            : 'assets/[name]-[hash][extname]',
      },
    },
  },
  // The interface benchmarks under ../bench/page import the interface's modules.
  server: { fs: { allow: ['..'] } },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    // Every file runs in a fresh process of its own (its modules and its page
    // apart from every other file's). Vitest's own count leaves a core to its
    // main process, which on two cores is one file at a time while that
    // process mostly waits on the files' loopback peers, SQLite files and
    // timers: at least two run at once. (More processes than cores, tried,
    // once lost a worker's channel mid-run on a loaded machine.)
    pool: 'forks',
    maxWorkers: Math.max(2, availableParallelism() - 1),
    minWorkers: 1,
    // The suites of `make test` share the machine (as few as two cores in CI): a
    // test that waits only for the CPU, such as the first import of a large
    // module graph fresh after `vi.resetModules`, gets well beyond Vitest's default 5 s.
    testTimeout: 60_000,
    hookTimeout: 60_000,
    // The version sheets are loaded by URL; their tests need the real URLs.
    css: { include: [/theme\/stylesheets\//] },
    // Interface benchmarks live with the others under bench/page.
    benchmark: { include: ['../bench/page/**/*.bench.ts'] },
  },
});
