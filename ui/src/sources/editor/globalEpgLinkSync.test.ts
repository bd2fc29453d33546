// The run of a global EPG link over a real library file: which channels it
// asks the feed for, what it records on the link, and how a failure of one
// linked source is told while the others still count.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { db } from '../../data/database';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { installFakeStorage, type FakeStorage } from '../../settings/panel/__fixtures__/fakeStorage';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import type { Source } from '../../common/settings/source';
import type { GlobalEpgLink } from './globalEpgLinks';
import { filledStreamIds, linkChannelMappings, recordGlobalLinkSyncResult, releaseLinkPins, syncGlobalEpgLink } from './globalEpgLinkSync';

const bridge = vi.hoisted(() => ({
  invoke: vi.fn(),
  listen: vi.fn(async () => () => undefined),
}));
vi.mock('../../bridge', async (original) => ({ ...(await original<typeof import('../../bridge')>()), ...bridge }));

const library = useTestDatabase();
const NOW = Date.parse('2026-03-01T12:00:00.000Z');
const hoursFromNow = (hours: number) => new Date(Date.now() + hours * 3_600_000).toISOString();
let storage: FakeStorage;

async function channel(streamId: string, sourceId: string, fields: { epg?: string | null; name?: string | null; alias?: string } = {}) {
  await db.execute('INSERT INTO channels (stream_id, source_id, name, epg_channel_id, alias) VALUES (?, ?, ?, ?, ?)', [
    streamId,
    sourceId,
    fields.name === undefined ? streamId.toUpperCase() : fields.name,
    fields.epg ?? null,
    fields.alias ?? null,
  ]);
}
async function programme(streamId: string, sourceId: string, end: string) {
  await db.execute('INSERT INTO programs (id, stream_id, source_id, title, start, "end") VALUES (?, ?, ?, ?, ?, ?)', [
    `${streamId}_${end}`,
    streamId,
    sourceId,
    'Show',
    '2000-01-01T00:00:00.000Z',
    end,
  ]);
}
async function override(streamId: string, fields: { epg?: string; pin?: string; byAlias?: boolean }) {
  await db.execute('INSERT INTO epg_channel_overrides (stream_id, epg_channel_id, epg_source_id, match_by_alias) VALUES (?, ?, ?, ?)', [
    streamId,
    fields.epg ?? null,
    fields.pin ?? null,
    fields.byAlias ? 1 : 0,
  ]);
}

const link = (extra: Partial<GlobalEpgLink> = {}): GlobalEpgLink => ({
  id: 'L1',
  name: 'Shared',
  url: 'http://127.0.0.1:9/guide.xml',
  sourceIds: ['s1', 's2'],
  ...extra,
});

beforeEach(() => {
  storage = installFakeStorage({});
  storage.sources = [
    { id: 's1', name: 'One', type: 'm3u', url: 'http://h/1.m3u' },
    { id: 's2', name: 'Two', type: 'm3u', url: 'http://h/2.m3u', user_agent: ' Agent/2 ', epg_timeshift_hours: 2 },
  ] as Source[];
  bridge.invoke.mockReset();
  useSettingsStore.setState({ globalEpgLinks: [link()] as never, globalLiveTvUserAgent: '' });
});

afterEach(() => storage.remove());

