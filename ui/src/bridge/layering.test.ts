// @vitest-environment node
// The bridge is the bottom of the interface: its modules import nothing of the
// interface outside their own folder (the settings hand it what it needs).
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect, it } from 'vitest';

const bridgeDir = dirname(fileURLToPath(import.meta.url));

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sources(path);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

it('imports nothing above the bridge folder', () => {
  const outside: string[] = [];
  for (const file of sources(bridgeDir)) {
    for (const [, target] of readFileSync(file, 'utf8').matchAll(/(?:from|import)\s*\(?\s*'(\.[^']*)'/g)) {
      if (relative(bridgeDir, resolve(dirname(file), target)).startsWith('..')) {
        outside.push(`${relative(bridgeDir, file)} -> ${target}`);
      }
    }
  }
  expect(outside).toEqual([]);
});
