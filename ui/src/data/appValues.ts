// Values that used to live in the page's local storage (the local library's
// folders and scan state, the add-on watch history) now live in `app_kv`.
// The cache is filled once from every row; writes go to the cache at once
// and to the table after.
import { db } from './database';

interface AppKvRow {
  key: string;
  value: string | null;
}

const cache = new Map<string, string>();
let loading: Promise<void> | null = null;

function readLocal(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function removeLocal(key: string): void {
  try {
    window.localStorage.removeItem(key);
  } catch {
    // A storage that refuses removal keeps its copy; the table holds the value.
  }
}

function load(): Promise<void> {
  loading ??= (async () => {
    const rows = (await db.appKv.toArray()) as unknown as AppKvRow[];
    for (const row of rows) if (typeof row.value === 'string') cache.set(row.key, row.value);
  })().catch((error: unknown) => {
    // Forget the failure so that the next caller loads again.
    loading = null;
    throw error;
  });
  return loading;
}

/** Moves a value from local storage into the table once, then drops the local copy. */
export async function migrateAppValue(key: string): Promise<void> {
  await load();
  const local = readLocal(key);
  if (local !== null && local !== cache.get(key)) {
    await db.appKv.put({ key, value: local });
    cache.set(key, local);
  }
  removeLocal(key);
}

export function setAppValue(key: string, text: string): Promise<void> {
  cache.set(key, text);
  return Promise.resolve(db.appKv.put({ key, value: text })).then(
    () => undefined,
    () => undefined,
  );
}

/** Synchronous: the cached text, else the local-storage text, else null. */
export function peekAppValue(key: string): string | null {
  return cache.get(key) ?? readLocal(key);
}

export async function getAppValue(key: string): Promise<string | null> {
  try {
    await migrateAppValue(key);
    const cached = cache.get(key);
    if (cached !== undefined) return cached;
    const row = (await db.appKv.get(key)) as unknown as AppKvRow | undefined;
    if (typeof row?.value !== 'string') return null;
    cache.set(key, row.value);
    return row.value;
  } catch {
    return null;
  }
}

/** For tests: forget everything cached. */
export function resetAppValueCache(): void {
  cache.clear();
  loading = null;
}
