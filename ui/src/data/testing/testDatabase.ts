// Points the page's `db` at a fresh SQLite file with the real schema, with a
// stand-in for the desktop's bulk_insert command that writes the way the
// desktop does. `useTestDatabase` is the one set-up of every test file that
// works on the real schema.
import { afterEach, beforeEach } from 'vitest';
import { db } from '../database';
import type { DbChange } from '../events';
import type { BulkInsertRequest } from '../table';
import { tableRules } from '../tableRules';
import { openTestConnection, type TestConnection } from './sqliteConnection';

export interface TestDatabase {
  connection: TestConnection;
  /** Requests the desktop received, in order. */
  bulkRequests: BulkInsertRequest[];
  /** When set, the desktop answers every bulk_insert with this error text. */
  failBulk: string | null;
}

function desktopBulkInsert(connection: TestConnection, request: BulkInsertRequest) {
  const quote = (name: string) => `"${name}"`;
  const columns = request.columns.map(quote).join(', ');
  const group = `(${request.columns.map(() => '?').join(', ')})`;
  const others = request.columns.filter((c) => c !== request.primaryKey);
  const upsert = request.operation.toLowerCase() === 'replace' && others.length > 0;
  const kept = tableRules(request.table).keptColumns;
  const incoming = (c: string) =>
    kept.includes(c) ? `COALESCE(excluded.${quote(c)}, ${quote(request.table)}.${quote(c)})` : `excluded.${quote(c)}`;
  const sql = upsert
    ? `INSERT INTO ${quote(request.table)} (${columns}) VALUES ${group} ON CONFLICT(${quote(request.primaryKey)}) DO UPDATE SET ${others.map((c) => `${quote(c)} = ${incoming(c)}`).join(', ')}`
    : `INSERT OR IGNORE INTO ${quote(request.table)} (${columns}) VALUES ${group}`;
  const statement = connection.raw.prepare(sql);
  const bind = (v: unknown) => (typeof v === 'boolean' ? Number(v) : typeof v === 'object' && v !== null ? JSON.stringify(v) : v);
  connection.raw.transaction(() => {
    for (const row of request.rows) statement.run(...row.map(bind));
  })();
}

export async function openTestDatabase(file?: string): Promise<TestDatabase> {
  const connection = openTestConnection(file);
  const state: TestDatabase = { connection, bulkRequests: [], failBulk: null };
  await db.open(async () => connection, {
    bulkInsert: async (request) => {
      state.bulkRequests.push(request);
      if (state.failBulk !== null) throw state.failBulk;
      desktopBulkInsert(connection, request);
      return JSON.stringify({ inserted: request.rows.length, updated: 0, deleted: 0, duration_ms: 0 });
    },
  });
  await db.backfill;
  return state;
}

export interface TestDatabaseHandle {
  /** The database of the running test. */
  readonly t: TestDatabase;
  /** Announcements on the change bus since the test began. */
  readonly heard: DbChange[];
}

/**
 * Opens a fresh database with the real schema before each test of the file
 * and closes it after, recording the change bus's announcements meanwhile.
 */
export function useTestDatabase(prepare?: () => void | Promise<void>): TestDatabaseHandle {
  let current: TestDatabase | undefined;
  const heard: DbChange[] = [];
  let unsubscribe = () => {};
  beforeEach(async () => {
    current = await openTestDatabase();
    heard.length = 0;
    unsubscribe = db.events.subscribe((change) => heard.push(change));
    await prepare?.();
  });
  afterEach(() => {
    unsubscribe();
    current?.connection.dispose();
    current = undefined;
  });
  return {
    get t() {
      if (current === undefined) throw new Error('the test database is open only inside a test');
      return current;
    },
    heard,
  };
}

/** Rows written straight into a table of the test database, as a fixture; each row names its own columns. */
export function insertRows(t: TestDatabase, table: string, rows: readonly Record<string, unknown>[]): void {
  for (const row of rows) {
    const columns = Object.keys(row);
    t.connection.raw
      .prepare(`INSERT INTO "${table}" (${columns.map((c) => `"${c}"`).join(', ')}) VALUES (${columns.map(() => '?').join(', ')})`)
      .run(...columns.map((c) => row[c]));
  }
}
