// Global EPG links over a real library file with a fake desktop: when a link
// is stale, which links a source's waterfall and a post-sync run, what one
// run of a link sends (one feed for all its sources), and what it records.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useTestDatabase } from '../data/testing/testDatabase';
import { guideRows } from './testing/guideRows';
import { installFakeStorage, type FakeStorage } from '../settings/panel/__fixtures__/fakeStorage';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import type { Source } from '../common/settings/source';
import {
  applyGlobalEpgToSource,
  forgetGlobalLinkSyncStamps,
  globalLinkSourcesInScope,
  isGlobalLinkStale,
  recordGlobalLinkSyncResult,
  syncAllStaleGlobalEpgLinks,
  syncGlobalEpgLinkStandalone,
  type GlobalEpgLink,
} from './globalLinks';

const bridge = vi.hoisted(() => ({
  invoke: vi.fn(),
  listen: vi.fn(async () => () => undefined),
}));
vi.mock('../bridge', async (original) => ({ ...(await original<typeof import('../bridge')>()), ...bridge }));

const library = useTestDatabase();
const NOW = Date.parse('2026-03-01T12:00:00.000Z');
const MINUTE = 60_000;
const hoursFromNow = (hours: number) => new Date(Date.now() + hours * 3_600_000).toISOString();
const lines: string[] = [];
let storage: FakeStorage;

const rows = guideRows(() => library.t);
const channel = (streamId: string, sourceId: string) => rows.channel(streamId, sourceId, streamId, streamId.toUpperCase());
const programme = (streamId: string, sourceId: string, end: string) => rows.program(streamId, end, 'Show', sourceId, end);
const pin = (streamId: string, feed: string) => rows.override(streamId, { pin: feed });

const link = (extra: Partial<GlobalEpgLink> = {}): GlobalEpgLink => ({
  id: 'L1',
  name: 'L1',
  url: 'http://127.0.0.1:9/guide.xml',
  sourceIds: ['s1'],
  ...extra,
});
const stored = () => useSettingsStore.getState().globalEpgLinks as unknown as GlobalEpgLink[];
const setLinks = (links: GlobalEpgLink[]) => useSettingsStore.setState({ globalEpgLinks: links as never });
const commands = () => bridge.invoke.mock.calls.map(([command]) => command as string);
const linkOf = (args: unknown) => (args as { feedRef?: string; epgLinkId?: string }).feedRef ?? `cache:${(args as { epgLinkId?: string }).epgLinkId}`;

/** A desktop that fills, for every source asked, the channels named in `fills` and answers their counts. */
function fakeDesktop(fills: Record<string, string[]> = {}, fail: (command: string, args: Record<string, unknown>) => string | null = () => null) {
  bridge.invoke.mockImplementation(async (command: string, args: Record<string, unknown>) => {
    const failure = fail(command, args);
    if (failure !== null) throw failure;
    const refs = (args.sources as { sourceId: string }[]) ?? [];
    const results = [];
    for (const { sourceId } of refs) {
      const streams = fills[sourceId] ?? [];
      for (const streamId of streams) programme(streamId, sourceId, hoursFromNow(4));
      results.push({ source_id: sourceId, inserted_programs: streams.length * 10, matched_channels: streams.length });
    }
    return results;
  });
}

beforeEach(() => {
  storage = installFakeStorage({});
  storage.sources = [
    { id: 's1', name: 'One', type: 'm3u', url: 'http://h/1.m3u' },
    { id: 's2', name: 'Two', type: 'm3u', url: 'http://h/2.m3u', user_agent: ' Agent/2 ', epg_timeshift_hours: 2 },
    { id: 's3', name: 'Three', type: 'm3u', url: 'http://h/3.m3u' },
  ] as Source[];
  bridge.invoke.mockReset();
  lines.length = 0;
  window.__debugLoggingEnabled = true;
  window.debug = { logFromRenderer: (line: string) => void lines.push(line) } as unknown as typeof window.debug;
  setLinks([link()]);
  useSettingsStore.setState({ globalLiveTvUserAgent: '' });
});

afterEach(() => {
  storage.remove();
  delete window.__debugLoggingEnabled;
  delete window.debug;
  vi.useRealTimers();
});

