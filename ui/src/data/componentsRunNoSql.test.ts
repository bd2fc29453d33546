// @vitest-environment node
// Components only draw: what they show is read, and what they change is
// written, by the feature's data module next to them, where the SQL can be
// tested on a real database and found by the next screen that needs it. This
// check reads every component and fails on SQL or a database call in it,
// naming file and line.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const srcDir = join(dirname(fileURLToPath(import.meta.url)), '..');

// SQL is written in capitals here, so capitals keep English words out ("Select
// a channel", "Update now"). A statement's words may run over several lines.
const SQL_SIGNS: readonly RegExp[] = [
  /\bSELECT\b[^;]{0,400}?\bFROM\b/g,
  /\bINSERT\s+(?:OR\s+[A-Z]+\s+)?INTO\b/g,
  /\bUPDATE\s+\w+\s+SET\b/g,
  /\bDELETE\s+FROM\b/g,
  /\b(?:CREATE|DROP|ALTER)\s+(?:TABLE|INDEX|VIEW|TRIGGER)\b/g,
  /\bPRAGMA\s+\w+/g,
  // The page's database and its connections.
  /\bdb\s*\.\s*(?:query|exec|execute|select|transaction)\b/g,
  // A connection's calls, told from an input's select() by their SQL argument or row type.
  /\.(?:select|execute)\s*(?:<[^()]*>\s*)?\(\s*[`'"]/g,
  /\.(?:select|execute)\s*<[^()]*>\s*\(/g,
];

/** Each place in the text that looks like SQL or a database call, as "line: text". */
export function sqlPlaces(text: string): string[] {
  const places = new Map<number, string>();
  for (const sign of SQL_SIGNS) {
    for (const match of text.matchAll(sign)) {
      const line = text.slice(0, match.index).split('\n').length;
      if (!places.has(line)) places.set(line, text.split('\n')[line - 1].trim());
    }
  }
  return [...places].sort(([a], [b]) => a - b).map(([line, code]) => `${line}: ${code}`);
}

function components(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return components(path);
    return entry.name.endsWith('.tsx') && !/\.test\.tsx$/.test(entry.name) ? [path] : [];
  });
}

describe('components run no SQL', () => {
  it.each([
    ['a query in a template', "const rows = await db.query(\n  `SELECT c.* FROM channels c\n   WHERE c.source_id = $1`, [id]);", ['1: const rows = await db.query(', '2: `SELECT c.* FROM channels c']],
    ['a statement spread over lines', "run(`SELECT name\n  FROM custom_playlists`);", ['1: run(`SELECT name']],
    ['a write', "const sql = 'UPDATE channels SET is_favorite = 1';", ["1: const sql = 'UPDATE channels SET is_favorite = 1';"]],
    ['a removal', 'x("DELETE FROM watchlist")', ['1: x("DELETE FROM watchlist")']],
    ['a connection call', "await c.select<{ n: number }>(sql);", ['1: await c.select<{ n: number }>(sql);']],
    ['a transaction', 'void db.transaction(write);', ['1: void db.transaction(write);']],
    ['a text input being selected', 'input.current?.select();', []],
    ['English words', "<p>Select a channel from the list, then update it.</p>", []],
  ])('%s', (_name, text, expected) => {
    expect(sqlPlaces(text)).toEqual(expected);
  });

  it('finds no SQL or database call in any component', () => {
    const found = components(srcDir).flatMap((file) =>
      sqlPlaces(readFileSync(file, 'utf8')).map((place) => `${relative(srcDir, file)}:${place}`));
    expect(found, 'move these into the feature\'s data module (a .ts next to the component)').toEqual([]);
  });
});
