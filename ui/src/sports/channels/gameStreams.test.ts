import { afterEach, describe, expect, it, vi } from 'vitest';
import { db } from '../../data/database';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { useSyncUI } from '../../sources';
import { buildGameSearchTerms, primaryGameSearchTerm } from './gameSearchTerms';
import { createGameStreamQueue, GAP_MS, SYNC_POLL_MS } from './gameStreamQueue';
import { gameStreamCacheSize, searchGameStreams } from './gameStreamSearch';
import { useSportsSearchConfigStore } from './searchConfigStore';

const NOW = new Date('2026-12-20T20:00:00.000Z');
const at = (minutes: number) => new Date(NOW.getTime() + minutes * 60_000).toISOString();

useTestDatabase(async () => {
  window.storage = {
    getSources: async () => ({ success: true, data: [{ id: 's1' }, { id: 'off', enabled: false }] }),
  } as unknown as typeof window.storage;
  useSportsSearchConfigStore.setState({ ...useSportsSearchConfigStore.getInitialState() });
  useSyncUI.setState({ channelSyncing: true });
  useSyncUI.setState({ channelSyncing: false });
  await db.categories.bulkAdd([
    { category_id: 'sports', source_id: 's1', category_name: 'Sports' },
    { category_id: 'news', source_id: 's1', category_name: 'News', enabled: 0 },
    { category_id: 'offcat', source_id: 'off', category_name: 'Off' },
  ]);
});

afterEach(() => vi.useRealTimers());

let next = 0;
async function channels(rows: [string, Record<string, unknown>?][]) {
  const added = rows.map(([name, extra]) => ({ stream_id: `c${++next}`, name, source_id: 's1', category_ids: '["sports"]', ...extra }));
  await db.channels.bulkAdd(added);
  return added;
}
async function programme(streamId: string, title: string, start: number, end: number) {
  await db.programs.bulkAdd([{ id: `p${++next}`, stream_id: streamId, title, start: at(start), end: at(end), source_id: 's1' }]);
}
const names = (rows: { name?: unknown }[]) => rows.map((r) => r.name);

describe('game search phrases', () => {
  it('a team game gives cities, nicknames and core words in both orders', () => {
    expect(buildGameSearchTerms('Los Angeles Lakers', 'Boston Celtics', 'nba', 'Lakers vs Celtics')).toEqual([
      'Los Angeles Boston', 'Boston Los Angeles', 'Lakers Celtics', 'Celtics Lakers', 'Los Angeles Celtics', 'Boston Lakers',
      'los angeles lakers boston celtics',
    ]);
    expect(primaryGameSearchTerm('Los Angeles Lakers', 'Boston Celtics', 'nba')).toBe('Los Angeles Boston');
  });

  it.each([
    ['a fight card by its title alone', 'Jon Jones', 'Stipe Miocic', 'ufc', ' UFC 309: Jones vs. Miocic ', ['UFC 309: Jones vs. Miocic']],
    ['a college game by its schools', 'Ohio State Buckeyes', 'Michigan Wolverines', 'college-football', '',
      ['Ohio State Michigan', 'Michigan Ohio State', 'Ohio State Buckeyes Michigan Wolverines']],
    // Joined by "_" and "-", the names hold no city; cleaned, the core-word phrase repeats the first and is dropped.
    ['names joined by "_" and "-"', 'Springfield_Isotopes', 'Shelbyville-Sharks', 'mlb', '',
      ['Springfield Isotopes Shelbyville Sharks', 'Shelbyville Sharks Springfield Isotopes']],
  ])('%s', (_what, home, away, league, title, phrases) => {
    expect(buildGameSearchTerms(home, away, league, title)).toEqual(phrases);
  });
});

