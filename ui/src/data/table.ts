// The table API: one accessor per table, a small query builder, and bulk writes
// that hand large chunks to the desktop. Names that reach SQL are checked and
// quoted; values are always bound.
import type { SqlConnection, SqlValue } from '../bridge/sql';
import { encodeRow, normalizeRow, type Row } from './encoding';
import type { DbChangeType, DbEventBus } from './events';
import { chunks, placeholders, quoteIdentifier } from './sqlText';
import { tableRules, type TableLinks, type TableRules } from './tableRules';
import { errorText, retryOnLock, type Mutex } from './writeQueue';

export const BULK_CHUNK_ROWS = 2000;
/** Chunks of at least this many rows go to the desktop's bulk_insert command. */
export const NATIVE_BULK_MIN_ROWS = 100;
const MAX_BOUND_VALUES = 32766;
const DELETE_KEYS_PER_STATEMENT = 999;

export interface BulkInsertRequest {
  table: string;
  primaryKey: string;
  columns: string[];
  rows: unknown[][];
  operation: 'insert' | 'replace';
}

/** What an accessor needs of its database. */
export interface TableContext {
  connection(): Promise<SqlConnection>;
  writeQueue: Mutex;
  events: DbEventBus;
  bulkInsert(request: BulkInsertRequest): Promise<unknown>;
  /** Logs a failure that is deliberately not passed on. */
  warn(message: string): void;
}

export function executeWithLockRetry(
  connection: SqlConnection,
  sql: string,
  params: readonly SqlValue[] = [],
  attempts = 15,
  delayMs = 150,
) {
  return retryOnLock(() => connection.execute(sql, params), attempts, delayMs);
}

export function selectWithLockRetry<T = Row>(
  connection: SqlConnection,
  sql: string,
  params: readonly SqlValue[] = [],
  attempts = 15,
  delayMs = 150,
) {
  return retryOnLock(() => connection.select<T>(sql, params), attempts, delayMs);
}

/** Runs `fn` inside BEGIN IMMEDIATE/COMMIT on the connection; the caller holds the write queue. */
export async function inTransaction<T>(connection: SqlConnection, fn: () => Promise<T>): Promise<T> {
  await connection.execute('BEGIN IMMEDIATE');
  let result: T;
  try {
    result = await fn();
  } catch (error) {
    await connection.execute('ROLLBACK').catch(() => undefined);
    throw error;
  }
  await connection.execute('COMMIT');
  return result;
}

const yieldToEventLoop = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

function compareValues(a: unknown, b: unknown): number {
  const x = a as number;
  const y = b as number;
  return x < y ? -1 : x > y ? 1 : 0;
}

/**
 * The columns of a chunk: every key any of its rows carries, in order of first
 * appearance. A row without a value for one of them sends null, which the
 * column's rule reads as "keep what is stored" for the user's own columns, so
 * a chunk whose optional fields vary from row to row is still one write.
 */
export function chunkColumns(rows: readonly Row[]): string[] {
  const columns = new Set<string>();
  for (const row of rows) for (const column of Object.keys(row)) columns.add(column);
  return [...columns];
}

export class SqliteTable<T extends Row = Row> {
  readonly tableName: string;
  /** The key column, or the key's columns in order for a table keyed on several. */
  readonly primaryKey: string | readonly string[];
  private readonly keyColumns: readonly string[];
  private readonly ctx: TableContext;
  private readonly quotedTable: string;
  private readonly quotedKey: string;
  private readonly rules: TableRules;

  constructor(tableName: string, primaryKey: string | readonly string[], ctx: TableContext) {
    this.tableName = tableName;
    this.primaryKey = primaryKey;
    this.keyColumns = typeof primaryKey === 'string' ? [primaryKey] : [...primaryKey];
    this.ctx = ctx;
    this.rules = tableRules(tableName);
    this.quotedTable = quoteIdentifier(tableName);
    this.quotedKey = this.keyColumns.map(quoteIdentifier).join(', ');
  }

  private get composite(): boolean {
    return this.keyColumns.length > 1;
  }

