// @vitest-environment node
// The bridge is the bottom of the interface: it carries calls and events
// between the page and the desktop, and its modules import nothing of the
// interface outside their own folder (the settings hand it what it needs, the
// player its `window.mpv`). Above all it knows no feature: what plays, what a
// channel or a programme is, lives in the feature folders, which build on it.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect, it } from 'vitest';

const bridgeDir = dirname(fileURLToPath(import.meta.url));
const srcDir = dirname(bridgeDir);

// The shipped modules: tests and their fixtures, which start whole pages, may reach above.
function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return entry.name === '__fixtures__' ? [] : sources(path);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

/** Every relative module a file names: imports, re-exports, `import('…')` in code and in types. */
function relativeTargets(file: string): string[] {
  const text = readFileSync(file, 'utf8');
  return [...text.matchAll(/(?:from|import)\s*\(?\s*'(\.[^']*)'/g)].map(([, target]) => target);
}

it('imports nothing above the bridge folder', () => {
  const outside: string[] = [];
  for (const file of sources(bridgeDir)) {
    for (const target of relativeTargets(file)) {
      if (relative(bridgeDir, resolve(dirname(file), target)).startsWith('..')) {
        outside.push(`${relative(bridgeDir, file)} -> ${target}`);
      }
    }
  }
  expect(outside).toEqual([]);
});

it('imports no feature folder, also none added later', () => {
  // Read from the disk, so that a new screen's folder is covered the day it appears.
  const features = readdirSync(srcDir, { withFileTypes: true })
    .filter((entry) => entry.isDirectory() && entry.name !== 'bridge')
    .map((entry) => entry.name);
  expect(features).toEqual(expect.arrayContaining(['player', 'live', 'guide', 'vod']));
  const reached: string[] = [];
  for (const file of sources(bridgeDir)) {
    for (const target of relativeTargets(file)) {
      const folder = relative(srcDir, resolve(dirname(file), target)).split(sep)[0];
      if (features.includes(folder)) reached.push(`${relative(bridgeDir, file)} -> ${folder}`);
    }
  }
  expect(reached).toEqual([]);
});
