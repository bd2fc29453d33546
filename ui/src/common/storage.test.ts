import { describe, expect, it } from 'vitest';
import {
  clearAppStorage,
  formatStorageBytes,
  installStorageQuotaGuard,
  reportLocalStorageUsage,
} from './storage';

function namedError(name: string): Error {
  const error = new Error(`${name} raised`);
  error.name = name;
  return error;
}

// Each test gets a class of its own, so patching its prototype touches nothing else.
function storageThrowing(error: unknown) {
  class ThrowingStorage {
    calls = 0;
    setItem(): void {
      this.calls += 1;
      throw error;
    }
  }
  return new ThrowingStorage();
}

function memoryStorage(entries: Record<string, string>): Storage {
  const map = new Map(Object.entries(entries));
  return {
    get length() {
      return map.size;
    },
    key: (index: number) => [...map.keys()][index] ?? null,
    getItem: (key: string) => map.get(key) ?? null,
    setItem: (key: string, value: string) => void map.set(key, value),
    removeItem: (key: string) => void map.delete(key),
    clear: () => map.clear(),
  };
}

describe('installStorageQuotaGuard', () => {
  it.each(['QuotaExceededError', 'NS_ERROR_DOM_QUOTA_REACHED'])('drops a write that fails with %s', (name) => {
    const storage = storageThrowing(namedError(name));
    installStorageQuotaGuard(storage as unknown as Storage);
    expect(() => storage.setItem()).not.toThrow();
    expect(storage.calls).toBe(1);
  });

  it.each([
    ['another named error', namedError('SecurityError')],
    ['a plain error whose message mentions the quota', new Error('exceeded the quota')],
    ['a thrown text', 'broken'],
  ])('rethrows %s', (_name, error) => {
    const storage = storageThrowing(error);
    installStorageQuotaGuard(storage as unknown as Storage);
    expect(() => storage.setItem()).toThrow();
  });

  it('patches once when installed twice', () => {
    const storage = storageThrowing(namedError('QuotaExceededError'));
    installStorageQuotaGuard(storage as unknown as Storage);
    const patched = Object.getPrototypeOf(storage).setItem;
    installStorageQuotaGuard(storage as unknown as Storage);
    expect(Object.getPrototypeOf(storage).setItem).toBe(patched);
    storage.setItem();
    expect(storage.calls).toBe(1);
  });

  it('keeps a full page storage unchanged and silent while ordinary writes still land', () => {
    installStorageQuotaGuard(localStorage);
    localStorage.setItem('kept', 'yes');
    expect(() => localStorage.setItem('huge', 'x'.repeat(6 * 1024 * 1024))).not.toThrow();
    expect(localStorage.getItem('huge')).toBeNull();
    expect(localStorage.getItem('kept')).toBe('yes');
    expect(localStorage.length).toBe(1);
    localStorage.clear();
  });
});

describe('reportLocalStorageUsage', () => {
  it('lists entries largest first with two bytes per character of key and value', () => {
    const report = reportLocalStorageUsage(memoryStorage({ a: '12345', bb: '', ccc: '1234567890' }));
    expect(report.entries).toEqual([
      { key: 'ccc', bytes: 26 },
      { key: 'a', bytes: 12 },
      { key: 'bb', bytes: 4 },
    ]);
    expect(report.total).toBe(42);
  });

  it('skips an unreadable entry and keeps what was collected before an enumeration failure', () => {
    const storage = memoryStorage({ good: 'x', bad: 'y', later: 'z' });
    const getItem = storage.getItem;
    storage.getItem = (key) => {
      if (key === 'bad') throw new Error('unreadable');
      return getItem(key);
    };
    storage.key = (index) => {
      if (index === 2) throw new Error('gone');
      return ['good', 'bad', 'later'][index];
    };
    expect(reportLocalStorageUsage(storage)).toEqual({ entries: [{ key: 'good', bytes: 10 }], total: 10 });
  });
});

describe('formatStorageBytes', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1048575, '1024.0 KB'],
    [1048576, '1.00 MB'],
    [5 * 1048576 + 524288, '5.50 MB'],
  ])('%i bytes read %j', (bytes, text) => {
    expect(formatStorageBytes(bytes)).toBe(text);
  });
});

describe('clearAppStorage', () => {
  it('removes every key but the user data, whatever its name', () => {
    const userData = {
      'vod-favorites': '{"state":{"favorites":[1]},"version":0}',
      'vod-playlists-store': '{"state":{"playlists":[]},"version":0}',
      'vod-playlists-progress': '{"state":{"byItemId":{}},"version":0}',
      'sports-favorites': '{"state":{"favorites":[]},"version":2}',
      'stremio-addons': '[{"id":"x"}]',
      zelmo_last_version: '2.5.7',
      'zelmo:pinnedCategories': '["a"]',
    };
    const storage = memoryStorage({
      ...userData,
      'app-settings': '{"theme":"dark-cyan"}',
      'zelmo:expandedSources': '["s1"]',
      zelmo_recent_channels: '[]',
      'search-history-titlebar': '["news"]',
      widgetOrder: '["recent"]',
      recentOverlayWidget: '10',
      'stremio-catalog-cache': 'x'.repeat(4096),
      zelmo_volume: '40',
      sidebar_drag_hotkey: 'Alt',
    });
    clearAppStorage(storage);
    expect(Object.fromEntries(Array.from({ length: storage.length }, (_, i) => [storage.key(i)!, storage.getItem(storage.key(i)!)]))).toEqual(userData);
  });

  it('ignores failures', () => {
    const storage = memoryStorage({ 'app-settings': '{}' });
    storage.removeItem = () => {
      throw new Error('denied');
    };
    expect(() => clearAppStorage(storage)).not.toThrow();
  });
});