  /** A row's key: its key column's value, or the values of the key's columns in order. */
  keyOf(row: Row): unknown {
    return this.composite ? this.keyColumns.map((column) => row[column]) : row[this.keyColumns[0]];
  }

  // The values a key binds, in key-column order: a composite key is given as
  // that list of values, or as a row carrying them.
  private keyValues(key: unknown): SqlValue[] {
    if (!this.composite) return [key as SqlValue];
    const values = Array.isArray(key)
      ? key
      : typeof key === 'object' && key !== null
        ? this.keyColumns.map((column) => (key as Row)[column])
        : [];
    if (values.length !== this.keyColumns.length) {
      throw new Error(`a key of ${this.tableName} has ${this.keyColumns.length} values (${this.keyColumns.join(', ')})`);
    }
    return values as SqlValue[];
  }

  private keyCondition(first: number): string {
    return this.keyColumns.map((column, i) => `${quoteIdentifier(column)} = $${first + i}`).join(' AND ');
  }

  getDb(): Promise<SqlConnection> {
    return this.ctx.connection();
  }

  private announce(type: DbChangeType, tableName = this.tableName) {
    this.ctx.events.notify(tableName, type);
  }

  private write<R>(fn: (connection: SqlConnection) => Promise<R>): Promise<R> {
    return this.ctx.writeQueue.run(async () => fn(await this.getDb()));
  }

  // Keeps the links of other tables in step; a failure there never fails the write.
  private async keepLinks(connection: SqlConnection, step: (links: TableLinks, connection: SqlConnection) => Promise<void>) {
    const links = this.rules.links;
    if (links === undefined) return;
    try {
      await step(links, connection);
    } catch (error) {
      this.ctx.warn(`[db] links of ${this.tableName} not kept in step: ${errorText(error)}`);
    }
  }

  normalize(rows: readonly unknown[]): T[] {
    return rows.map((row) => normalizeRow<T>(row, this.tableName));
  }

  async toArray(): Promise<T[]> {
    const connection = await this.getDb();
    return this.normalize(await connection.select(`SELECT * FROM ${this.quotedTable}`));
  }

  async get(key: unknown): Promise<T | undefined> {
    const connection = await this.getDb();
    const rows = await connection.select(`SELECT * FROM ${this.quotedTable} WHERE ${this.keyCondition(1)}`, this.keyValues(key));
    return rows.length > 0 ? normalizeRow<T>(rows[0], this.tableName) : undefined;
  }

  async count(): Promise<number> {
    return this.countSql('', []);
  }

  /** `clause` is written by the caller, never built from data; values go in `params`. */
  async countWhere(clause: string, params: readonly SqlValue[] = []): Promise<number> {
    return this.countSql(` WHERE ${clause}`, params);
  }

  async countSql(condition: string, params: readonly SqlValue[]): Promise<number> {
    const connection = await this.getDb();
    const rows = await connection.select<{ count?: number }>(
      `SELECT COUNT(*) as count FROM ${this.quotedTable}${condition}`,
      params,
    );
    return Number(rows[0]?.count ?? 0);
  }

  add(row: Partial<T>): Promise<number> {
    return this.write(async (connection) => {
      const values = encodeRow(row, this.tableName);
      const columns = Object.keys(values);
      const result = await connection.execute(
        `INSERT INTO ${this.quotedTable} (${columns.map(quoteIdentifier).join(', ')}) VALUES (${placeholders(columns.length)})`,
        columns.map((c) => values[c] as SqlValue),
      );
      await this.keepLinks(connection, (links, c) => links.written(c, [this.keyOf(values)]));
      this.announce('add');
      return result.lastInsertId;
    });
  }

  put(row: Partial<T>): Promise<unknown> {
    return this.write(async (connection) => {
      const values = encodeRow(row, this.tableName);
      const columns = Object.keys(values);
      await connection.execute(
        `INSERT OR REPLACE INTO ${this.quotedTable} (${columns.map(quoteIdentifier).join(', ')}) VALUES (${placeholders(columns.length)})`,
        columns.map((c) => values[c] as SqlValue),
      );
      await this.keepLinks(connection, (links, c) => links.written(c, [this.keyOf(values)]));
      this.announce('update');
      return this.keyOf(values);
    });
  }

