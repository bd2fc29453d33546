// A global EPG link as the EPG Sources sub-tab runs and deletes it, over a
// real library file: one feed for every linked source, a failure handed to
// the screen, and the release of the link's pins.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { db } from '../../data/database';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { installFakeStorage, type FakeStorage } from '../../settings/panel/__fixtures__/fakeStorage';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import type { Source } from '../../common/settings/source';
import type { GlobalEpgLink } from './globalEpgLinks';
import { releaseLinkPins, syncGlobalEpgLink } from './globalEpgLinkSync';

const bridge = vi.hoisted(() => ({
  invoke: vi.fn(),
  listen: vi.fn(async () => () => undefined),
}));
vi.mock('../../bridge', async (original) => ({ ...(await original<typeof import('../../bridge')>()), ...bridge }));

const library = useTestDatabase();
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

describe('a link run from the EPG Sources sub-tab', () => {
  it('sends one feed for all linked sources and answers what it stored', async () => {
    await channel('s1_a', 's1', { epg: 'a' });
    await channel('s2_b', 's2', { epg: 'b' });
    bridge.invoke.mockImplementation(async (command: string, args: { sources: { sourceId: string }[] }) => {
      expect(command).toBe('stream_parse_epg_multi');
      for (const { sourceId } of args.sources) await programme(`${sourceId}_${sourceId === 's1' ? 'a' : 'b'}`, sourceId, hoursFromNow(5));
      return args.sources.map(({ sourceId }) => ({ source_id: sourceId, inserted_programs: sourceId === 's1' ? 7 : 3, matched_channels: 1 }));
    });
    expect(await syncGlobalEpgLink(link())).toBe(10);
    expect(bridge.invoke).toHaveBeenCalledTimes(1);
    const [stored] = useSettingsStore.getState().globalEpgLinks as unknown as GlobalEpgLink[];
    expect(stored.lastSyncResult).toMatchObject({ totalInserted: 10, perSource: { s1: 7, s2: 3 }, matchedStreamIds: ['s1_a', 's2_b'] });
  });

  it('rejects with the desktop’s failure so the screen can tell the user, and records nothing', async () => {
    bridge.invoke.mockRejectedValue('Stream parse EPG multi failed: HTTP 404');
    await expect(syncGlobalEpgLink(link())).rejects.toThrow('Stream parse EPG multi failed: HTTP 404');
    const [stored] = useSettingsStore.getState().globalEpgLinks as unknown as GlobalEpgLink[];
    expect(stored.lastSyncResult).toBeUndefined();
  });
});

describe('the release of a link', () => {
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
