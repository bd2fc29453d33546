// The references a deleted source leaves outside the library rows.
import { describe, expect, it } from 'vitest';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { forgetLoadedChannelSyncCache } from '../../epg';
import { purgeSourceReferences, withoutId } from './purgeSourceReferences';

const database = useTestDatabase(forgetLoadedChannelSyncCache);

describe('purgeSourceReferences', () => {
  it('drops the id at any depth of an order, and nothing else', () => {
    expect(withoutId({ live: ['a', 'b', ['a', 'c']], n: 3 }, 'a')).toEqual({ value: { live: ['b', ['c']], n: 3 }, removed: true });
    expect(withoutId(['ab', 'b'], 'a')).toEqual({ value: ['ab', 'b'], removed: false });
  });

  it('unpins the categories and folders of the source only', async () => {
    window.localStorage.setItem('zelmo:pinnedCategories', JSON.stringify(['s1:news', 's10:news', 's2:sport']));
    window.localStorage.setItem('zelmo:pinnedFolders', JSON.stringify(['s2:f']));
    const report = await purgeSourceReferences(' s1 ');
    expect(JSON.parse(window.localStorage.getItem('zelmo:pinnedCategories')!)).toEqual(['s10:news', 's2:sport']);
    expect(report.pinnedLists).toEqual(['zelmo:pinnedCategories']);
  });

  it("forgets the audio delays of the source's channels only", async () => {
    useSettingsStore.setState({ channelAudioDelays: { s1_s1_123: 0.5, s10_s10_123: -1, s2_s2_9: 0.2 } });
    const report = await purgeSourceReferences('s1');
    expect(report.audioDelays).toBe(1);
    expect(useSettingsStore.getState().channelAudioDelays).toEqual({ s10_s10_123: -1, s2_s2_9: 0.2 });
    expect((await purgeSourceReferences('s3')).audioDelays).toBe(0);
  });

  it("drops the portal short-guide stamps of the source's channels only and counts them", async () => {
    const now = Date.now();
    database.t.connection.raw
      .prepare('INSERT INTO prefs (key, value) VALUES (?, ?)')
      .run('stalker_channel_sync_cache', JSON.stringify({ s1_1: now, s1_2: now, s10_1: now, s2_9: now }));
    expect((await purgeSourceReferences('s1')).stalkerCacheEntries).toBe(2);
    const row = database.t.connection.raw.prepare("SELECT value FROM prefs WHERE key = 'stalker_channel_sync_cache'").get() as { value: string };
    expect(Object.keys(JSON.parse(row.value)).sort()).toEqual(['s10_1', 's2_9']);
    expect((await purgeSourceReferences('s1')).stalkerCacheEntries).toBe(0);
  });

  it('does nothing for a blank id', async () => {
    expect(await purgeSourceReferences('  ')).toEqual({ globalEpgLinks: 0, orderPrefs: [], favoriteOrderRemoved: false, logoOverrideRemoved: false, audioDelays: 0, pinnedLists: [], stalkerCacheEntries: 0, vodFavorites: 0 });
  });

  it('takes the source out of the stored sidebar orders, drops its favourite order and resets its logo choices', async () => {
    const raw = database.t.connection.raw;
    const pref = raw.prepare('INSERT INTO prefs (key, value) VALUES (?, ?)');
    pref.run('sidebar_sources_order', JSON.stringify(['s1', 'playlist:p1', 's10']));
    pref.run('vod_sidebar_sources_order', JSON.stringify({ movies: ['s10'], series: ['s2'] }));
    pref.run('favorite_source_order:s1', JSON.stringify(['s1_1']));
    pref.run('favorite_source_order:s10', JSON.stringify(['s10_1']));
    useSettingsStore.setState({ sourceLogoDisplayOverrides: { s1: 'square' }, sourceLogoBackgroundOverrides: {} });

    const report = await purgeSourceReferences('s1');
    const prefs = Object.fromEntries((raw.prepare('SELECT key, value FROM prefs').all() as { key: string; value: string }[]).map((r) => [r.key, r.value]));
    expect(JSON.parse(prefs.sidebar_sources_order)).toEqual(['playlist:p1', 's10']);
    expect(JSON.parse(prefs.vod_sidebar_sources_order)).toEqual({ movies: ['s10'], series: ['s2'] });
    expect(prefs['favorite_source_order:s1']).toBeUndefined();
    expect(prefs['favorite_source_order:s10']).toBe('["s10_1"]');
    expect(report).toMatchObject({ orderPrefs: ['sidebar_sources_order'], favoriteOrderRemoved: true, logoOverrideRemoved: true });
    expect(useSettingsStore.getState().sourceLogoDisplayOverrides?.s1 ?? 'default').toBe('default');
    expect(await purgeSourceReferences('s1')).toMatchObject({ orderPrefs: [], favoriteOrderRemoved: false });
  });
});