  update(key: unknown, changes: Partial<T>, options: { notifyTable?: string } = {}): Promise<number> {
    return this.write(async (connection) => {
      const values = encodeRow(changes, this.tableName);
      const columns = Object.keys(values);
      if (columns.length === 0) return 0;
      const sets = columns.map((c, i) => `${quoteIdentifier(c)} = $${i + 1}`).join(', ');
      const result = await connection.execute(
        `UPDATE ${this.quotedTable} SET ${sets} WHERE ${this.keyCondition(columns.length + 1)}`,
        [...columns.map((c) => values[c] as SqlValue), ...this.keyValues(key)],
      );
      if (this.rules.links?.sourceColumns.some((column) => columns.includes(column))) {
        await this.keepLinks(connection, (links, c) => links.written(c, [key]));
      }
      this.announce('update', options.notifyTable ?? this.tableName);
      return result.rowsAffected;
    });
  }

  delete(key: unknown): Promise<void> {
    return this.write(async (connection) => {
      await connection.execute(`DELETE FROM ${this.quotedTable} WHERE ${this.keyCondition(1)}`, this.keyValues(key));
      await this.keepLinks(connection, (links, c) => links.deleted(c, [key]));
      this.announce('delete');
    });
  }

  async bulkDelete(keys: readonly unknown[]): Promise<void> {
    if (keys.length === 0) return;
    await this.write(async (connection) => {
      const width = this.keyColumns.length;
      for (const part of chunks(keys, Math.floor(DELETE_KEYS_PER_STATEMENT / width))) {
        const list = width === 1 ? placeholders(part.length) : `VALUES ${part.map((_, i) => `(${placeholders(width, i * width + 1)})`).join(', ')}`;
        await connection.execute(
          `DELETE FROM ${this.quotedTable} WHERE (${this.quotedKey}) IN (${list})`,
          part.flatMap((key) => this.keyValues(key)),
        );
      }
      await this.keepLinks(connection, (links, c) => links.deleted(c, keys));
      this.announce('delete');
    });
  }

  clear(): Promise<void> {
    return this.write(async (connection) => {
      await connection.execute(`DELETE FROM ${this.quotedTable}`);
      await this.keepLinks(connection, (links, c) => links.cleared(c));
      this.announce('clear');
    });
  }

  /** Deletes with a condition already built by a collection. */
  deleteWhere(condition: string, params: readonly SqlValue[]): Promise<void> {
    return this.write(async (connection) => {
      await connection.execute(`DELETE FROM ${this.quotedTable}${condition}`, params);
      await this.keepLinks(connection, (links, c) => links.pruned(c));
      this.announce('delete');
    });
  }

  bulkAdd(rows: readonly Partial<T>[]): Promise<void> {
    return this.bulkWrite(rows, 'insert');
  }

  bulkPut(rows: readonly Partial<T>[]): Promise<void> {
    return this.bulkWrite(rows, 'replace');
  }

  private async bulkWrite(rows: readonly Partial<T>[], operation: 'insert' | 'replace'): Promise<void> {
    if (rows.length === 0) return;
    await this.write(async (connection) => {
      const encoded = rows.map((row) => encodeRow(row, this.tableName));
      for (let start = 0; start < encoded.length; start += BULK_CHUNK_ROWS) {
        const chunk = encoded.slice(start, start + BULK_CHUNK_ROWS);
        const columns = chunkColumns(chunk);
        let written = false;
        // The desktop's bulk_insert takes one key column.
        if (chunk.length >= NATIVE_BULK_MIN_ROWS && !this.composite) {
          try {
            await this.nativeBulkInsert(columns, chunk, operation);
            written = true;
          } catch (error) {
            this.ctx.warn(`[db] bulk_insert into ${this.tableName} failed, writing the chunk here: ${errorText(error)}`);
          }
        }
        if (!written) await inTransaction(connection, () => this.pluginBulkWrite(connection, columns, chunk, operation));
        if (start % (BULK_CHUNK_ROWS * 5) === 0) await yieldToEventLoop();
      }
      await this.keepLinks(connection, (links, c) => links.written(c, encoded.map((row) => this.keyOf(row))));
      this.announce(operation === 'insert' ? 'add' : 'update');
    });
  }

