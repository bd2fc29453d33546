// @vitest-environment node
import { afterEach, describe, expect, it } from 'vitest';
import { useTestDatabase } from '../data/testing/testDatabase';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { listEpgCandidates, searchEpgChannels, suggestEpgChannels } from './epgCandidates';
import { openEpgCacheFile } from './testing/epgCacheFile';

const database = useTestDatabase();
afterEach(() => useSettingsStore.setState({ globalEpgLinks: [] }));

const feedChannel = (id: string, name: string, source = 's1') =>
  database.t.connection.raw.prepare('INSERT INTO epg_channels (id, display_name, icon_url, source_id) VALUES (?, ?, ?, ?)').run(id, name, null, source);
const channel = (streamId: string, name: string, epgId: string | null, source = 's1') =>
  database.t.connection.raw
    .prepare('INSERT INTO channels (stream_id, source_id, name, epg_channel_id, stream_icon) VALUES (?, ?, ?, ?, ?)')
    .run(streamId, source, name, epgId, `http://logo/${streamId}`);
const links = (list: unknown[]) => useSettingsStore.setState({ globalEpgLinks: list as never });

describe('listEpgCandidates', () => {
  it('groups playlist channels by EPG id (else name) and source, from the smallest stream id', async () => {
    channel('s1_20', 'Arena One HD', 'arena.one');
    channel('s1_10', 'Arena One', 'arena.one');
    channel('s1_30', 'Cine 24', null);
    channel('s1_31', 'Cine 24', '');
    channel('s2_10', 'Arena One', 'arena.one', 's2');
    expect(await listEpgCandidates('s1')).toEqual([
      { id: 'arena.one', display_name: 'Arena One', icon_url: 'http://logo/s1_10', source_id: 's1', stream_id: 's1_10' },
      { id: 'Cine 24', display_name: 'Cine 24', icon_url: 'http://logo/s1_30', source_id: 's1', stream_id: 's1_30' },
    ]);
    expect((await listEpgCandidates()).map((c) => `${c.source_id}:${c.id}`)).toEqual(['s1:arena.one', 's2:arena.one', 's1:Cine 24']);
  });

  it('adds the channels of the whole-feed caches of the source’s links, and skips a cache that cannot be read', async () => {
    feedChannel('one.uk', 'Arena One');
    feedChannel('two.de', 'Arena Two', 's2');
    const cache = openEpgCacheFile('L1');
    cache.channel('cine.us', 'Cine 24', 'http://icon');
    links([
      { id: 'L1', saveEntireEpg: true, sourceIds: ['s1'] },
      { id: 'L2', saveEntireEpg: true, sourceIds: ['s1'] },
      { id: 'L3', saveEntireEpg: false, sourceIds: ['s1'] },
    ]);
    expect(await listEpgCandidates('s1', 'epg')).toEqual([
      { id: 'one.uk', display_name: 'Arena One', icon_url: null, source_id: 's1' },
      { id: 'cine.us', display_name: 'Cine 24', icon_url: 'http://icon', source_id: 'global_epg_L1' },
    ]);
    expect((await listEpgCandidates('s2', 'epg')).map((c) => c.id)).toEqual(['two.de']);
  });
});

describe('searchEpgChannels', () => {
  it('takes "%" and "_" in the query as themselves', async () => {
    feedChannel('x1', 'a_b% One');
    feedChannel('x2', 'axb One');
    feedChannel('x3', 'aab%% One');
    channel('s1_1', 'a_b% Two', null);
    channel('s1_2', 'axbx Two', null);
    expect((await searchEpgChannels('a_b%', null, 50, 'epg')).map((c) => c.id)).toEqual(['x1']);
    expect((await searchEpgChannels('a_b%')).map((c) => c.display_name)).toEqual(['a_b% Two']);
  });

  it('needs every word in the name or id, scores against the query (ties by name) and keeps the limit', async () => {
    feedChannel('sport.plus.uk', 'Sport Plus');
    feedChannel('sport.plus.news', 'Sport Plus News');
    feedChannel('arena.sport', 'Arena');
    feedChannel('other', 'Sport Plus', 's2');
    const cache = openEpgCacheFile('L1');
    cache.channel('plus.cache', 'Sport Plus Cache');
    links([{ id: 'L1', saveEntireEpg: true, sourceIds: ['s1'] }]);
    const found = await searchEpgChannels('sport plus', 's1', 50, 'epg');
    expect(found.map((c) => [c.id, c.score])).toEqual([
      ['sport.plus.uk', 1.2],
      ['plus.cache', 1.0],
      ['sport.plus.news', 1.0],
    ]);
    expect((await searchEpgChannels('sport', 's1', 50, 'epg')).map((c) => c.id)).toContain('arena.sport');
    expect(await searchEpgChannels('sport plus', 's1', 1, 'epg')).toHaveLength(1);
    expect(await searchEpgChannels('   ', 's1', 50, 'epg')).toEqual([]);
  });
});

it('suggests the best-scoring candidates of the mode', async () => {
  channel('s1_1', 'Discovery Channel', 'disc');
  channel('s1_2', 'Cine 24', 'cine');
  channel('s1_3', 'Discovery Science', 'disc.sci');
  expect((await suggestEpgChannels('Discovery', 's1')).map((c) => [c.id, c.score])).toEqual([
    ['disc', 1.2],
    ['disc.sci', 2 / 3 + 0.2],
  ]);
});
