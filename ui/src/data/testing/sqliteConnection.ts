// A local SQLite file behind the same shape as the desktop's SQL plugin, so the
// data layer's real statements run in unit tests. Binding follows the plugin:
// values bind to $1..$n or `?` by position, null -> NULL, booleans -> 1/0,
// integers -> INTEGER, other numbers -> REAL, arrays and objects -> JSON text.
import BetterSqlite3 from 'better-sqlite3';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { ExecuteResult, SqlConnection, SqlValue } from '../../bridge/sql';

type Bound = string | number | bigint | null;

function bindValue(value: unknown): Bound {
  if (value === null || value === undefined) return null;
  if (typeof value === 'boolean') return value ? 1 : 0;
  if (typeof value === 'number') return Number.isSafeInteger(value) ? BigInt(value) : value;
  if (typeof value === 'string') return value;
  return JSON.stringify(value);
}

// better-sqlite3 binds only anonymous `?`, so numbered parameters are rewritten
// to `?` with their values repeated in order of appearance; a bare `?` takes the
// next number after the largest seen, as SQLite numbers it.
export function rewriteParameters(query: string, values: readonly unknown[]): { sql: string; args: Bound[] } {
  const args: Bound[] = [];
  let sql = '';
  let largest = 0;
  let quote: string | null = null;
  for (let i = 0; i < query.length; i++) {
    const ch = query[i];
    if (quote !== null) {
      sql += ch;
      if (ch === quote) quote = null;
      continue;
    }
    if (ch === "'" || ch === '"' || ch === '`') {
      quote = ch;
      sql += ch;
      continue;
    }
    if (ch === '$' || ch === '?') {
      const digits = /^\d+/.exec(query.slice(i + 1))?.[0];
      if (digits !== undefined || ch === '?') {
        const index = digits !== undefined ? Number(digits) : largest + 1;
        largest = Math.max(largest, index);
        if (index > values.length) throw new Error(`no value for parameter ${index}`);
        args.push(bindValue(values[index - 1]));
        sql += '?';
        i += digits?.length ?? 0;
        continue;
      }
    }
    sql += ch;
  }
  return { sql, args };
}

function isSingleStatement(query: string): boolean {
  return !/;\s*\S/.test(query.replace(/'[^']*'|"[^"]*"/g, ''));
}

export interface TestConnection extends SqlConnection {
  readonly raw: BetterSqlite3.Database;
  readonly file: string;
  /** Every statement sent, in order. */
  readonly log: string[];
  /** Makes the next statements that match fail with the given message. */
  failWhen(match: (query: string) => boolean, message: string): void;
  dispose(): void;
}

/** Opens (or reopens, given `file`) a database file in a temporary folder, set up as the plugin sets up its connections. */
export function openTestConnection(file?: string): TestConnection {
  const folder = file === undefined ? mkdtempSync(join(tmpdir(), 'zelmo-data-')) : undefined;
  const path = file ?? join(folder as string, 'zelmo.db');
  const raw = new BetterSqlite3(path);
  raw.pragma('busy_timeout = 5000');
  raw.pragma('foreign_keys = ON');
  const log: string[] = [];
  let failure: { match: (query: string) => boolean; message: string } | null = null;

  const prepare = (query: string, values: readonly SqlValue[] | undefined) => {
    log.push(query);
    if (failure?.match(query)) throw new Error(failure.message);
    const { sql, args } = rewriteParameters(query, values ?? []);
    return { statement: raw.prepare(sql), args };
  };

  return {
    raw,
    file: path,
    log,
    failWhen(match, message) {
      failure = { match, message };
    },
    async execute(query, values): Promise<ExecuteResult> {
      // Several statements without values run one after the other, as the
      // plugin runs them; the first failure stops the rest.
      if ((values ?? []).length === 0 && !isSingleStatement(query)) {
        log.push(query);
        if (failure?.match(query)) throw new Error(failure.message);
        const before = raw.prepare('SELECT total_changes() AS n').get() as { n: number };
        raw.exec(query);
        const after = raw.prepare('SELECT total_changes() AS n').get() as { n: number };
        return { rowsAffected: after.n - before.n, lastInsertId: 0 };
      }
      const { statement, args } = prepare(query, values);
      if (statement.reader) {
        statement.all(...args);
        return { rowsAffected: 0, lastInsertId: 0 };
      }
      const result = statement.run(...args);
      return { rowsAffected: result.changes, lastInsertId: Number(result.lastInsertRowid) };
    },
    async select<T>(query: string, values?: readonly SqlValue[]): Promise<T[]> {
      const { statement, args } = prepare(query, values);
      if (!statement.reader) {
        statement.run(...args);
        return [];
      }
      return statement.all(...args) as T[];
    },
    async close() {
      raw.close();
      return true;
    },
    dispose() {
      if (raw.open) raw.close();
      if (folder !== undefined) rmSync(folder, { recursive: true, force: true });
    },
  };
}
