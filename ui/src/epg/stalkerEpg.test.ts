// The portal guide passes on the real schema, with a portal client that
// answers from a script and a desktop that replaces a source's guide the way
// the desktop does.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { dbEvents } from '../data/events';
import { useTestDatabase } from '../data/testing/testDatabase';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import type { Source } from '../common/settings/source';
import { installFakeDesktop } from './testing/fakeDesktop';
import {
  clearChannelSyncCache,
  forgetLoadedChannelSyncCache,
  portalProgramRow,
  syncStalkerEpg,
  syncStalkerShortEpg,
  type PortalGuideClient,
  type PortalGuideEntry,
} from './stalkerEpg';

const database = useTestDatabase(forgetLoadedChannelSyncCache);
const raw = () => database.t.connection.raw;
const SOURCE: Source = { id: 'p1', name: 'Portal', type: 'stalker', url: 'http://127.0.0.1:1/c/', mac: '00:1A:79:00:00:01' };
const COLUMNS = ['id', 'stream_id', 'title', 'description', 'start', 'end', 'source_id'];
const HOUR = 3_600_000;

function installReplacingDesktop() {
  let rows: unknown[][] = [];
  return installFakeDesktop((cmd, args) => {
    if (cmd === 'bulk_replace_programs_begin') {
      rows = [];
      return { replaceId: 1, columns: COLUMNS };
    }
    if (cmd === 'bulk_replace_programs_chunk') {
      rows.push(...(args.rows as unknown[][]));
      return null;
    }
    if (cmd === 'bulk_replace_programs_commit') {
      const db = raw();
      const insert = db.prepare(`INSERT OR REPLACE INTO programs (${COLUMNS.map((c) => `"${c}"`).join(', ')}) VALUES (${COLUMNS.map(() => '?').join(', ')})`);
      let deleted = 0;
      db.transaction(() => {
        deleted = db.prepare('DELETE FROM programs WHERE source_id = ?').run(SOURCE.id).changes;
        for (const row of rows) insert.run(...row);
      })();
      return JSON.stringify({ inserted: rows.length, updated: 0, deleted, duration_ms: 0 });
    }
    return null;
  });
}

function addChannel(portalId: string, archive?: { duration: number | null }) {
  raw()
    .prepare('INSERT INTO channels (stream_id, source_id, name, tv_archive, tv_archive_duration) VALUES (?, ?, ?, ?, ?)')
    .run(`p1_${portalId}`, 'p1', `Channel ${portalId}`, archive === undefined ? 0 : 1, archive?.duration ?? null);
  return { stream_id: `p1_${portalId}` };
}

const pin = (streamId: string, feed: string) =>
  raw().prepare('INSERT INTO epg_channel_overrides (stream_id, epg_source_id) VALUES (?, ?)').run(streamId, feed);

const entry = (startSeconds: number, name = `At ${startSeconds}`): PortalGuideEntry => ({
  name,
  descr: 'About it',
  time: '',
  time_to: '',
  start_timestamp: startSeconds,
  stop_timestamp: startSeconds + 1800,
});

const programs = () => raw().prepare('SELECT id, stream_id, title, description, start, "end", source_id FROM programs ORDER BY id').all();

function fullClient(byChannel: Record<string, PortalGuideEntry[]>, asked: number[][] = []): PortalGuideClient {
  return {
    getEpg: async (ahead, back) => (asked.push([ahead, back]), new Map(Object.entries(byChannel))),
    getShortEpg: async () => [],
  };
}

const storedCache = (): Record<string, number> => {
  const row = raw().prepare("SELECT value FROM prefs WHERE key = 'stalker_channel_sync_cache'").get() as { value: string } | undefined;
  return row === undefined ? {} : JSON.parse(row.value);
};

beforeEach(() => {
  window.storage = { getSources: async () => ({ success: true, data: [{ id: 'p1' }, { id: 'x1' }] }) } as unknown as typeof window.storage;
  useSettingsStore.setState({ globalEpgLinks: [] });
  installReplacingDesktop();
});
afterEach(() => {
  delete window.storage;
  delete window.isPlaybackResolving;
  delete window.lastPlaybackTime;
});

