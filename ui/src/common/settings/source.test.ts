// Staleness and the user agent of a source, on the real schema.
import { afterEach, describe, expect, it } from 'vitest';
import { db } from '../../data/database';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { useSettingsStore } from './useSettingsStore';
import { isEpgStale, isVodStale, resolveSourceUserAgent, type Source } from './source';

const NOW = Date.parse('2026-12-18T12:00:00Z');
const hoursAgo = (h: number) => new Date(NOW - h * 3_600_000).toISOString();

describe('isEpgStale and isVodStale', () => {
  let sources: Source[] = [];
  useTestDatabase(() => {
    window.storage = { getSources: async () => ({ success: true, data: sources }) } as unknown as typeof window.storage;
  });
  afterEach(() => {
    delete window.storage;
  });

  it.each<[string, Partial<Source>, Record<string, unknown> | null, number, boolean]>([
    ['never synced', {}, null, 24, true],
    ['synced within the hours', {}, { last_synced: hoursAgo(2) }, 24, false],
    ['synced before the hours', {}, { last_synced: hoursAgo(30) }, 24, true],
    ['0 hours: never stale', {}, null, 0, false],
    ["the source's own interval wins", { custom_refresh_interval: 1 }, { last_synced: hoursAgo(2) }, 24, true],
    ["the source's own 0 wins", { custom_refresh_interval: 0 }, null, 24, false],
  ])('guide: %s', async (_, fields, meta, hours, stale) => {
    sources = [{ id: 's', ...fields }];
    if (meta !== null) await db.sourcesMeta.put({ source_id: 's', ...meta });
    expect(await isEpgStale('s', hours, NOW)).toBe(stale);
  });

  it.each<[string, Record<string, unknown> | null, boolean]>([
    ['never synced', null, true],
    ['synced, counts recorded', { vod_last_synced: hoursAgo(2), vod_movie_count: 3, vod_series_count: 0 }, false],
    ['synced, counts never recorded', { vod_last_synced: hoursAgo(2) }, true],
    ['synced long ago', { vod_last_synced: hoursAgo(50), vod_movie_count: 3, vod_series_count: 1 }, true],
  ])('VOD: %s', async (_, meta, stale) => {
    sources = [{ id: 's' }];
    if (meta !== null) await db.sourcesMeta.put({ source_id: 's', ...meta });
    expect(await isVodStale('s', 24, NOW)).toBe(stale);
  });

  it('uses the given hours for a source that is not in the list', async () => {
    sources = [];
    await db.sourcesMeta.put({ source_id: 'gone', last_synced: hoursAgo(2) });
    expect(await isEpgStale('gone', 24, NOW)).toBe(false);
  });
});

describe('resolveSourceUserAgent', () => {
  afterEach(() => {
    useSettingsStore.setState({ globalLiveTvUserAgent: '' });
  });

  it.each<[string, string | undefined, string, string | undefined]>([
    ['its own agent', 'Own/1', 'Global/2', 'Own/1'],
    ['the global agent when it has none', undefined, '  Global/2 ', 'Global/2'],
    ['the global agent when its own is blank', '  ', 'Global/2', 'Global/2'],
    ['unchanged without either', undefined, ' ', undefined],
  ])('%s', (_, own, global, expected) => {
    useSettingsStore.setState({ globalLiveTvUserAgent: global });
    expect(resolveSourceUserAgent({ id: 's', user_agent: own }).user_agent).toBe(expected);
  });
});
