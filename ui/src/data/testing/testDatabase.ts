// Points the page's `db` at a fresh SQLite file, with a stand-in for the
// desktop's bulk_insert command that writes the way the desktop does.
import { db } from '../database';
import type { BulkInsertRequest } from '../table';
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
  const sql = upsert
    ? `INSERT INTO ${quote(request.table)} (${columns}) VALUES ${group} ON CONFLICT(${quote(request.primaryKey)}) DO UPDATE SET ${others.map((c) => `${quote(c)} = excluded.${quote(c)}`).join(', ')}`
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