describe('the channels a link run asks the feed for', () => {
  it('takes the channels without a current guide and those pinned to this link, with the id the user chose', async () => {
    await channel('s1_run_out', 's1', { epg: 'ro.id' });
    await programme('s1_run_out', 's1', hoursFromNow(-1));
    await channel('s1_current', 's1', { epg: 'cur.id' });
    await programme('s1_current', 's1', hoursFromNow(2));
    await channel('s1_pinned_here', 's1', { epg: 'own.id' });
    await programme('s1_pinned_here', 's1', hoursFromNow(2));
    await override('s1_pinned_here', { epg: 'chosen.id', pin: ' global_epg_L1 ' });
    await channel('s1_pinned_elsewhere', 's1', { epg: 'x' });
    await override('s1_pinned_elsewhere', { pin: 'global_epg_L2' });
    await channel('s1_pinned_gone', 's1', { epg: 'gone.id' });
    await override('s1_pinned_gone', { pin: 'global_epg_deleted' });
    await channel('s1_by_name', 's1', { name: 'News One' });
    await channel('s1_by_alias', 's1', { name: 'Raw', alias: ' Nice Name ' });
    await override('s1_by_alias', { byAlias: true });
    await channel('s1_nothing', 's1', { name: '' });
    await channel('s2_other_source', 's2', { epg: 'o' });

    const known = new Set(['s1', 's2', 'global_epg_L1', 'global_epg_L2']);
    const filled = await filledStreamIds('s1');
    expect([...filled].sort()).toEqual(['s1_current', 's1_pinned_here']);
    const mappings = await linkChannelMappings('s1', 'global_epg_L1', known, filled);
    expect(mappings.sort((a, b) => a.stream_id.localeCompare(b.stream_id))).toEqual([
      { stream_id: 's1_by_alias', epg_channel_id: 'Nice Name', channel_name: 'Nice Name' },
      { stream_id: 's1_by_name', epg_channel_id: 'News One', channel_name: 'News One' },
      { stream_id: 's1_pinned_gone', epg_channel_id: 'gone.id', channel_name: 'S1_PINNED_GONE' },
      { stream_id: 's1_pinned_here', epg_channel_id: 'chosen.id', channel_name: 'S1_PINNED_HERE' },
      { stream_id: 's1_run_out', epg_channel_id: 'ro.id', channel_name: 'S1_RUN_OUT' },
    ]);
  });
});

describe('a link run', () => {
  it('parses the feed once per linked source that needs a guide and records what it filled', async () => {
    await channel('s1_a', 's1', { epg: 'a' });
    await channel('s2_b', 's2', { epg: 'b' });
    bridge.invoke.mockImplementation(async (command: string, args: { sourceId: string }) => {
      expect(command).toBe('stream_parse_epg');
      await programme(`${args.sourceId}_${args.sourceId === 's1' ? 'a' : 'b'}`, args.sourceId, hoursFromNow(5));
      return { source_id: args.sourceId, inserted_programs: args.sourceId === 's1' ? 7 : 3, matched_channels: 1 };
    });
    const statuses: string[] = [];
    const total = await syncGlobalEpgLink(link(), (text) => statuses.push(text));

    expect(total).toBe(10);
    expect(bridge.invoke.mock.calls.map(([, args]) => args)).toEqual([
      expect.objectContaining({ sourceId: 's1', sourceName: 'One', epgUrl: 'http://127.0.0.1:9/guide.xml', clearExisting: false, userAgent: 'Agent/2', timeshiftHours: 0 }),
      expect.objectContaining({ sourceId: 's2', sourceName: 'Two', userAgent: 'Agent/2', timeshiftHours: 2, channelMappings: [{ stream_id: 's2_b', epg_channel_id: 'b', channel_name: 'S2_B' }] }),
    ]);
    expect(statuses[0]).toMatch(/^One · /);
    const [stored] = useSettingsStore.getState().globalEpgLinks as unknown as GlobalEpgLink[];
    expect(stored.lastSyncResult).toMatchObject({
      totalInserted: 10,
      perSource: { s1: 7, s2: 3 },
      channelsMatched: 2,
      matchedStreamIds: ['s1_a', 's2_b'],
    });
    expect(Object.keys(stored.lastSyncResult?.perSourceSyncedAt ?? {})).toEqual(['s1', 's2']);
    expect(library.heard).toContainEqual({ tableName: 'programs', type: 'add' });
  });

  it('runs the other sources when one fails, records them, and rejects naming the failed one', async () => {
    await channel('s1_a', 's1', { epg: 'a' });
    await channel('s2_b', 's2', { epg: 'b' });
    bridge.invoke.mockImplementation(async (_: string, args: { sourceId: string }) => {
      if (args.sourceId === 's1') throw 'Stream parse EPG failed: HTTP 404 from http://127.0.0.1:9/guide.xml';
      return { source_id: 's2', inserted_programs: 0, matched_channels: 0 };
    });
    await expect(syncGlobalEpgLink(link())).rejects.toThrow('One: Stream parse EPG failed: HTTP 404');
    expect(bridge.invoke).toHaveBeenCalledTimes(2);
    const [stored] = useSettingsStore.getState().globalEpgLinks as unknown as GlobalEpgLink[];
    expect(stored.lastSyncResult?.perSource).toEqual({ s2: 0 });
  });

  it('asks nothing of the feed when every channel has its guide, and stamps the run', async () => {
    await channel('s1_a', 's1', { epg: 'a' });
    await programme('s1_a', 's1', hoursFromNow(3));
    expect(await syncGlobalEpgLink(link({ sourceIds: ['s1'] }))).toBe(0);
    expect(bridge.invoke).not.toHaveBeenCalled();
    const [stored] = useSettingsStore.getState().globalEpgLinks as unknown as GlobalEpgLink[];
    expect(stored.lastSyncResult?.perSourceSyncedAt?.s1).toBeGreaterThan(0);
  });

  it('merges two starts of the same link into one run', async () => {
    await channel('s1_a', 's1', { epg: 'a' });
    let finish: (value: unknown) => void = () => undefined;
    bridge.invoke.mockImplementation(() => new Promise((resolve) => (finish = resolve)));
    const first = syncGlobalEpgLink(link({ sourceIds: ['s1'] }));
    const second = syncGlobalEpgLink(link({ sourceIds: ['s1'] }));
    expect(second).toBe(first);
    await vi.waitFor(() => expect(bridge.invoke).toHaveBeenCalledTimes(1));
    finish({ inserted_programs: 0 });
    await first;
  });
});

