// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { Database } from '../bridge/sql';
import { useTestDatabase } from '../data/testing/testDatabase';
import {
  applyEpgMappingPrograms,
  copyProgramsFromChannel,
  resetChannelEpg,
  resolveEpgOrigin,
  undoEpgMapping,
  undoEpgMappings,
} from './epgMatches';
import { openEpgCacheFile } from './testing/epgCacheFile';
import { guideRows } from './testing/guideRows';

const database = useTestDatabase();
const rows = guideRows(() => database.t);
const T1 = '2024-03-01T10:00:00.000Z';
const T2 = '2024-03-01T11:00:00.000Z';

describe('resolveEpgOrigin', () => {
  it('names a link’s cache, or the first channel carrying the id: own ids before overrides, then the smallest stream id', async () => {
    rows.channel('b', 's1', 'one.uk');
    rows.channel('c', 's1', 'one.uk');
    rows.channel('a', 's1', 'other');
    rows.override('a', { epg: 'one.uk' });
    rows.channel('z', 's2', 'one.uk');
    expect(await resolveEpgOrigin(' one.uk ')).toEqual({ kind: 'channel', streamId: 'b' });
    expect(await resolveEpgOrigin('one.uk', 's1', 'b')).toEqual({ kind: 'channel', streamId: 'c' });
    expect(await resolveEpgOrigin('one.uk', 's2')).toEqual({ kind: 'channel', streamId: 'z' });
    expect(await resolveEpgOrigin('other')).toBeNull();
    expect(await resolveEpgOrigin('one.uk', 'global_epg_L1')).toEqual({ kind: 'cache', linkId: 'L1' });
    expect(await resolveEpgOrigin('  ', 'global_epg_L1')).toBeNull();
  });
});

describe('copyProgramsFromChannel', () => {
  it('replaces the target’s programmes with copies named by the stored start, in the target’s source', async () => {
    rows.channel('t', 's2');
    rows.program('t', T1, 'old');
    rows.program('o', T1, 'first');
    rows.program('o', T2, 'second');
    expect(await copyProgramsFromChannel('t', 'o')).toBe(2);
    expect(rows.all('SELECT id, title, source_id FROM programs WHERE stream_id = ? ORDER BY start', 't')).toEqual([
      { id: `t_${T1}`, title: 'first', source_id: 's2' },
      { id: `t_${T2}`, title: 'second', source_id: 's2' },
    ]);
    expect(await copyProgramsFromChannel('t', 'empty')).toBe(2);
    expect(rows.titles('t')).toEqual(['first', 'second']);
    expect(await copyProgramsFromChannel('no-channel', 'o')).toBe(2);
    expect(rows.all('SELECT DISTINCT source_id FROM programs WHERE stream_id = ?', 'no-channel')).toEqual([{ source_id: 'unknown' }]);
  });

  it('leaves the target’s programmes as they were when the database stays locked between the delete and the insert', async () => {
    rows.program('t', T1, 'kept');
    rows.program('o', T2, 'copied');
    database.t.connection.failWhen((sql) => sql.startsWith('INSERT OR REPLACE INTO programs'), 'database is locked');
    await expect(copyProgramsFromChannel('t', 'o')).rejects.toThrow('database is locked');
    expect(rows.titles('t')).toEqual(['kept']);
    expect(database.t.connection.log.filter((sql) => sql === 'ROLLBACK')).toHaveLength(15);
  });

  it('tries the whole copy again after a passing lock', async () => {
    rows.program('t', T1, 'old');
    rows.program('o', T2, 'copied');
    let inserts = 0;
    database.t.connection.failWhen((sql) => sql.startsWith('INSERT OR REPLACE INTO programs') && ++inserts === 1, 'database is locked');
    expect(await copyProgramsFromChannel('t', 'o')).toBe(1);
    expect(rows.titles('t')).toEqual(['copied']);
  });
});