describe('when a link is stale for a source', () => {
  const ran = (minutesAgo: number, programs: number) =>
    link({ sourceIds: ['s1', 's2'], lastSyncResult: { perSource: { s1: programs }, perSourceSyncedAt: { s1: NOW - minutesAgo * MINUTE } } });
  it.each([
    ['filled programmes last run, a minute ago', ran(1, 5), ['s1'], true],
    ['ran 29 minutes ago and filled nothing', ran(29, 0), ['s1'], false],
    ['ran 31 minutes ago and filled nothing', ran(31, 0), ['s1'], true],
    ['ran exactly 30 minutes ago', ran(30, 0), ['s1'], true],
    ['never ran for the source', ran(1, 0), ['s2'], true],
    ['the source is not attached to the link', ran(1, 0), ['s9'], false],
  ])('%s', (_, subject, asked, stale) => {
    const scope = globalLinkSourcesInScope(subject, new Set(asked));
    expect(isGlobalLinkStale(subject, scope, NOW)).toBe(stale);
  });

  it('forgets only the stamps of the given sources, on the links attached to them', () => {
    const a = link({ sourceIds: ['s1', 's2'], lastSyncResult: { perSource: { s1: 3 }, perSourceSyncedAt: { s1: 1, s2: 2 } } });
    const b = link({ id: 'L2', sourceIds: ['s3'], lastSyncResult: { perSourceSyncedAt: { s3: 3 } } });
    const { links, changed } = forgetGlobalLinkSyncStamps([a, b], new Set(['s1']));
    expect(changed).toBe(true);
    expect(links[0].lastSyncResult).toEqual({ perSource: { s1: 3 }, perSourceSyncedAt: { s2: 2 } });
    expect(links[1]).toBe(b);
    expect(forgetGlobalLinkSyncStamps([a], new Set())).toEqual({ links: [a], changed: false });
  });
});

describe('the post-sync of stale links', () => {
  it('runs every link attached to a synced source, in display order, even one that ran a minute ago', async () => {
    const fresh = { perSource: { s1: 0, s2: 0 }, perSourceSyncedAt: { s1: Date.now() - MINUTE, s2: Date.now() - MINUTE } };
    setLinks([
      link({ id: 'late', name: 'Late', sourceIds: ['s2'], display_order: 2, lastSyncResult: fresh }),
      link({ id: 'early', name: 'Early', sourceIds: ['s1', 's2'], display_order: 1, lastSyncResult: fresh }),
      link({ id: 'other', name: 'Other', sourceIds: ['s3'], display_order: 0 }),
    ]);
    fakeDesktop();
    const statuses: string[] = [];
    await syncAllStaleGlobalEpgLinks((text) => statuses.push(text), ['s1', 's2']);
    expect(bridge.invoke.mock.calls.map(([, args]) => linkOf(args))).toEqual(['global_epg_early', 'global_epg_late']);
    expect(statuses).toContain('Syncing global EPG 1/2: Early...');
    expect(statuses.some((text) => text.startsWith('[Late] '))).toBe(true);
  });

  it('skips with a line when nothing is stale, and merges a second start into the running one', async () => {
    setLinks([link({ lastSyncResult: { perSource: { s1: 0 }, perSourceSyncedAt: { s1: Date.now() - MINUTE } } })]);
    expect(await syncAllStaleGlobalEpgLinks()).toBe(0);
    expect(lines).toContain('[epg] All global EPG links are fresh with no recent fills, skipping post-sync');

    let finish: (value: unknown) => void = () => undefined;
    bridge.invoke.mockImplementation(() => new Promise((resolve) => (finish = resolve)));
    const statuses: string[] = [];
    const first = syncAllStaleGlobalEpgLinks(undefined, ['s1']);
    const second = syncAllStaleGlobalEpgLinks((text) => statuses.push(text), ['s1']);
    expect(second).toBe(first);
    expect(statuses).toEqual(['Global EPG sync already in progress...']);
    await vi.waitFor(() => expect(bridge.invoke).toHaveBeenCalledTimes(1));
    finish([]);
    await first;
  });
});

