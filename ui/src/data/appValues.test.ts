import { describe, expect, it, vi } from 'vitest';
import { getAppValue, migrateAppValue, peekAppValue, resetAppValueCache, setAppValue } from './appValues';
import { db } from './database';
import { logDb } from './logDb';
import { useTestDatabase } from './testing/testDatabase';

const database = useTestDatabase(() => {
  resetAppValueCache();
  window.localStorage.clear();
});

const stored = (key: string) =>
  (database.t.connection.raw.prepare('SELECT value FROM app_kv WHERE key = ?').get(key) as { value: string } | undefined)?.value;

describe('app values', () => {
  it('moves a local-storage value into the table once and drops the local copy', async () => {
    window.localStorage.setItem('zelmo.library.local.folders.v1', '["/media"]');
    expect(peekAppValue('zelmo.library.local.folders.v1')).toBe('["/media"]');
    await migrateAppValue('zelmo.library.local.folders.v1');
    expect(stored('zelmo.library.local.folders.v1')).toBe('["/media"]');
    expect(window.localStorage.getItem('zelmo.library.local.folders.v1')).toBeNull();
    expect(await getAppValue('zelmo.library.local.folders.v1')).toBe('["/media"]');
  });

  it('answers a written value at once and keeps it in the table', async () => {
    const write = setAppValue('stremio-library', '{"library":[]}');
    expect(peekAppValue('stremio-library')).toBe('{"library":[]}');
    await write;
    expect(stored('stremio-library')).toBe('{"library":[]}');
    resetAppValueCache();
    expect(await getAppValue('stremio-library')).toBe('{"library":[]}');
    expect(await getAppValue('missing')).toBeNull();
  });

  it('loads again after a failed load', async () => {
    const toArray = vi.spyOn(db.appKv, 'toArray').mockRejectedValueOnce(new Error('locked'));
    expect(await getAppValue('k')).toBeNull();
    setAppValue('k', 'v');
    resetAppValueCache();
    await new Promise((r) => setTimeout(r, 0));
    expect(await getAppValue('k')).toBe('v');
    toArray.mockRestore();
  });
});

describe('logDb', () => {
  it('writes only while debug logging is on and calls a message function only then', () => {
    const lines: string[] = [];
    window.debug = { logFromRenderer: (text: string) => void lines.push(text) } as unknown as typeof window.debug;
    const message = vi.fn(() => 'expensive');
    window.__debugLoggingEnabled = false;
    logDb(message);
    expect(message).not.toHaveBeenCalled();
    window.__debugLoggingEnabled = true;
    logDb(message);
    logDb('plain', 'schema');
    expect(lines).toEqual(['[db] expensive', '[schema] plain']);
    window.__debugLoggingEnabled = false;
  });
});
