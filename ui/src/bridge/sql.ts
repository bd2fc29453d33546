// Typed client of the desktop's SQL plugin. The desktop keeps one connection
// per database file, so everything sent through one `Database` runs in order on
// that connection, transactions included.
import { invoke } from './index';

export interface ExecuteResult {
  rowsAffected: number;
  lastInsertId: number;
}

// `values` bind positionally to $1..$n or `?`; the plugin turns booleans into
// 1/0 and arrays or objects into their JSON text.
export type SqlValue = string | number | boolean | null | undefined | readonly unknown[] | Record<string, unknown>;

/** What the data layer needs of a connection; tests put a local SQLite behind the same shape. */
export interface SqlConnection {
  execute(query: string, values?: readonly SqlValue[]): Promise<ExecuteResult>;
  select<T = Record<string, unknown>>(query: string, values?: readonly SqlValue[]): Promise<T[]>;
  close(): Promise<boolean>;
}

// JSON has no undefined: an absent value travels as null, as it would in an array anyway.
function wireValues(values: readonly SqlValue[] | undefined): unknown[] {
  return (values ?? []).map((value) => (value === undefined ? null : value));
}

const PAGE_LOADS = '__zelmoSqlPageLoads';

export class Database implements SqlConnection {
  readonly path: string;

  private constructor(path: string) {
    this.path = path;
  }

  /** `path` is "sqlite:" followed by a bare file name in the data folder. */
  static async load(path: string): Promise<Database> {
    // The desktop's connection outlives a page: the first load of a file by
    // this page tells it that a transaction left open there belongs to a page
    // that is gone. Kept on the page's global object, so separately bundled
    // copies of this module count as the one page they are.
    const holder = globalThis as unknown as Record<string, Set<string> | undefined>;
    const loadedByPage = (holder[PAGE_LOADS] ??= new Set<string>());
    const newPage = !loadedByPage.has(path);
    loadedByPage.add(path);
    const loaded = await invoke<string>('plugin:sql|load', { db: path, newPage }).catch((error: unknown) => {
      // Nothing of this page ran there: the next load is still its first.
      if (newPage) loadedByPage.delete(path);
      throw error;
    });
    return new Database(typeof loaded === 'string' && loaded !== '' ? loaded : path);
  }

  async execute(query: string, values?: readonly SqlValue[]): Promise<ExecuteResult> {
    const answer = await invoke<unknown>('plugin:sql|execute', { db: this.path, query, values: wireValues(values) });
    const [rowsAffected, lastInsertId] = Array.isArray(answer) ? answer : [];
    return {
      rowsAffected: typeof rowsAffected === 'number' ? rowsAffected : 0,
      lastInsertId: typeof lastInsertId === 'number' ? lastInsertId : 0,
    };
  }

  async select<T = Record<string, unknown>>(query: string, values?: readonly SqlValue[]): Promise<T[]> {
    const rows = await invoke<unknown>('plugin:sql|select', { db: this.path, query, values: wireValues(values) });
    return Array.isArray(rows) ? (rows as T[]) : [];
  }

  close(): Promise<boolean> {
    return invoke<boolean>('plugin:sql|close', { db: this.path });
  }
}
