// @vitest-environment node
// How the interface's folders stand on each other. At the bottom lie the
// floors, which know no screen: the bridge carries calls and events between
// the page and the desktop, data reads and writes the library, i18n holds the
// texts, common holds what every screen may use (the logger, page storage and
// events, dialogs, toasts, the settings store) and theme dresses the page.
// Above them each feature folder is one part of the product (the Live TV
// wing's guide data, lists and page, the player, the movie pages, the sources,
// recordings); a feature offers what others may use through its index.ts.
// The shell, the top frame, starts it all and is imported by nobody.
// Tests and their fixtures, which start whole pages, may reach anywhere.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const srcDir = dirname(fileURLToPath(import.meta.url));
const bridgeDir = join(srcDir, 'bridge');

/** The floors from the bottom up; each may import only those before it. */
const FLOORS = ['bridge', 'data', 'i18n', 'common', 'theme'];
const SHELL = 'shell';

const folders = readdirSync(srcDir, { withFileTypes: true })
  .filter((entry) => entry.isDirectory())
  .map((entry) => entry.name);
// Read from the disk, so that a new screen's folder is covered the day it appears.
const features = folders.filter((name) => !FLOORS.includes(name) && name !== SHELL);

// The shipped modules: tests, their fixtures and test helpers aside.
function shipped(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return entry.name === '__fixtures__' || entry.name === 'testing' ? [] : shipped(path);
    return /\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

interface Reach {
  /** The importing file, relative to src. */
  file: string;
  /** The module as written. */
  target: string;
  /** The imported module's path relative to src, without extension. */
  path: string;
  fromFolder: string;
  toFolder: string;
}

/** Every relative module a shipped file names: imports, re-exports, `import('…')` in code and in types. */
function reaches(): Reach[] {
  return shipped(srcDir).flatMap((file) => {
    const text = readFileSync(file, 'utf8');
    return [...text.matchAll(/(?:from|import)\s*\(?\s*'(\.[^']*)'/g)].map(([, target]) => {
      const path = relative(srcDir, resolve(dirname(file), target)).split(sep).join('/').replace(/\.tsx?$/, '');
      return { file: relative(srcDir, file), target, path, fromFolder: relative(srcDir, file).split(sep)[0], toFolder: path.split('/')[0] };
    });
  });
}

const all = reaches();
// main.tsx, the page's entry beside the folders, starts the shell.
const across = all.filter(
  (reach) => folders.includes(reach.fromFolder) && reach.toFolder !== reach.fromFolder && !reach.toFolder.startsWith('..'),
);
const shown = (list: Reach[]) => list.map((reach) => `${reach.file} -> ${reach.target}`);

describe('the bridge', () => {
  it('imports nothing above its folder', () => {
    const outside = all.filter(
      (reach) => reach.fromFolder === 'bridge' && relative(bridgeDir, resolve(srcDir, reach.path)).startsWith('..'),
    );
    expect(shown(outside)).toEqual([]);
  });
});

describe('the floors', () => {
  it('are all there, with the shell and the features above them', () => {
    expect(folders).toEqual(expect.arrayContaining([...FLOORS, SHELL]));
    expect(features).toEqual(expect.arrayContaining(['player', 'live', 'guide', 'epg', 'vod', 'settings', 'sources', 'discord']));
  });

  it('import no feature and not the shell, also none added later', () => {
    const upward = across.filter((reach) => FLOORS.includes(reach.fromFolder) && !FLOORS.includes(reach.toFolder));
    expect(shown(upward)).toEqual([]);
  });

  it('import only the floors beneath them', () => {
    const wrongWay = across.filter(
      (reach) => FLOORS.includes(reach.fromFolder) && FLOORS.indexOf(reach.toFolder) > FLOORS.indexOf(reach.fromFolder),
    );
    expect(shown(wrongWay)).toEqual([]);
  });
});

describe('the features', () => {
  it('reach another feature only through its index, never its internals', () => {
    const internal = across.filter((reach) => features.includes(reach.toFolder) && reach.path !== reach.toFolder);
    expect(shown(internal)).toEqual([]);
  });

  it('never import the shell', () => {
    expect(shown(across.filter((reach) => reach.toFolder === SHELL))).toEqual([]);
  });
});

it('the Live TV wing stands guide data, then lists, then the page', () => {
  const WING = ['epg', 'live', 'guide'];
  const upward = across.filter(
    (reach) => WING.includes(reach.fromFolder) && WING.indexOf(reach.toFolder) > WING.indexOf(reach.fromFolder),
  );
  expect(shown(upward)).toEqual([]);
});

it('no two folders import each other, nor do longer rings of folders', () => {
  const edges = new Map<string, Map<string, Reach>>();
  for (const reach of across) {
    if (!edges.has(reach.fromFolder)) edges.set(reach.fromFolder, new Map());
    edges.get(reach.fromFolder)!.set(reach.toFolder, reach);
  }
  // A depth-first walk: an edge back to a folder still on the path closes a ring.
  const rings: string[] = [];
  const done = new Set<string>();
  const path: string[] = [];
  const walk = (folder: string) => {
    path.push(folder);
    for (const next of edges.get(folder)?.keys() ?? []) {
      const at = path.indexOf(next);
      if (at >= 0) {
        const ring = [...path.slice(at), next];
        const steps = ring.slice(0, -1).map((from, i) => `${from} -> ${ring[i + 1]} (${edges.get(from)!.get(ring[i + 1])!.file})`);
        rings.push(steps.join(', '));
      } else if (!done.has(next)) {
        walk(next);
      }
    }
    path.pop();
    done.add(folder);
  };
  for (const folder of edges.keys()) if (!done.has(folder)) walk(folder);
  expect(rings).toEqual([]);
});