describe('the waterfall of a source’s links', () => {
  const source = { id: 's1', name: 'One', type: 'm3u', url: 'http://h/1.m3u' } as Source;
  const channels = [{ stream_id: 'a' }, { stream_id: 'b' }];
  beforeEach(async () => {
    channel('a', 's1');
    channel('b', 's1');
    setLinks([link({ id: 'L1', name: 'L1', display_order: 0 }), link({ id: 'L2', name: 'L2', display_order: 1 })]);
  });

  it('skips every link when every channel has a guide and none is locked; a lock to the second runs only that one', async () => {
    programme('a', 's1', hoursFromNow(3));
    programme('b', 's1', hoursFromNow(3));
    fakeDesktop();
    expect(await applyGlobalEpgToSource(source, channels)).toBe(0);
    expect(bridge.invoke).not.toHaveBeenCalled();
    expect(lines).toContain('[epg] No channel needs EPG and no channel is locked to a link, skipping global EPG links');

    pin('b', 'global_epg_L2');
    fakeDesktop({ s1: ['b'] });
    expect(await applyGlobalEpgToSource(source, channels)).toBe(10);
    expect(lines).toContain('[epg] Global EPG 1/2: L1 skipped (nothing needs EPG, no channel locked to it)');
    expect(bridge.invoke.mock.calls.map(([command, args]) => [command, linkOf(args)])).toEqual([['stream_parse_epg_multi', 'global_epg_L2']]);
    expect(bridge.invoke.mock.calls[0][1]).toMatchObject({
      sources: [{ sourceId: 's1', sourceName: 'One', advancedEpgMatching: false, timeshiftHours: 0, clearExisting: false }],
      userAgent: null,
      unservableFeeds: [],
    });
    const [first, second] = stored();
    expect(first.lastSyncResult).toBeUndefined();
    expect(second.lastSyncResult).toMatchObject({ perSource: { s1: 10 }, totalInserted: 10, channelsMatched: 1 });
  });

  it('counts a failed whole-feed cache as nothing and goes on with the next link, which fills the rest', async () => {
    setLinks([link({ id: 'L1', name: 'L1', display_order: 0, saveEntireEpg: true }), link({ id: 'L2', name: 'L2', display_order: 1 })]);
    fakeDesktop({ s1: ['a', 'b'] }, (command) => (command === 'cache_entire_epg_db' ? 'Cache entire EPG failed: HTTP 500, preserving existing cache' : null));
    expect(await applyGlobalEpgToSource(source, channels)).toBe(20);
    expect(commands()).toEqual(['cache_entire_epg_db', 'stream_parse_epg_multi']);
    expect(bridge.invoke.mock.calls[0][1]).toMatchObject({ epgLinkId: 'L1', epgUrl: 'http://127.0.0.1:9/guide.xml' });
    expect(lines).toContain('[epg] Global EPG L1 failed: Cache entire EPG failed: HTTP 500, preserving existing cache');
    expect(stored()[1].lastSyncResult?.matchedStreamIds?.sort()).toEqual(['a', 'b']);
    expect(library.heard).toContainEqual({ tableName: 'programs', type: 'add' });
  });

  it('never asks the cache for a link whose id cannot name a cache file', async () => {
    setLinks([link({ id: '../x', name: 'Old', saveEntireEpg: true })]);
    fakeDesktop({ s1: ['a'] });
    expect(await applyGlobalEpgToSource(source, channels)).toBe(0);
    expect(bridge.invoke).not.toHaveBeenCalled();
    expect(lines).toContain('[epg] Global EPG Old failed: invalid EPG link id');
  });
});

