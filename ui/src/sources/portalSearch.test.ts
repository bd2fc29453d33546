// A search step on a portal, on the real schema: its hits become library
// rows through a desktop whose keyed upsert writes the way the desktop's
// does, with a scripted portal client in place of the network.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { db } from '../data/database';
import { useTestDatabase } from '../data/testing/testDatabase';
import { installFakeDesktop, removeFakeDesktop } from '../epg/testing/fakeDesktop';
import { listPortalSources, portalSearchClient, searchPortal, setPortalClientFactory, type PortalSearchClient } from './portalSearch';
import type { StalkerSearchResult } from './stalkerClient';

const handle = useTestDatabase();
const MAC = '00:1A:79:00:00:42';

function upsertOnSchema(table: 'vodMovies' | 'vodSeries', key: string, rows: Record<string, unknown>[]) {
  const raw = handle.t.connection.raw;
  const known = new Set((raw.prepare(`PRAGMA table_info(${table})`).all() as { name: string }[]).map((c) => c.name));
  for (const row of rows) {
    const columns = Object.keys(row).filter((c) => known.has(c));
    raw
      .prepare(
        `INSERT INTO ${table} (${columns.map((c) => `"${c}"`).join(', ')}) VALUES (${columns.map(() => '?').join(', ')})
         ON CONFLICT("${key}") DO UPDATE SET ${columns.map((c) => `"${c}" = excluded."${c}"`).join(', ')}`,
      )
      .run(...columns.map((c) => (typeof row[c] === 'object' && row[c] !== null ? JSON.stringify(row[c]) : (row[c] as string | null))));
  }
  return JSON.stringify({ inserted: rows.length, updated: 0, deleted: 0, duration_ms: 0 });
}

function hits(names: string[]): StalkerSearchResult {
  return {
    items: names.map((name, i) => ({ id: String(i + 1), name, cmd: `/media/${i + 1}.mpg` })),
    total: names.length,
    nextPage: null,
    hasMore: false,
    unsupported: false,
    phrase: true,
    matchKind: 'phrase',
    endpoint: 'vod.get_ordered_list',
  };
}

function scriptedClient(answer: () => Promise<StalkerSearchResult>): PortalSearchClient {
  return { searchVod: vi.fn(answer), searchSeries: vi.fn(answer) };
}

const stored = [
  { id: 'p1', name: 'Portal One', type: 'stalker', url: 'http://127.0.0.1:9/c/', mac: MAC, user_agent: 'Box/1', enabled: true },
  { id: 'p2', type: 'stalker', url: 'http://127.0.0.1:9/other/', mac: MAC },
  { id: 'off', type: 'stalker', url: 'http://127.0.0.1:9/off/', mac: MAC, enabled: false },
  { id: 'nourl', type: 'stalker', url: ' ', mac: MAC },
  { id: 'x', type: 'xtream', url: 'http://127.0.0.1:9/', username: 'u', password: 'p' },
];

beforeEach(() => {
  installFakeDesktop((cmd, args) => {
    if (cmd === 'bulk_upsert_movies') return upsertOnSchema('vodMovies', 'stream_id', args.movies as Record<string, unknown>[]);
    if (cmd === 'bulk_upsert_series') return upsertOnSchema('vodSeries', 'series_id', args.series as Record<string, unknown>[]);
    return null;
  });
  window.storage = { getSources: async () => ({ success: true, data: stored }) } as unknown as typeof window.storage;
});
afterEach(() => {
  removeFakeDesktop();
  delete window.storage;
  setPortalClientFactory(null);
});