  private async nativeBulkInsert(columns: string[], rows: Row[], operation: 'insert' | 'replace') {
    await this.ctx.bulkInsert({
      table: this.tableName,
      primaryKey: this.keyColumns[0],
      columns,
      rows: rows.map((row) => columns.map((c) => row[c] ?? null)),
      operation,
    });
  }

  private async pluginBulkWrite(connection: SqlConnection, columns: string[], rows: Row[], operation: 'insert' | 'replace') {
    const quoted = columns.map(quoteIdentifier);
    const perStatement = Math.max(1, Math.floor(MAX_BOUND_VALUES / columns.length));
    const others = columns.filter((c) => !this.keyColumns.includes(c));
    let verb = 'INSERT INTO';
    let tail = '';
    if (operation === 'replace') {
      if (others.length === 0) verb = 'INSERT OR IGNORE INTO';
      else tail = ` ON CONFLICT(${this.quotedKey}) DO UPDATE SET ${others.map((c) => `${quoteIdentifier(c)} = ${this.incoming(c)}`).join(', ')}`;
    }
    for (const part of chunks(rows, perStatement)) {
      const groups = part.map((_, r) => `(${placeholders(columns.length, r * columns.length + 1)})`).join(', ');
      await connection.execute(
        `${verb} ${this.quotedTable} (${quoted.join(', ')}) VALUES ${groups}${tail}`,
        part.flatMap((row) => columns.map((c) => (row[c] ?? null) as SqlValue)),
      );
    }
  }

  // The value an upsert gives a column: the incoming one, or for the user's
  // own columns the stored one when nothing came in, as the desktop does.
  private incoming(column: string): string {
    const value = `excluded.${quoteIdentifier(column)}`;
    return this.rules.keptColumns.includes(column)
      ? `COALESCE(${value}, ${this.quotedTable}.${quoteIdentifier(column)})`
      : value;
  }

  where(column: string): SqliteCollection<T> {
    return new SqliteCollection(this, { column });
  }

  whereRaw(clause: string, params: readonly SqlValue[] = []): SqliteCollection<T> {
    return new SqliteCollection(this, { raw: { clause, params } });
  }

  select(columns: readonly string[]): SqliteCollection<T> {
    return new SqliteCollection<T>(this, { all: true }).select(columns);
  }

  limit(n: number): SqliteCollection<T> {
    return new SqliteCollection<T>(this, { all: true }).limit(n);
  }

  toCollection(): SqliteCollection<T> {
    return new SqliteCollection(this, { all: true });
  }

  orderBy(column: string): SqliteCollection<T> {
    return new SqliteCollection(this, { all: true, orderBy: column });
  }

  filter(predicate: (row: T) => boolean): SqliteFilteredCollection<T> {
    return new SqliteFilteredCollection(this, async () => (await this.toArray()).filter(predicate));
  }
}

interface CollectionStart {
  column?: string;
  all?: boolean;
  raw?: { clause: string; params: readonly SqlValue[] };
  orderBy?: string;
}

export class SqliteCollection<T extends Row = Row> {
  private readonly table: SqliteTable<T>;
  private readonly column?: string;
  private readonly raw?: { clause: string; params: readonly SqlValue[] };
  private readonly orderColumn?: string;
  private operator: '=' | 'IN' = '=';
  private value: unknown;
  private all: boolean;
  private limitCount?: number;
  private columns?: readonly string[];

  constructor(table: SqliteTable<T>, start: CollectionStart) {
    this.table = table;
    this.column = start.column;
    this.raw = start.raw;
    this.orderColumn = start.orderBy;
    this.all = start.all === true;
  }

  equals(value: unknown): this {
    this.operator = '=';
    this.value = value;
    this.all = false;
    return this;
  }

  anyOf(values: readonly unknown[]): this {
    this.operator = 'IN';
    this.value = values;
    this.all = false;
    return this;
  }

  limit(n: number): this {
    this.limitCount = n;
    return this;
  }

