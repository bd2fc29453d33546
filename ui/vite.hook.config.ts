import { defineConfig } from 'vite';

// The Jellyfin client hook: one self-contained script (an IIFE, nothing
// imported at run time) beside the interface in dist/, so the desktop embeds
// it with the rest of dist/ and injects it into the Jellyfin embed. Built
// after the interface (whose build empties dist/).
export default defineConfig({
  build: {
    outDir: 'dist',
    emptyOutDir: false,
    copyPublicDir: false,
    minify: false,
    target: 'es2020',
    lib: {
      entry: 'src/jellyfin/hook/index.ts',
      formats: ['iife'],
      name: 'zelmoJellyfinHook',
      fileName: () => 'jellyfin-hook.js',
    },
  },
});