describe('applyEpgMappingPrograms', () => {
  it('returns the count unchanged for an EPG id that only the channel itself carries', async () => {
    rows.channel('a', 's1', 'one.uk');
    rows.program('a', T1);
    rows.program('a', T2);
    expect(await applyEpgMappingPrograms('a', 'one.uk', 's1')).toBe(2);
    expect(database.heard.filter((change) => change.tableName === 'programs')).toEqual([]);
  });

  it('copies from the channel carrying the id', async () => {
    rows.channel('a', 's1');
    rows.channel('b', 's1', 'one.uk');
    rows.program('b', T1, 'news');
    expect(await applyEpgMappingPrograms('a', 'one.uk')).toBe(1);
    expect(rows.titles('a')).toEqual(['news']);
  });

  it('fills the channel from a link’s cache, keeps its programmes when the cache has none, and opens no file for an id that names none', async () => {
    const cache = openEpgCacheFile('L1');
    cache.program('cine.us', T1, 'film');
    cache.program('cine.us', T2, 'late film');
    rows.channel('a', 's1');
    rows.program('a', T1, 'old');
    expect(await applyEpgMappingPrograms('a', 'none.us', 'global_epg_L1')).toBe(1);
    expect(await applyEpgMappingPrograms('a', 'cine.us', 'global_epg_L2')).toBe(1);
    expect(rows.titles('a')).toEqual(['old']);
    expect(await applyEpgMappingPrograms('a', 'cine.us', 'global_epg_../L1')).toBe(1);
    expect(vi.mocked(Database.load).mock.calls.map(([path]) => path)).toEqual(['sqlite:epg_cache_L1.db', 'sqlite:epg_cache_L2.db']);
    expect(await applyEpgMappingPrograms('a', 'cine.us', 'global_epg_L1')).toBe(2);
    expect(rows.all('SELECT id, title, start, "end", source_id FROM programs WHERE stream_id = ? ORDER BY start', 'a')).toEqual([
      { id: `a_${T1}`, title: 'film', start: T1, end: T1, source_id: 's1' },
      { id: `a_${T2}`, title: 'late film', start: T2, end: T2, source_id: 's1' },
    ]);
  });
});

describe('undoing matches', () => {
  it('changes nothing when the user picked another EPG id since, and says so', async () => {
    rows.override('a', { epg: 'picked.later', icon: 'http://logo' });
    rows.program('a', T1);
    expect(await undoEpgMapping('a', 'matched.uk', null)).toBe('modified');
    expect(rows.overrideRow('a')).toMatchObject({ epg_channel_id: 'picked.later', stream_icon: 'http://logo' });
    expect(rows.titles('a')).toHaveLength(1);
    expect(await undoEpgMapping('none', 'matched.uk', null)).toBe('missing');
    expect(database.heard).toEqual([]);
  });

  it('brings back a pin the channel had, without an EPG id, and deletes its programmes', async () => {
    rows.override('a', { epg: 'matched.uk', pin: 'global_epg_L1' });
    rows.program('a', T1);
    expect(await undoEpgMapping('a', 'matched.uk', { feedSourceId: 'global_epg_L1' })).toBe('unmatched');
    expect(rows.overrideRow('a')).toMatchObject({ epg_channel_id: null, epg_source_id: 'global_epg_L1' });
    expect(rows.titles('a')).toEqual([]);
  });

  it('undoes a list in one write, keeping the modified ones', async () => {
    rows.override('a', { epg: 'm1' });
    rows.override('b', { epg: 'other' });
    rows.override('c', { epg: 'm3' });
    for (const id of ['a', 'b', 'c']) rows.program(id, T1);
    const answer = await undoEpgMappings([
      { streamId: 'a', epgChannelId: 'm1', prior: null },
      { streamId: 'b', epgChannelId: 'm2' },
      { streamId: 'c', epgChannelId: 'm3', prior: { logoLocked: true } },
      { streamId: 'd', epgChannelId: 'm4' },
    ]);
    expect(answer).toEqual({ undoneStreamIds: ['a', 'c', 'd'], modifiedStreamIds: ['b'] });
    expect(rows.all('SELECT stream_id, epg_channel_id, logo_locked FROM epg_channel_overrides ORDER BY stream_id')).toEqual([
      { stream_id: 'b', epg_channel_id: 'other', logo_locked: 0 },
      { stream_id: 'c', epg_channel_id: null, logo_locked: 1 },
    ]);
    expect(rows.all('SELECT stream_id FROM programs')).toEqual([{ stream_id: 'b' }]);
  });
});

describe('resetChannelEpg', () => {
  it('gives the channel a sibling’s programmes when its own EPG id is shared in its source', async () => {
    rows.channel('a', 's1', 'one.uk');
    rows.channel('b', 's1', 'one.uk');
    rows.override('a', { epg: 'two.uk' });
    rows.program('a', T1, 'from the override');
    rows.program('b', T2, 'own guide');
    rows.run("INSERT INTO epg_program_overrides (id, stream_id, title) VALUES ('e', 'a', 'edited')");
    await resetChannelEpg('a');
    expect(rows.overrideRow('a')).toBeNull();
    expect(rows.all('SELECT id FROM epg_program_overrides')).toEqual([]);
    expect(rows.titles('a')).toEqual(['own guide']);
  });

  it.each([
    ['no own EPG id', null, { epg: 'two.uk' }, []],
    ['a pin to another feed', 'one.uk', { pin: 's2' }, []],
    ['an override naming its own id', 'one.uk', { epg: 'one.uk' }, ['mine']],
    ['no override at all', null, null, ['mine']],
  ])('with %s deletes the programmes only when the override brought them', async (_case, own, override, left) => {
    rows.channel('a', 's1', own);
    if (override !== null) rows.override('a', override);
    rows.program('a', T1, 'mine');
    await resetChannelEpg('a');
    expect(rows.titles('a')).toEqual(left);
  });
});