  select(columns: readonly string[]): this {
    this.columns = columns;
    return this;
  }

  toCollection(): this {
    return this;
  }

  /** The WHERE part and its values, shared by reads, counts and deletes. */
  condition(): { sql: string; params: SqlValue[] } {
    if (this.raw !== undefined) return { sql: ` WHERE ${this.raw.clause}`, params: [...this.raw.params] };
    if (this.all || this.column === undefined) return { sql: '', params: [] };
    const column = quoteIdentifier(this.column);
    if (this.operator === '=' && this.column === 'category_ids' && typeof this.value === 'string') {
      // A match on one element of the stored JSON array, exact: no pattern
      // characters of the id can widen it.
      return {
        sql: ` WHERE EXISTS (SELECT 1 FROM json_each(CASE WHEN json_valid(${column}) THEN ${column} ELSE '[]' END) WHERE value = $1)`,
        params: [this.value],
      };
    }
    if (this.operator === 'IN' && Array.isArray(this.value)) {
      return { sql: ` WHERE ${column} IN (${placeholders(this.value.length)})`, params: this.value as SqlValue[] };
    }
    return { sql: ` WHERE ${column} = $1`, params: [this.value as SqlValue] };
  }

  async toArray(): Promise<T[]> {
    const { sql, params } = this.condition();
    const selected = this.columns === undefined ? '*' : this.columns.map(quoteIdentifier).join(', ');
    const limit = this.limitCount === undefined ? '' : ` LIMIT ${Math.max(0, Math.floor(this.limitCount))}`;
    const connection = await this.table.getDb();
    const rows = this.table.normalize(await connection.select(`SELECT ${selected} FROM ${quoteIdentifier(this.table.tableName)}${sql}${limit}`, params));
    if (this.orderColumn !== undefined) {
      const key = this.orderColumn;
      rows.sort((a, b) => compareValues(a[key], b[key]));
    }
    return rows;
  }

  async first(): Promise<T | undefined> {
    this.limitCount = 1;
    return (await this.toArray())[0];
  }

  count(): Promise<number> {
    const { sql, params } = this.condition();
    return this.table.countSql(sql, params);
  }

  delete(): Promise<void> {
    const { sql, params } = this.condition();
    return this.table.deleteWhere(sql, params);
  }

  filter(predicate: (row: T) => boolean): SqliteFilteredCollection<T> {
    return new SqliteFilteredCollection(this.table, async () => (await this.toArray()).filter(predicate));
  }

  async sortBy(column: string): Promise<T[]> {
    return (await this.toArray()).sort((a, b) => compareValues(a[column], b[column]));
  }
}

export class SqliteFilteredCollection<T extends Row = Row> {
  private readonly table: SqliteTable<T>;
  private readonly fetch: () => Promise<T[]>;
  private limitCount?: number;
  private offsetCount = 0;
  private reversed = false;
  private sortColumn?: string;

  constructor(table: SqliteTable<T>, fetch: () => Promise<T[]>) {
    this.table = table;
    this.fetch = fetch;
  }

  limit(n: number): this {
    this.limitCount = n;
    return this;
  }

  offset(n: number): this {
    this.offsetCount = n;
    return this;
  }

  reverse(): this {
    this.reversed = !this.reversed;
    return this;
  }

  async toArray(): Promise<T[]> {
    let rows = await this.fetch();
    if (this.sortColumn !== undefined) {
      const key = this.sortColumn;
      rows = [...rows].sort((a, b) => compareValues(a[key], b[key]));
    }
    if (this.reversed) rows = [...rows].reverse();
    rows = rows.slice(this.offsetCount);
    return this.limitCount === undefined ? rows : rows.slice(0, this.limitCount);
  }

  async count(): Promise<number> {
    return (await this.toArray()).length;
  }

  async first(): Promise<T | undefined> {
    return (await this.toArray())[0];
  }

  sortBy(column: string): Promise<T[]> {
    this.sortColumn = column;
    return this.toArray();
  }

  async delete(): Promise<void> {
    const rows = await this.toArray();
    await this.table.bulkDelete(rows.map((row) => this.table.keyOf(row)));
  }
}