describe('portal entry times', () => {
  const originalTz = process.env.TZ;
  afterEach(() => {
    process.env.TZ = originalTz;
  });

  it.each([
    ['texts read as UTC', { time: '2024-05-01 20:00:00', time_to: '2024-05-01 21:30:00', start_timestamp: 1, stop_timestamp: 2 }, '2024-05-01T20:00:00.000Z', '2024-05-01T21:30:00.000Z'],
    ['an empty end text uses both timestamps', { time: '2024-05-01 20:00:00', time_to: '', start_timestamp: 1714590000, stop_timestamp: 1714593600 }, '2024-05-01T19:00:00.000Z', '2024-05-01T20:00:00.000Z'],
    ['an unreadable text uses both timestamps', { time: 'soon', time_to: '2024-05-01 21:30:00', start_timestamp: '1714590000', stop_timestamp: '1714593600' }, '2024-05-01T19:00:00.000Z', '2024-05-01T20:00:00.000Z'],
  ])('%s, whatever the zone of the machine', (_, times, start, end) => {
    for (const zone of ['UTC', 'Europe/Berlin', 'America/New_York']) {
      process.env.TZ = zone;
      const row = portalProgramRow('p1_7', 'p1', { name: 'News', descr: 'Today', ...times });
      expect(row).toEqual({
        id: `p1_7_${Date.parse(start) / 1000}`,
        stream_id: 'p1_7',
        title: 'News',
        description: 'Today',
        start,
        end,
        source_id: 'p1',
      });
    }
  });

  it('skips an entry with no time at all, and gives missing texts as empty', () => {
    expect(portalProgramRow('p1_7', 'p1', { name: 'News', time: '', start_timestamp: null })).toBeNull();
    expect(portalProgramRow('p1_7', 'p1', { start_timestamp: 60, stop_timestamp: 120 })).toMatchObject({ id: 'p1_7_60', title: '', description: '' });
  });
});

describe('syncStalkerEpg', () => {
  it('replaces the source guide and leaves out channels pinned elsewhere, keyed by stream id or by portal id', async () => {
    const channels = [addChannel('1'), addChannel('2'), addChannel('3'), addChannel('4')];
    pin('p1_2', 'x1');
    pin('p1_3', 'x1');
    pin('p1_4', 'p1');
    raw().prepare("INSERT INTO programs (id, stream_id, title, start, \"end\", source_id) VALUES ('old', 'p1_1', 'Old', '2020-01-01T00:00:00.000Z', '2020-01-01T01:00:00.000Z', 'p1')").run();
    const stored = await syncStalkerEpg(SOURCE, channels, fullClient({ p1_1: [entry(1000), entry(2800)], p1_2: [entry(1000)], '3': [entry(1000)], '4': [entry(1000)] }));
    expect(stored).toBe(3);
    expect((programs() as { id: string }[]).map((p) => p.id)).toEqual(['p1_1_1000', 'p1_1_2800', 'p1_4_1000']);
    expect(programs()[0]).toEqual({
      id: 'p1_1_1000',
      stream_id: 'p1_1',
      title: 'At 1000',
      description: 'About it',
      start: '1970-01-01T00:16:40.000Z',
      end: '1970-01-01T00:46:40.000Z',
      source_id: 'p1',
    });
  });

  it.each([
    ['0', 0, 1],
    ['500', 500, 168],
    ['absent', null, 24],
  ])('asks 72 hours ahead and an archive window of %s hours as %s', async (_, duration, hoursBack) => {
    const asked: number[][] = [];
    const channels = [addChannel('1', { duration }), addChannel('2')];
    await syncStalkerEpg(SOURCE, channels, fullClient({ p1_1: [entry(1000)] }, asked));
    expect(asked).toEqual([[72, hoursBack]]);
  });

  it.each([
    ['an empty answer', {}],
    ['an answer without a programme', { p1_1: [] }],
    ['an answer for pinned channels only', { p1_2: [entry(1000)] }],
  ])('keeps the stored guide byte for byte on %s', async (_, answer) => {
    const channels = [addChannel('1'), addChannel('2')];
    pin('p1_2', 'x1');
    raw().prepare("INSERT INTO programs (id, stream_id, title, start, \"end\", source_id) VALUES ('kept', 'p1_1', 'Kept', '2020-01-01T00:00:00.000Z', '2020-01-01T01:00:00.000Z', 'p1')").run();
    const before = JSON.stringify(programs());
    expect(await syncStalkerEpg(SOURCE, channels, fullClient(answer))).toBe(0);
    expect(JSON.stringify(programs())).toBe(before);
  });

  it('keeps the stored guide and answers 0 when the write fails or there is no MAC', async () => {
    const channels = [addChannel('1')];
    installFakeDesktop(() => Promise.reject('disk full'));
    expect(await syncStalkerEpg(SOURCE, channels, fullClient({ p1_1: [entry(1000)] }))).toBe(0);
    expect(await syncStalkerEpg({ ...SOURCE, mac: ' ' }, channels, fullClient({ p1_1: [entry(1000)] }))).toBe(0);
    expect(programs()).toEqual([]);
  });

  it("drops the source's short-guide stamps once it stored a guide, and only then", async () => {
    const now = Date.now();
    raw().prepare("INSERT INTO prefs (key, value) VALUES ('stalker_channel_sync_cache', ?)").run(JSON.stringify({ p1_1: now, p10_1: now }));
    const channels = [addChannel('1')];
    await syncStalkerEpg(SOURCE, channels, fullClient({}));
    expect(Object.keys(storedCache()).sort()).toEqual(['p10_1', 'p1_1']);
    await syncStalkerEpg(SOURCE, channels, fullClient({ p1_1: [entry(1000)] }));
    expect(Object.keys(storedCache())).toEqual(['p10_1']);
  });
});

