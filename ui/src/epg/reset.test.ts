import { afterEach, expect, it, vi } from 'vitest';
import { Database } from '../bridge/sql';
import { useTestDatabase } from '../data/testing/testDatabase';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { openGlobalEpgCache } from './globalEpgCache';
import { loadCacheChannels, loadEntryPrograms } from './matchedChannels';
import { cleanupGlobalEpgCache, clearEpgCacheOnly, globalEpgCachePath } from './reset';

const database = useTestDatabase();
afterEach(() => {
  delete window.storage;
  useSettingsStore.setState({ globalEpgLinks: [] });
});

it('empties the guide, keeps the user’s overrides, and marks every global link never synced', async () => {
  const raw = database.t.connection.raw;
  raw.prepare("INSERT INTO programs (id, stream_id, start, \"end\", source_id) VALUES ('p', 'a', 'x', 'y', 's1')").run();
  raw.prepare("INSERT INTO epg_channels (id, source_id, display_name) VALUES ('one.uk', 's1', 'One')").run();
  raw.prepare("INSERT INTO epg_channel_overrides (stream_id, epg_channel_id) VALUES ('a', 'one.uk')").run();
  window.storage = { getSources: async () => ({ success: true, data: [{ id: 's1' }] }), updateSettings: async () => ({ success: true }) } as unknown as typeof window.storage;
  useSettingsStore.setState({ globalEpgLinks: [{ id: 'l1', name: 'L', sourceIds: ['s1', 'gone'], lastSynced: 5, lastSyncResult: { matchedStreamIds: ['a'] } }] });
  await clearEpgCacheOnly();
  const count = (table: string) => (raw.prepare(`SELECT COUNT(*) AS n FROM ${table}`).get() as { n: number }).n;
  expect([count('programs'), count('epg_channels'), count('epg_channel_overrides')]).toEqual([0, 0, 1]);
  expect(useSettingsStore.getState().globalEpgLinks).toEqual([{ id: 'l1', name: 'L', sourceIds: ['s1'] }]);
  expect(database.heard).toContainEqual({ tableName: 'programs', type: 'clear' });
  expect(database.t.connection.log).toContain('VACUUM');
});

it('never opens a cache whose link id could leave the data folder, for any caller', async () => {
  const load = vi.spyOn(Database, 'load');
  try {
    expect(globalEpgCachePath('../x')).toBeNull();
    expect(globalEpgCachePath('uk-guide_2')).toBe('sqlite:epg_cache_uk-guide_2.db');
    expect(globalEpgCachePath('a'.repeat(65))).toBeNull();
    await expect(openGlobalEpgCache('../x')).rejects.toThrow();
    await cleanupGlobalEpgCache('../x');
    expect(await loadCacheChannels('../x')).toEqual([]);
    expect(await loadEntryPrograms({ id: 'one', name: 'One', logo: null, epgId: 'one', sourceId: null, fromCache: true }, '../x')).toEqual([]);
    expect(load).not.toHaveBeenCalled();
  } finally {
    load.mockRestore();
  }
});