describe('one run of a link for all its sources', () => {
  it('sends one multi-source parse carrying every source and records what it newly filled', async () => {
    for (const [stream, source] of [['a', 's1'], ['b', 's2'], ['c', 's3']]) channel(stream, source);
    setLinks([link({ sourceIds: ['s1', 's2', 's3'], lastSyncResult: { matchedStreamIds: ['old'] } })]);
    fakeDesktop({ s1: ['a'], s2: ['b'] });
    const total = await syncGlobalEpgLinkStandalone(stored()[0]);
    expect(total).toBe(20);
    expect(commands()).toEqual(['stream_parse_epg_multi']);
    expect(bridge.invoke.mock.calls[0][1]).toMatchObject({
      feedRef: 'global_epg_L1',
      userAgent: 'Agent/2',
      sources: [
        { sourceId: 's1', sourceName: 'One', timeshiftHours: 0, clearExisting: false },
        { sourceId: 's2', sourceName: 'Two', timeshiftHours: 2, clearExisting: false },
        { sourceId: 's3', sourceName: 'Three', timeshiftHours: 0, clearExisting: false },
      ],
    });
    expect(stored()[0].lastSyncResult).toMatchObject({
      totalInserted: 20,
      perSource: { s1: 10, s2: 10, s3: 0 },
      channelsMatched: 2,
      perSourceChannels: { s1: 1, s2: 1, s3: 0 },
    });
    expect(stored()[0].lastSyncResult?.matchedStreamIds?.sort()).toEqual(['a', 'b', 'old']);
    expect(Object.keys(stored()[0].lastSyncResult?.perSourceSyncedAt ?? {})).toEqual(['s1', 's2', 's3']);
  });

  it('keeps the whole feed through the cache command when the link asks for it', async () => {
    setLinks([link({ saveEntireEpg: true, sourceIds: ['s1', 's2'] })]);
    fakeDesktop();
    const statuses: string[] = [];
    await syncGlobalEpgLinkStandalone(stored()[0], (text) => statuses.push(text));
    expect(commands()).toEqual(['cache_entire_epg_db']);
    expect(bridge.invoke.mock.calls[0][1]).toMatchObject({ epgLinkId: 'L1', sources: [{ sourceId: 's1' }, { sourceId: 's2' }], unservableFeeds: [] });
    expect(statuses).toEqual(['Preparing 2 source(s)...', 'Applying EPG to 2 source(s)...', 'Caching entire EPG database locally...']);
  });

  it('records nothing when the call fails, so the link stays stale, and hands the failure on', async () => {
    fakeDesktop({}, () => 'Stream parse EPG multi failed: HTTP 404');
    const failures: string[] = [];
    expect(await syncGlobalEpgLinkStandalone(stored()[0], undefined, (text) => failures.push(text))).toBe(0);
    expect(failures).toEqual(['Stream parse EPG multi failed: HTTP 404']);
    expect(stored()[0].lastSyncResult).toBeUndefined();
  });

  it('merges two starts into one promise and says so', async () => {
    let finish: (value: unknown) => void = () => undefined;
    bridge.invoke.mockImplementation(() => new Promise((resolve) => (finish = resolve)));
    const statuses: string[] = [];
    const first = syncGlobalEpgLinkStandalone(link());
    const second = syncGlobalEpgLinkStandalone(link(), (text) => statuses.push(text));
    expect(second).toBe(first);
    expect(statuses).toEqual(['Global EPG L1 is already syncing...']);
    await vi.waitFor(() => expect(bridge.invoke).toHaveBeenCalledTimes(1));
    finish([]);
    expect(await first).toBe(0);
  });

  it('records an empty result stamping every id when all its sources were deleted', async () => {
    setLinks([link({ sourceIds: ['gone1', 'gone2'], lastSyncResult: { perSource: { gone1: 4 } } })]);
    expect(await syncGlobalEpgLinkStandalone(stored()[0])).toBe(0);
    expect(bridge.invoke).not.toHaveBeenCalled();
    expect(stored()[0].lastSyncResult).toMatchObject({ totalInserted: 0, perSource: {}, channelsMatched: 0, matchedStreamIds: [] });
    expect(Object.keys(stored()[0].lastSyncResult?.perSourceSyncedAt ?? {})).toEqual(['gone1', 'gone2']);
  });
});

describe('the record of a run', () => {
  it('replaces the counts of the last run and keeps the stamps of sources outside it', () => {
    setLinks([link({ lastSyncResult: { perSource: { s2: 4 }, perSourceSyncedAt: { s2: 1 } } }), link({ id: 'L2' })]);
    recordGlobalLinkSyncResult('L1', 2, { s1: 2 }, 1, { s1: 1 }, ['x'], ['s1'], NOW);
    const [first, second] = stored();
    expect(first).toMatchObject({
      lastSynced: NOW,
      lastSyncResult: { timestamp: NOW, totalInserted: 2, perSource: { s1: 2 }, channelsMatched: 1, matchedStreamIds: ['x'], perSourceSyncedAt: { s1: NOW, s2: 1 } },
    });
    expect(second.lastSyncResult).toBeUndefined();
  });
});