describe('portal search', () => {
  it('lists the enabled portals with an address, named by their URL when unnamed; none without the bridge', async () => {
    expect(await listPortalSources()).toEqual([
      { id: 'p1', name: 'Portal One', url: 'http://127.0.0.1:9/c/', mac: MAC, userAgent: 'Box/1' },
      { id: 'p2', name: 'http://127.0.0.1:9/other/', url: 'http://127.0.0.1:9/other/', mac: MAC, userAgent: undefined },
    ]);
    window.storage = { getSources: async () => Promise.reject(new Error('no bridge')) } as unknown as typeof window.storage;
    expect(await listPortalSources()).toEqual([]);
  });

  it("keeps one client per portal, address, MAC and user agent, taking a missing MAC from the stored source", async () => {
    const made: unknown[] = [];
    setPortalClientFactory((source) => {
      made.push(source);
      return scriptedClient(async () => hits([]));
    });
    const bare = { id: 'p1', name: 'Portal One', url: 'http://127.0.0.1:9/c/' };
    const first = await portalSearchClient(bare);
    expect(await portalSearchClient(bare)).toBe(first);
    expect(await portalSearchClient({ ...bare, mac: MAC, userAgent: 'Box/1' })).toBe(first);
    expect(made).toEqual([{ id: 'p1', url: 'http://127.0.0.1:9/c/', mac: MAC, userAgent: 'Box/1' }]);
    // Another MAC or user agent is another session with the portal.
    expect(await portalSearchClient({ ...bare, mac: '00:1A:79:00:00:43' })).not.toBe(first);
    expect(await portalSearchClient({ ...bare, userAgent: 'Other/2' })).not.toBe(first);
    expect(made).toHaveLength(3);
  });

  it('stores the hits as library rows under the category, and a repeated search adds no row', async () => {
    setPortalClientFactory(() => scriptedClient(async () => hits(['The Matrix', 'Matrix Revisited'])));
    const portal = (await listPortalSources())[0];
    const step = { query: 'matrix', categoryId: 'p1_3', fromPage: 0, maxPages: 4 };
    const first = await searchPortal(portal, 'movies', step);
    expect(first.rows.map((r) => [r.stream_id, r.name, r.category_ids])).toEqual([
      ['p1_1', 'The Matrix', ['p1_3']],
      ['p1_2', 'Matrix Revisited', ['p1_3']],
    ]);
    expect(first).toMatchObject({ total: 2, shown: 2, matchKind: 'verbatim', unsupported: false });
    const again = await searchPortal(portal, 'movies', step);
    expect(again.rows.map((r) => r.stream_id)).toEqual(['p1_1', 'p1_2']);
    expect(await db.vodMovies.count()).toBe(2);
  });

  it.each([
    ['movies', 'vodMovies', 'stream_id', 'p1_7', ['p1_3', 'p1_5', 'p1_7']],
    ['movies', 'vodMovies', 'stream_id', '*', ['p1_3', 'p1_5', 'p1_9']],
    ['series', 'vodSeries', 'series_id', 'p1_series_7', ['p1_3', 'p1_5', 'p1_series_7']],
  ] as const)('adds the category a %s search saw to those the title is stored under (%s, %s, in %s)', async (kind, table, key, categoryId, expected) => {
    handle.t.connection.raw
      .prepare(`INSERT INTO ${table} (${key}, source_id, name, category_ids) VALUES ('p1_1', 'p1', 'The Matrix', '["p1_3","p1_5"]')`)
      .run();
    const found = hits(['The Matrix', 'Matrix Revisited']);
    found.items = found.items.map((item) => ({ ...item, category_id: '9' }));
    setPortalClientFactory(() => scriptedClient(async () => found));
    const portal = (await listPortalSources())[0];
    const result = await searchPortal(portal, kind, { query: 'matrix', categoryId });
    const lists = new Map(result.rows.map((r) => [r[key], r.category_ids]));
    expect(lists.get('p1_1')).toEqual(expected);
    // A title seen for the first time has the one category the search saw.
    expect(lists.get('p1_2')).toEqual([expected[2]]);
    // The same search again changes nothing.
    const again = await searchPortal(portal, kind, { query: 'matrix', categoryId });
    expect(again.rows.find((r) => r[key] === 'p1_1')?.category_ids).toEqual(expected);
  });

  it('asks the portal for its own category id and shows its failures without the MAC address', async () => {
    const client = scriptedClient(async () => {
      throw new Error(`The portal refused ${MAC} at http://127.0.0.1:9/c/?mac=${encodeURIComponent(MAC)}&token=abc`);
    });
    setPortalClientFactory(() => client);
    const portal = (await listPortalSources())[0];
    const failure = await searchPortal(portal, 'series', { query: 'matrix', categoryId: 'p1_series_7' }).catch((e: Error) => e.message);
    expect(client.searchSeries).toHaveBeenCalledWith('matrix', expect.objectContaining({ categoryId: '7', fromPage: 0, maxPages: 4 }));
    expect(failure).not.toContain('00:1A:79');
    expect(failure).not.toContain('abc');
    expect(failure).toContain('The portal refused');
  });
});
