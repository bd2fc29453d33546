// Table rebuilds for layout changes SQLite cannot make in place. Each runs in a
// savepoint, so a failure at any statement leaves the old table as it was, and
// rows are copied by column name, never by position.
import type { SqlConnection } from '../bridge/sql';
import { quoteIdentifier } from './sqlText';
import { errorText, retryOnLock } from './writeQueue';

/** Runs a statement whose failure is part of the plan (an existing column, a missing table). */
export async function guarded(connection: SqlConnection, sql: string): Promise<boolean> {
  try {
    await connection.execute(sql);
    return true;
  } catch {
    return false;
  }
}

export async function addColumn(connection: SqlConnection, table: string, column: string): Promise<boolean> {
  return guarded(connection, `ALTER TABLE ${table} ADD COLUMN ${column}`);
}

export async function inSavepoint<T>(connection: SqlConnection, name: string, fn: () => Promise<T>): Promise<T> {
  const savepoint = quoteIdentifier(name);
  await connection.execute(`SAVEPOINT ${savepoint}`);
  try {
    const result = await fn();
    await connection.execute(`RELEASE ${savepoint}`);
    return result;
  } catch (error) {
    await connection.execute(`ROLLBACK TO ${savepoint}`).catch(() => undefined);
    await connection.execute(`RELEASE ${savepoint}`).catch(() => undefined);
    throw error;
  }
}

export async function tableExists(connection: SqlConnection, table: string): Promise<boolean> {
  const rows = await connection.select("SELECT name FROM sqlite_master WHERE type = 'table' AND name = $1", [table]);
  return rows.length > 0;
}

export async function tableColumns(connection: SqlConnection, table: string): Promise<string[]> {
  const rows = await connection.select<{ name: string }>('SELECT name FROM pragma_table_info($1)', [table]);
  return rows.map((row) => row.name);
}

export interface Rebuild {
  table: string;
  /** Column definitions of the new layout. */
  layout: readonly string[];
  /** Columns carried over, where the old table has them. */
  copy: readonly string[];
  /** Statements creating the table's indexes afterwards. */
  indexes: readonly string[];
}

/**
 * Replaces `table` by one with the new layout. A missing table is nothing to
 * do (null); a failed rebuild rolls back and answers SQLite's error text.
 */
export async function rebuildTable(connection: SqlConnection, rebuild: Rebuild): Promise<string | null> {
  const { table } = rebuild;
  if (!(await tableExists(connection, table))) return null;
  const temp = `${table}__rebuilt`;
  try {
    // The desktop creates its own tables on its connection while the page
    // starts: a rebuild that began reading before such a write cannot upgrade
    // to a writer (SQLite answers "locked" without waiting), so it starts over.
    await retryOnLock(() => inSavepoint(connection, `rebuild_${table}`, async () => {
      const present = new Set(await tableColumns(connection, table));
      const shared = rebuild.copy.filter((column) => present.has(column)).map(quoteIdentifier).join(', ');
      await connection.execute(`DROP TABLE IF EXISTS ${quoteIdentifier(temp)}`);
      await connection.execute(`CREATE TABLE ${quoteIdentifier(temp)} (${rebuild.layout.join(', ')})`);
      if (shared !== '') {
        await connection.execute(`INSERT INTO ${quoteIdentifier(temp)} (${shared}) SELECT ${shared} FROM ${quoteIdentifier(table)}`);
      }
      await connection.execute(`DROP TABLE ${quoteIdentifier(table)}`);
      await connection.execute(`ALTER TABLE ${quoteIdentifier(temp)} RENAME TO ${quoteIdentifier(table)}`);
    }));
  } catch (error) {
    return errorText(error);
  }
  for (const sql of rebuild.indexes) {
    await connection.execute(sql).catch(() => undefined);
  }
  return null;
}

/**
 * Moves the rows of `leftover` into `target` on the columns both have, then
 * drops it; when not every row finds a place, both stay as they were.
 */
export async function mergeLeftover(connection: SqlConnection, leftover: string, target: string): Promise<boolean> {
  if (!(await tableExists(connection, leftover)) || !(await tableExists(connection, target))) return false;
  try {
    await inSavepoint(connection, `merge_${leftover}`, async () => {
      const counted = await connection.select<{ count: number }>(`SELECT COUNT(*) AS count FROM ${quoteIdentifier(leftover)}`);
      const rows = Number(counted[0]?.count ?? 0);
      if (rows > 0) {
        const targetColumns = new Set(await tableColumns(connection, target));
        const shared = (await tableColumns(connection, leftover)).filter((c) => targetColumns.has(c)).map(quoteIdentifier).join(', ');
        if (shared === '') throw new Error(`${leftover} shares no column with ${target}`);
        const result = await connection.execute(
          `INSERT OR IGNORE INTO ${quoteIdentifier(target)} (${shared}) SELECT ${shared} FROM ${quoteIdentifier(leftover)}`,
        );
        if (result.rowsAffected !== rows) throw new Error(`only ${result.rowsAffected} of ${rows} rows of ${leftover} fit into ${target}`);
      }
      await connection.execute(`DROP TABLE ${quoteIdentifier(leftover)}`);
    });
    return true;
  } catch {
    return false;
  }
}