describe('the record and the release of a link', () => {
  it('replaces the counts of the last run and keeps the stamps of sources outside it', () => {
    useSettingsStore.setState({
      globalEpgLinks: [link({ lastSyncResult: { perSource: { s2: 4 }, perSourceSyncedAt: { s2: 1 } } }), link({ id: 'L2' })] as never,
    });
    recordGlobalLinkSyncResult('L1', { perSource: { s1: 2 }, perSourceChannels: { s1: 1 }, matchedStreamIds: ['x'], sourceIds: ['s1'] }, NOW);
    const [first, second] = useSettingsStore.getState().globalEpgLinks as unknown as GlobalEpgLink[];
    expect(first).toMatchObject({
      lastSynced: NOW,
      lastSyncResult: { timestamp: NOW, totalInserted: 2, perSource: { s1: 2 }, channelsMatched: 1, perSourceSyncedAt: { s1: NOW, s2: 1 } },
    });
    expect(second.lastSyncResult).toBeUndefined();
  });

  it('frees the channels pinned to a deleted link and no others', async () => {
    await override('a', { pin: 'global_epg_L1', epg: 'keep' });
    await override('b', { pin: 'global_epg_L10' });
    await override('c', { pin: 'global_epg_L1' });
    expect(await releaseLinkPins('L1')).toBe(2);
    const rows = await db.query<{ stream_id: string; epg_source_id: string | null; epg_channel_id: string | null }>(
      'SELECT stream_id, epg_source_id, epg_channel_id FROM epg_channel_overrides ORDER BY stream_id',
    );
    expect(rows).toEqual([
      { stream_id: 'a', epg_source_id: null, epg_channel_id: 'keep' },
      { stream_id: 'b', epg_source_id: 'global_epg_L10', epg_channel_id: null },
      { stream_id: 'c', epg_source_id: null, epg_channel_id: null },
    ]);
    expect(await releaseLinkPins('L1')).toBe(0);
  });

  it('frees pins through the one clearing of a feed’s pins: stray blanks around a pin match, and a refusal answers 0', async () => {
    await override('a', { pin: ' global_epg_L1 ' });
    library.t.connection.failWhen((sql) => sql.startsWith('UPDATE epg_channel_overrides'), 'disk I/O error');
    expect(await releaseLinkPins('L1')).toBe(0);
    library.t.connection.failWhen(() => false, '');
    expect(await releaseLinkPins('L1')).toBe(1);
    expect(await db.query('SELECT epg_source_id FROM epg_channel_overrides')).toEqual([{ epg_source_id: null }]);
  });
});
