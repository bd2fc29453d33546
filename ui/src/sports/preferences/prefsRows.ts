// The sports area keeps its choices in the library's prefs table, each value
// as JSON text, so they travel with the library and its backup.
import { pageStorage } from '../../common/storage';
import { db } from '../../data/database';

/** The stored text of a key; undefined when there is none. */
export async function readPrefText(key: string): Promise<string | undefined> {
  const row = await db.prefs.get(key);
  const value = row?.value;
  if (value === undefined || value === null) return undefined;
  return typeof value === 'string' ? value : JSON.stringify(value);
}

/** The parsed value of a key; undefined when there is none. Text that is not JSON throws. */
export async function readPref(key: string): Promise<unknown> {
  const text = await readPrefText(key);
  return text === undefined ? undefined : (JSON.parse(text) as unknown);
}

export async function writePref(key: string, value: unknown): Promise<void> {
  await db.prefs.put({ key, value: JSON.stringify(value) });
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** A stored JSON object; anything else (no text, not JSON, not an object) reads as empty. */
export function parsePrefObject(text: string | null | undefined): Record<string, unknown> {
  if (text === null || text === undefined) return {};
  try {
    const value: unknown = JSON.parse(text);
    return isObject(value) ? value : {};
  } catch {
    return {};
  }
}

/**
 * A per-league object of the sports area. An older version kept it in page
 * storage: while the library has none, a non-empty stored copy moves into the
 * library once; the old key is removed either way.
 */
export async function readMovedPrefObject(key: string, legacyStorageKey: string): Promise<Record<string, unknown>> {
  let value = parsePrefObject(await readPrefText(key));
  const storage = pageStorage();
  if (Object.keys(value).length === 0) {
    const legacy = parsePrefObject(storage?.getItem(legacyStorageKey));
    if (Object.keys(legacy).length > 0) {
      await writePref(key, legacy);
      value = legacy;
    }
  }
  storage?.removeItem(legacyStorageKey);
  return value;
}

/**
 * The read and write of one per-league object for its store: one load shared
 * by concurrent callers (a failed one counts as loaded, with nothing), and
 * writes behind the change, whose failure keeps the choice for this run.
 */
export function perLeaguePrefs<T>(key: string, legacyStorageKey: string, what: string) {
  let loading: Promise<void> | null = null;
  return {
    ensureLoaded(loaded: boolean, apply: (configs: Record<string, T> | null) => void): Promise<void> {
      if (loaded) return Promise.resolve();
      loading ??= readMovedPrefObject(key, legacyStorageKey)
        .then((configs) => apply(configs as Record<string, T>))
        .catch(() => apply(null))
        .finally(() => {
          loading = null;
        });
      return loading;
    },
    write(configs: Record<string, T>): void {
      writePref(key, configs).catch((error: unknown) => console.warn(`[sports] ${what} not saved: ${String(error)}`));
    },
  };
}