describe('searchGameStreams', () => {
  it('finds channels by name, then by a programme not yet over, within the enabled scope', async () => {
    const [, , byTitle, ended, , ] = await channels([
      ['NBA: Lakers Celtics HD'],
      ['Boston Lakers Feed', { enabled: 0 }],
      ['Spectrum Sports 7'],
      ['Old Sports 3'],
      ['Lakers Celtics News', { category_ids: '["news"]' }],
      ['Lakers Celtics Off', { source_id: 'off', category_ids: '["offcat"]' }],
      ['Бостон Лакерс HD'],
    ]);
    await programme(byTitle.stream_id, 'NBA Basketball: Lakers at Celtics', -30, 90);
    await programme(ended.stream_id, 'Lakers at Celtics (earlier)', -180, -60);
    const phrases = buildGameSearchTerms('Los Angeles Lakers', 'Boston Celtics', 'nba');
    expect(names(await searchGameStreams(phrases, 'nba', 20, NOW))).toEqual(['NBA: Lakers Celtics HD', 'Бостон Лакерс HD', 'Spectrum Sports 7']);
  });

  it('finds a UFC event by its title in a programme', async () => {
    const [fight] = await channels([['PPV 1'], ['UFC 309 Replay']]);
    await programme(fight.stream_id, 'UFC 309: Jones vs. Miocic', 0, 180);
    const phrases = buildGameSearchTerms('Jon Jones', 'Stipe Miocic', 'ufc', 'UFC 309');
    expect(names(await searchGameStreams(phrases, 'ufc', 20, NOW))).toEqual(['UFC 309 Replay', 'PPV 1']);
  });

  it('orders a Brazilian league by broadcaster, then by the provider order', async () => {
    await channels([
      ['Canal Flamengo Palmeiras', { provider_order: 1 }],
      ['SporTV 3 Flamengo Palmeiras', { provider_order: 2 }],
      ['Premiere Clubes 2 Flamengo Palmeiras', { provider_order: 5 }],
      ['Premiere 4 Flamengo Palmeiras', { provider_order: 3 }],
    ]);
    expect(names(await searchGameStreams(['Flamengo Palmeiras'], 'soccer-bra.1', 20, NOW))).toEqual([
      'Premiere 4 Flamengo Palmeiras', 'Premiere Clubes 2 Flamengo Palmeiras', 'SporTV 3 Flamengo Palmeiras', 'Canal Flamengo Palmeiras',
    ]);
  });

  it('takes "%" and "_" in a phrase literally', async () => {
    await channels([['Promo 100% Live'], ['Promo 1000 Live'], ['Promo 100 Live']]);
    expect(names(await searchGameStreams(['100% Live'], null, 20, NOW))).toEqual(['Promo 100% Live']);
  });

  it('narrows to the league scope, and an emptied scope searches everything again', async () => {
    await db.categories.bulkAdd([{ category_id: 'extra', source_id: 's1', category_name: 'Extra' }]);
    await channels([['Lakers Celtics A'], ['Lakers Celtics B', { category_ids: '["extra"]' }]]);
    const store = useSportsSearchConfigStore.getState();
    await store.ensureLoaded();
    store.setConfig('nba', { categoryIds: ['extra'] });
    expect(names(await searchGameStreams(['Lakers Celtics'], 'nba', 20, NOW))).toEqual(['Lakers Celtics B']);
    store.setConfig('nba', { categoryIds: [] });
    expect(useSportsSearchConfigStore.getState().hasCustomConfig('nba')).toBe(false);
    expect(names(await searchGameStreams(['Lakers Celtics'], 'nba', 10, NOW))).toEqual(['Lakers Celtics A', 'Lakers Celtics B']);
  });
});

describe('the page-wide queue', () => {
  it('runs one search at a time, waits while a channel sync runs, and the cache empties when it ends', async () => {
    await channels([['Lakers Celtics HD']]);
    vi.useFakeTimers({ toFake: ['setTimeout'] });
    let running = 0;
    let most = 0;
    const started: string[] = [];
    const queue = createGameStreamQueue(async (query, league, limit) => {
      started.push(String(query));
      running += 1;
      most = Math.max(most, running);
      try {
        return await searchGameStreams(query, league, limit, NOW);
      } finally {
        running -= 1;
      }
    });
    useSyncUI.setState({ channelSyncing: true });
    const first = queue.getGameStreams('e1', ['Lakers Celtics'], 'nba');
    const second = queue.getGameStreams('e2', ['Celtics Lakers'], 'nba');
    const urgent = queue.getGameStreams('e3', ['Lakers'], 'nba', { priority: true, limit: 1 });
    const shared = queue.getGameStreams('e1', ['Lakers Celtics'], 'nba');
    await vi.advanceTimersByTimeAsync(SYNC_POLL_MS * 2);
    expect(started).toEqual([]);
    useSyncUI.setState({ channelSyncing: false });
    await vi.advanceTimersByTimeAsync(SYNC_POLL_MS + GAP_MS * 4);
    expect(names(await first)).toEqual(['Lakers Celtics HD']);
    expect(await shared).toBe(await first);
    expect(names(await second)).toEqual(['Lakers Celtics HD']);
    expect(names(await urgent)).toEqual(['Lakers Celtics HD']);
    expect(started).toEqual(['Lakers', 'Lakers Celtics', 'Celtics Lakers']);
    expect(most).toBe(1);
    expect(gameStreamCacheSize()).toBeGreaterThan(0);

    useSyncUI.setState({ channelSyncing: true });
    useSyncUI.setState({ channelSyncing: false });
    expect(gameStreamCacheSize()).toBe(0);
    const again = queue.getGameStreams('e1', ['Lakers Celtics'], 'nba');
    await vi.advanceTimersByTimeAsync(GAP_MS);
    expect(names(await again)).toEqual(['Lakers Celtics HD']);
    expect(started).toHaveLength(4);
  });
});
