import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useTestDatabase } from '../data/testing/testDatabase';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { alignOverriddenChannelPrograms, buildAlignmentPinFilter, takeAlignmentMaxMs } from './alignment';

const database = useTestDatabase();
const raw = () => database.t.connection.raw;
const inAnHour = new Date(Date.now() + 3_600_000).toISOString();
const twoHoursAgo = new Date(Date.now() - 2 * 3_600_000).toISOString();

function channel(streamId: string, sourceId: string, epgId: string | null, name = streamId) {
  raw().prepare('INSERT INTO channels (stream_id, source_id, name, epg_channel_id) VALUES (?, ?, ?, ?)').run(streamId, sourceId, name, epgId);
}
function program(streamId: string, start: string, end: string, title = `${streamId} show`) {
  raw()
    .prepare('INSERT INTO programs (id, stream_id, title, start, "end", source_id) VALUES (?, ?, ?, ?, ?, ?)')
    .run(`${streamId}_${start}`, streamId, title, start, end, 'feed');
}
function override(streamId: string, epgId: string, pin: string | null = null) {
  raw().prepare('INSERT INTO epg_channel_overrides (stream_id, epg_channel_id, epg_source_id) VALUES (?, ?, ?)').run(streamId, epgId, pin);
}
const programsOf = (streamId: string) =>
  raw().prepare('SELECT id, title, start, source_id FROM programs WHERE stream_id = ? ORDER BY start, id').all(streamId) as { title: string }[];

beforeEach(() => {
  window.storage = { getSources: async () => ({ success: true, data: [{ id: 's1' }, { id: 's2' }] }) } as unknown as typeof window.storage;
  useSettingsStore.setState({ globalEpgLinks: [{ id: 'l1', name: 'Link' }] });
  // The source channel src_42 of s2 with a programme from 2024 that is still on.
  channel('src_42', 's2', 'news.uk', 'News Source');
  program('src_42', '2024-03-01T10:00:00.000Z', inAnHour, 'Morning');
  channel('tgt', 's1', 'old.uk');
  program('tgt', '2024-03-01T09:00:00.000Z', inAnHour, 'Own');
});
afterEach(() => {
  delete window.storage;
  useSettingsStore.setState({ globalEpgLinks: [] });
});

describe('alignOverriddenChannelPrograms', () => {
  it.each<[string, string | null, boolean]>([
    ['without a pin', null, true],
    ['pinned to the source channel’s own playlist', 's2', true],
    ['pinned to a feed that no longer exists', 'gone', true],
    ['pinned to a link that no longer exists', 'global_epg_gone', true],
    ['pinned to an existing global link', 'global_epg_l1', false],
    ['pinned to another existing playlist', 's1', false],
  ])('copies the matched channel’s programmes %s: %s', async (_, pin, aligned) => {
    override('tgt', 'news.uk', pin);
    await alignOverriddenChannelPrograms('s1');
    expect(programsOf('tgt')).toEqual(
      aligned
        ? [{ id: 'tgt_1709287200000', title: 'Morning', start: '2024-03-01T10:00:00.000Z', source_id: 's1' }]
        : [{ id: 'tgt_2024-03-01T09:00:00.000Z', title: 'Own', start: '2024-03-01T09:00:00.000Z', source_id: 'feed' }],
    );
  });

  it('leaves a target alone when its source channel’s guide ended over an hour ago, and skips a source without overrides', async () => {
    channel('stale', 's2', 'stale.uk');
    program('stale', '2024-03-01T08:00:00.000Z', twoHoursAgo);
    override('tgt', 'stale.uk');
    await alignOverriddenChannelPrograms('s1');
    expect(programsOf('tgt')).toHaveLength(1);
    const before = database.t.connection.log.length;
    await alignOverriddenChannelPrograms('nobody');
    expect(database.t.connection.log.slice(before).filter((sql) => /^(DELETE|INSERT)/.test(sql))).toEqual([]);
  });

  it('copies by id and by name, the by-name copy winning for the same start', async () => {
    channel('by_name', 's2', null, 'news.uk');
    program('by_name', '2024-03-01T10:00:00.000Z', inAnHour, 'Named');
    program('by_name', '2024-03-01T11:00:00.000Z', inAnHour, 'Later');
    override('tgt', 'news.uk');
    await alignOverriddenChannelPrograms('s1');
    expect(programsOf('tgt').map((row) => row.title)).toEqual(['Named', 'Later']);
  });

  it('runs delete and copies as one transaction, retried whole when the database is locked midway', async () => {
    override('tgt', 'news.uk');
    let locks = 2;
    database.t.connection.failWhen((sql) => sql.includes('sc.name = eco.epg_channel_id') && sql.startsWith('INSERT') && locks-- > 0, 'database is locked');
    takeAlignmentMaxMs();
    await alignOverriddenChannelPrograms('s1');
    expect(programsOf('tgt').map((row) => row.title)).toEqual(['Morning']);
    const steps = database.t.connection.log.filter((sql) => /^(BEGIN|COMMIT|ROLLBACK|DELETE FROM programs)/.test(sql)).map((sql) => sql.split(' ')[0]);
    expect(steps).toEqual(['BEGIN', 'DELETE', 'ROLLBACK', 'BEGIN', 'DELETE', 'ROLLBACK', 'BEGIN', 'DELETE', 'COMMIT']);
    expect(takeAlignmentMaxMs()).toBeGreaterThan(0);
    expect(takeAlignmentMaxMs()).toBe(0);
  });

  it('leaves the guide whole when the database stays locked', async () => {
    override('tgt', 'news.uk');
    database.t.connection.failWhen((sql) => sql.startsWith('INSERT OR REPLACE INTO programs') && sql.includes('sc.name'), 'database is locked');
    await alignOverriddenChannelPrograms('s1');
    expect(programsOf('tgt').map((row) => row.title)).toEqual(['Own']);
  }, 10_000);
});

describe('buildAlignmentPinFilter', () => {
  it('binds the unservable feeds after the source id', () => {
    expect(buildAlignmentPinFilter(['gone', 'global_epg_x'])).toEqual({
      sql: "(eco.epg_source_id IS NULL OR TRIM(eco.epg_source_id) = '' OR TRIM(eco.epg_source_id) IN (?2, ?3) OR (SUBSTR(eco.epg_source_id, 1, 11) != 'global_epg_' AND eco.epg_source_id = sc.source_id))",
      params: ['gone', 'global_epg_x'],
    });
  });
});