interface ShortCall {
  channelId: string;
  size: number;
  hoursBack: number;
  at: number;
}

/** A portal whose short guide answers after `delayMs`, failing the channels in `failing` every time. */
function shortClient(options: { delayMs?: number; failing?: string[] } = {}) {
  const calls: ShortCall[] = [];
  let inFlight = 0;
  let maxInFlight = 0;
  const client: PortalGuideClient = {
    getEpg: async () => new Map(),
    getShortEpg: async (channelId, size, hoursBack) => {
      calls.push({ channelId, size, hoursBack, at: Date.now() });
      inFlight += 1;
      maxInFlight = Math.max(maxInFlight, inFlight);
      await new Promise((resolve) => setTimeout(resolve, options.delayMs ?? 1));
      inFlight -= 1;
      if (options.failing?.includes(channelId)) throw new Error('portal busy');
      return [entry(Number(channelId) * 10_000)];
    },
  };
  return { client, calls, maxInFlight: () => maxInFlight };
}

describe('syncStalkerShortEpg', () => {
  it('keeps at most 15 requests in flight, asks the portal id over its archive window, and stores what came', async () => {
    const channels = Array.from({ length: 40 }, (_, i) => addChannel(String(i + 1), i === 0 ? { duration: 300 } : undefined));
    const portal = shortClient({ delayMs: 15 });
    const progress: [number, number][] = [];
    expect(await syncStalkerShortEpg(SOURCE, channels, portal.client, false, (done, total) => progress.push([done, total]))).toBe(40);
    expect(portal.maxInFlight()).toBe(15);
    expect(portal.calls.find((c) => c.channelId === '1')).toMatchObject({ size: 10, hoursBack: 168 });
    expect(portal.calls.find((c) => c.channelId === '2')).toMatchObject({ size: 10, hoursBack: 24 });
    expect(progress.at(-1)).toEqual([40, 40]);
    expect(progress.map(([done]) => done)).toEqual(Array.from({ length: 40 }, (_, i) => i + 1));
    expect(raw().prepare("SELECT COUNT(*) AS n FROM programs WHERE source_id = 'p1'").get()).toEqual({ n: 40 });
  });

  it('sends nothing while a channel is being started', async () => {
    const channels = [addChannel('1'), addChannel('2')];
    const portal = shortClient();
    window.isPlaybackResolving = true;
    const run = syncStalkerShortEpg(SOURCE, channels, portal.client);
    await new Promise((resolve) => setTimeout(resolve, 450));
    expect(portal.calls).toEqual([]);
    // The wait holds back no one else's change announcements.
    dbEvents.notify('channels', 'update');
    expect(database.heard.some((change) => change.tableName === 'channels')).toBe(true);
    const released = Date.now();
    window.isPlaybackResolving = false;
    expect(await run).toBe(2);
    expect(portal.calls.every((c) => c.at >= released)).toBe(true);
  });

  it('sends nothing within 5 s of a channel start', async () => {
    const channels = [addChannel('1')];
    const portal = shortClient();
    window.lastPlaybackTime = Date.now() - 4_600;
    expect(await syncStalkerShortEpg(SOURCE, channels, portal.client)).toBe(1);
    expect(portal.calls).toHaveLength(1);
    expect(portal.calls[0].at).toBeGreaterThanOrEqual(window.lastPlaybackTime + 5_000);
  });

  it('tries a failing channel 3 times, then takes its stamp back so the next call asks again', async () => {
    const channels = [addChannel('1'), addChannel('2')];
    const portal = shortClient({ failing: ['2'] });
    const progress: [number, number][] = [];
    expect(await syncStalkerShortEpg(SOURCE, channels, portal.client, false, (done, total) => progress.push([done, total]))).toBe(1);
    expect(portal.calls.filter((c) => c.channelId === '2')).toHaveLength(3);
    expect(progress.at(-1)).toEqual([2, 2]);
    expect(Object.keys(storedCache())).toEqual(['p1_1']);
    const again = shortClient();
    expect(await syncStalkerShortEpg(SOURCE, channels, again.client)).toBe(1);
    expect(again.calls.map((c) => c.channelId)).toEqual(['2']);
  });

  it('does not ask a channel again within 3 hours unless forced, nor a channel pinned elsewhere', async () => {
    const channels = [addChannel('1'), addChannel('2'), addChannel('3')];
    pin('p1_3', 'x1');
    raw()
      .prepare("INSERT INTO prefs (key, value) VALUES ('stalker_channel_sync_cache', ?)")
      .run(JSON.stringify({ p1_2: Date.now() - 3 * HOUR - 1000, p1_1: 'not a time' }));
    const first = shortClient();
    await syncStalkerShortEpg(SOURCE, channels, first.client);
    expect(first.calls.map((c) => c.channelId).sort()).toEqual(['1', '2']);
    const second = shortClient();
    const progress: [number, number][] = [];
    expect(await syncStalkerShortEpg(SOURCE, channels, second.client, false, (done, total) => progress.push([done, total]))).toBe(0);
    expect(second.calls).toEqual([]);
    expect(progress).toEqual([[0, 0]]);
    // The stamps outlive the page: a fresh start reads them from the preference.
    forgetLoadedChannelSyncCache();
    expect(await syncStalkerShortEpg(SOURCE, channels, second.client)).toBe(0);
    const forced = shortClient();
    expect(await syncStalkerShortEpg(SOURCE, channels, forced.client, true)).toBe(2);
    expect(forced.calls.map((c) => c.channelId).sort()).toEqual(['1', '2']);
  });

  it('answers 0 with progress (0, 0) when no channel is given, and 0 without a MAC', async () => {
    const portal = shortClient();
    const progress: [number, number][] = [];
    expect(await syncStalkerShortEpg(SOURCE, [], portal.client, false, (done, total) => progress.push([done, total]))).toBe(0);
    expect(await syncStalkerShortEpg({ ...SOURCE, mac: '' }, [addChannel('1')], portal.client)).toBe(0);
    expect(portal.calls).toEqual([]);
  });

  it('takes back every stamp of the call and passes the error on when the guide cannot be stored', async () => {
    const channels = [addChannel('1'), addChannel('2')];
    raw().exec("CREATE TRIGGER refuse BEFORE INSERT ON programs BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    await expect(syncStalkerShortEpg(SOURCE, channels, shortClient().client)).rejects.toThrow(/disk full/);
    expect(storedCache()).toEqual({});
  });
});

describe('clearChannelSyncCache', () => {
  it("drops the source's stamps only and counts them", async () => {
    const now = Date.now();
    raw().prepare("INSERT INTO prefs (key, value) VALUES ('stalker_channel_sync_cache', ?)").run(JSON.stringify({ p1_1: now, p1_2: now, p10_1: now }));
    expect(await clearChannelSyncCache('p1')).toBe(2);
    expect(Object.keys(storedCache())).toEqual(['p10_1']);
    expect(await clearChannelSyncCache('p1')).toBe(0);
  });
});
