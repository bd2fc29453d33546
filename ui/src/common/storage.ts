// Page storage at its limits: a guard that keeps a full storage from crashing
// the page, a usage report for the recovery screen, and the clearing of the
// interface's own cache-like keys.

const QUOTA_ERROR_NAMES = new Set(['QuotaExceededError', 'NS_ERROR_DOM_QUOTA_REACHED']);
const PATCH_MARKER = '__safeSetItemPatched';

export function isQuotaErrorName(name: unknown): boolean {
  return typeof name === 'string' && QUOTA_ERROR_NAMES.has(name);
}

/** The page's local storage, or undefined where the page may not use it. */
export function pageStorage(): Storage | undefined {
  try {
    return typeof window === 'undefined' ? undefined : (window.localStorage ?? undefined);
  } catch {
    return undefined;
  }
}

/**
 * A write that exceeds the quota is dropped without an error, so every module
 * that caches in page storage keeps working; any other failure still throws.
 */
/** A text of page storage; null when absent or unreadable. */
export function readStoredText(key: string): string | null {
  try {
    return pageStorage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Writes a value as text; a full or blocked storage is ignored. */
export function writeStoredText(key: string, value: unknown): void {
  try {
    pageStorage()?.setItem(key, String(value));
  } catch {
    // The state changes even when the page storage is full.
  }
}

export function readStoredInteger(key: string, fallback: number): number {
  const parsed = Number.parseInt(readStoredText(key) ?? '', 10);
  return Number.isNaN(parsed) ? fallback : parsed;
}

export function installStorageQuotaGuard(storage: Storage | undefined = pageStorage()): void {
  if (storage === undefined) return;
  const proto = Object.getPrototypeOf(storage) as Storage & Record<string, unknown>;
  if (proto[PATCH_MARKER] === true) return;
  const original = proto.setItem;
  proto.setItem = function setItem(this: Storage, key: string, value: string): void {
    try {
      original.call(this, key, value);
    } catch (error) {
      if (isQuotaErrorName((error as { name?: unknown } | null)?.name)) return;
      throw error;
    }
  };
  proto[PATCH_MARKER] = true;
}

export interface StorageUsageEntry {
  key: string;
  bytes: number;
}

export interface StorageUsageReport {
  entries: StorageUsageEntry[];
  total: number;
}

/** Entries by size, largest first; the page stores text as UTF-16, two bytes a unit. */
export function reportLocalStorageUsage(storage: Storage | undefined = pageStorage()): StorageUsageReport {
  const entries: StorageUsageEntry[] = [];
  try {
    const count = storage?.length ?? 0;
    for (let index = 0; index < count; index += 1) {
      const key = storage!.key(index);
      if (key === null) continue;
      try {
        const value = storage!.getItem(key) ?? '';
        entries.push({ key, bytes: (key.length + value.length) * 2 });
      } catch {
        // An unreadable entry is left out of the report.
      }
    }
  } catch {
    // What was collected before the failure is still worth showing.
  }
  entries.sort((a, b) => b.bytes - a.bytes);
  return { entries, total: entries.reduce((sum, entry) => sum + entry.bytes, 0) };
}

export function formatStorageBytes(bytes: number): string {
  if (bytes >= 1048576) return `${(bytes / 1048576).toFixed(2)} MB`;
  if (bytes >= 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${Math.trunc(bytes)} B`;
}

// What "Clear app storage" keeps: the user's own lists that exist nowhere
// else (VOD favourites and playlists with their progress, sports favourites,
// the installed add-ons, pinned categories) and the last version seen.
// Everything else is state the interface rebuilds by itself, whatever its
// name, so the key that filled the storage goes too; the settings mirror
// among them, whose values the settings file restores at the next start.
const KEPT_KEYS: readonly string[] = [
  'vod-favorites',
  'vod-playlists-store',
  'vod-playlists-progress',
  'sports-favorites',
  'stremio-addons',
  'zelmo_last_version',
  'zelmo:pinnedCategories',
];

export function isClearableStorageKey(key: string): boolean {
  return !KEPT_KEYS.includes(key);
}

/** Removes every key but the user's own lists; failures are ignored, the caller reloads anyway. */
export function clearAppStorage(storage: Storage | undefined = pageStorage()): void {
  if (storage === undefined) return;
  try {
    const keys: string[] = [];
    for (let index = 0; index < storage.length; index += 1) {
      const key = storage.key(index);
      if (key !== null && isClearableStorageKey(key)) keys.push(key);
    }
    for (const key of keys) {
      try {
        storage.removeItem(key);
      } catch {
        // Keep going: every removed key frees room.
      }
    }
  } catch {
    // Nothing more can be done from here.
  }
}
