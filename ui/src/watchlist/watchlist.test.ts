// The watchlist's rows and its clock on the real schema: the windows in which
// a reminder or an auto-switch happens, the marks that keep them to once, the
// rows of tracked episodes and their one id form, and a show's own rows.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { db } from '../data/database';
import { useTestDatabase } from '../data/testing/testDatabase';
import { runWatchlistPass } from './scheduler';
import {
  addEpisodesToWatchlist,
  addToWatchlist,
  addTvEpisodeToWatchlist,
  clearAutoAddedEpisodesForShow,
  episodeRow,
  getWatchlist,
  getWatchlistCount,
  updateWatchlistOptions,
  type WatchlistEpisode,
  type WatchlistOptions,
} from './watchlistData';

const database = useTestDatabase(() => {
  database.t.connection.raw.exec(
    "INSERT INTO channels (stream_id, source_id, name) VALUES ('s1_news', 's1', 'News One'), ('s2_film', 's2', 'Film Two')",
  );
});
const CHANNEL = { stream_id: 's1_news', name: 'News One', source_id: 's1' };
const START = Date.UTC(2026, 11, 19, 20, 0, 0);
const MIN = 60_000;

let invoke: ReturnType<typeof vi.fn>;
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  invoke = vi.fn(() => Promise.resolve(null));
  window.__SHELL_INTERNALS__ = { invoke, transformCallback: () => 1 } as never;
});
afterEach(() => {
  vi.useRealTimers();
  delete window.__SHELL_INTERNALS__;
});

async function watch(options: Partial<WatchlistOptions>, channel = CHANNEL, id = 'p20') {
  vi.setSystemTime(START - 60 * MIN);
  expect(await addToWatchlist({ id, title: 'Evening News', description: '', start: START, end: START + 30 * MIN }, channel, options)).toBe(true);
}

async function passAt(time: number, enabled: ReadonlySet<string> | null = null, onAutoswitch?: Parameters<typeof runWatchlistPass>[1]) {
  vi.setSystemTime(time);
  return (await runWatchlistPass(enabled, onAutoswitch)).map((n) => n.type);
}

describe('the watchlist clock', () => {
  const REMIND_10 = { reminder_enabled: true, reminder_minutes: 10 };
  const REMIND_0 = { reminder_enabled: true, reminder_minutes: 0 };
  const SWITCH_0 = { reminder_enabled: false, autoswitch_enabled: true, autoswitch_seconds_before: 0 };
  const SWITCH_300 = { reminder_enabled: false, autoswitch_enabled: true, autoswitch_seconds_before: 300 };
  it.each([
    ['reminder 10 min, just before 19:50', REMIND_10, START - 10 * MIN - 1, []],
    ['reminder 10 min, at 19:50', REMIND_10, START - 10 * MIN, ['reminder']],
    ['reminder 10 min, at 20:00:29.999', REMIND_10, START + 29_999, ['reminder']],
    ['reminder 10 min, at 20:00:30', REMIND_10, START + 30_000, []],
    ['reminder 0 min, just before 20:00', REMIND_0, START - 1, []],
    ['reminder 0 min, at 20:00', REMIND_0, START, ['reminder']],
    ['reminder 0 min, at 20:00:29.999', REMIND_0, START + 29_999, ['reminder']],
    ['reminder 0 min, at 20:00:30', REMIND_0, START + 30_000, []],
    ['auto-switch 0 s, just before the start', SWITCH_0, START - 1, []],
    ['auto-switch 0 s, at the start', SWITCH_0, START, ['autoswitch']],
    ['auto-switch 0 s, at +59.999 s', SWITCH_0, START + 59_999, ['autoswitch']],
    ['auto-switch 0 s, at +60 s', SWITCH_0, START + 60_000, []],
    ['auto-switch 300 s, just before 19:55', SWITCH_300, START - 5 * MIN - 1, []],
    ['auto-switch 300 s, at 19:55', SWITCH_300, START - 5 * MIN, ['autoswitch']],
    ['both at 20:00 with reminder 0 and auto-switch 0', { ...REMIND_0, ...SWITCH_0, reminder_enabled: true }, START, ['reminder', 'autoswitch']],
  ])('%s', async (_, options, time, expected) => {
    await watch(options);
    expect(await passAt(time)).toEqual(expected);
  });

  it('reminds and switches once: the marks hold through a later run and through an edit of the options', async () => {
    await watch({ reminder_minutes: 1, autoswitch_enabled: true, autoswitch_seconds_before: 30 });
    const switched: string[] = [];
    const onAutoswitch = vi.fn((channel: { stream_id: string }) => void switched.push(channel.stream_id));
    const [first] = await runAt(START - MIN, onAutoswitch);
    expect(first).toMatchObject({ type: 'reminder', programTitle: 'Evening News', channelName: 'News One', channelId: 's1_news', sourceId: 's1', startTime: START });
    expect(await passAt(START - 30_000, null, onAutoswitch)).toEqual(['autoswitch']);
    expect(switched).toEqual(['s1_news']);
    const [row] = await getWatchlist();
    expect(row).toMatchObject({ reminder_shown: true, autoswitch_triggered: true });
    await updateWatchlistOptions(row.id, { reminder_minutes: 0 });
    expect(await passAt(START + 1000, null, onAutoswitch)).toEqual([]);
    expect(onAutoswitch).toHaveBeenCalledTimes(1);
  });

  it('still shows the card of an auto-switch whose channel is gone, and switches nothing', async () => {
    await watch({ reminder_enabled: false, autoswitch_enabled: true }, { stream_id: 'gone', name: 'Gone', source_id: 's1' });
    const onAutoswitch = vi.fn();
    expect(await passAt(START, null, onAutoswitch)).toEqual(['autoswitch']);
    expect(onAutoswitch).not.toHaveBeenCalled();
  });

  it('neither reminds nor switches a row of a disabled source, and deletes it once it has ended', async () => {
    await watch({ reminder_minutes: 0, autoswitch_enabled: true }, { stream_id: 's2_film', name: 'Film Two', source_id: 's2' });
    const onAutoswitch = vi.fn();
    expect(await passAt(START, new Set(['s1']), onAutoswitch)).toEqual([]);
    expect(onAutoswitch).not.toHaveBeenCalled();
    expect(await getWatchlist()).toHaveLength(1);
    expect(await passAt(START + 31 * MIN, new Set(['s1']))).toEqual([]);
    expect(await getWatchlist()).toEqual([]);
    expect(database.heard.filter((c) => c.tableName === 'watchlist').map((c) => c.type).slice(-1)).toEqual(['delete']);
  });

  async function runAt(time: number, onAutoswitch?: Parameters<typeof runWatchlistPass>[1]) {
    vi.setSystemTime(time);
    return runWatchlistPass(null, onAutoswitch);
  }
});

const EPISODE: WatchlistEpisode = {
  tvmaze_id: 12,
  episode_id: 501,
  show_name: 'Harbour Lights',
  episode_name: 'The Storm',
  season: 2,
  episode: 4,
  airdate: '2026-12-20',
  airtime: '21:00',
  airstamp: '2026-12-20T21:00:00+00:00',
  runtime: 45,
  channel_id: 's1_news',
  reminder_enabled: true,
  reminder_minutes: 5,
  autoswitch_enabled: false,
  autoswitch_seconds: 30,
};

describe('tracked episodes as rows', () => {
  const NOW = Date.UTC(2026, 11, 19, 12, 0, 0);
  it.each([
    ['airstamp and runtime', {}, { program_id: 'tvmaze_12_501_2026-12-20', start_time: Date.UTC(2026, 11, 20, 21), end_time: Date.UTC(2026, 11, 20, 21, 45), program_title: '*NEW* Harbour Lights - The Storm', description: 'S2E4' }],
    ['airdate only, no runtime', { airstamp: null, runtime: 0 }, { start_time: Date.UTC(2026, 11, 20), end_time: Date.UTC(2026, 11, 20, 1) }],
    ['neither airstamp nor airdate', { airstamp: null, airdate: null, runtime: null }, { program_id: 'tvmaze_12_501_unknown', start_time: NOW, end_time: NOW + 60 * MIN }],
    ['no name, season 0', { episode_name: '', season: 0 }, { program_title: '*NEW* Harbour Lights - Episode 4', description: '' }],
    ['no name and no number', { episode_name: null, episode: null }, { program_title: '*NEW* Harbour Lights - Episode', description: '' }],
  ])('%s', (_, change, expected) => {
    expect(episodeRow({ ...EPISODE, ...change }, CHANNEL, null, NOW)).toMatchObject(expected);
  });

  it('takes the show\'s reminder values unless the caller gives options', () => {
    expect(episodeRow(EPISODE, CHANNEL, null, NOW)).toMatchObject({ reminder_enabled: true, reminder_minutes: 5, autoswitch_enabled: false, autoswitch_seconds_before: 30 });
    expect(episodeRow(EPISODE, CHANNEL, { reminder_minutes: 15, autoswitch_enabled: null as never }, NOW)).toMatchObject({ reminder_minutes: 15, autoswitch_enabled: false });
  });

  it('lists an episode once, whichever path or id form added it first', async () => {
    expect(await addTvEpisodeToWatchlist(EPISODE, CHANNEL)).toBe(true);
    expect(await addTvEpisodeToWatchlist(EPISODE, CHANNEL)).toBe(false);
    const other = { ...EPISODE, episode_id: 502 };
    database.t.connection.raw.exec(
      `INSERT INTO watchlist (program_id, channel_id, channel_name, program_title, start_time, end_time, source_id, added_at)
       VALUES ('myshows_Harbour Lights_502_2026-12-20', 's1_news', 'News One', 'x', 1, 2, 's1', 0)`,
    );
    expect(await addTvEpisodeToWatchlist(other, CHANNEL)).toBe(false);
    expect((await getWatchlist()).map((r) => r.program_id).sort()).toEqual(['myshows_Harbour Lights_502_2026-12-20', 'tvmaze_12_501_2026-12-20']);
  });

  it('adds a guide programme once', async () => {
    const program = { id: 'prog-1', title: 'Late Film', start: '2026-12-19T22:00:00Z', end: '2026-12-19T23:30:00Z' };
    expect(await addToWatchlist(program, CHANNEL)).toBe(true);
    expect(await addToWatchlist(program, CHANNEL)).toBe(false);
    const rows = await getWatchlist();
    expect(rows).toHaveLength(1);
    expect(rows[0]).toMatchObject({ reminder_enabled: true, reminder_minutes: 0, autoswitch_enabled: false, autoswitch_seconds_before: 0, start_time: Date.UTC(2026, 11, 19, 22) });
  });

  it('clears show 12\'s own rows, keeps show 123\'s, and forgets the tracking even when that call fails', async () => {
    await addTvEpisodeToWatchlist(EPISODE, CHANNEL);
    await addTvEpisodeToWatchlist({ ...EPISODE, episode_id: 502, airdate: '2026-12-27' }, CHANNEL);
    await addTvEpisodeToWatchlist({ ...EPISODE, tvmaze_id: 123 }, CHANNEL);
    invoke.mockImplementation(() => Promise.reject('offline'));
    expect(await clearAutoAddedEpisodesForShow(12)).toBe(2);
    expect((await getWatchlist()).map((r) => r.program_id)).toEqual(['tvmaze_123_501_2026-12-20']);
    expect(invoke).toHaveBeenCalledWith('clear_show_watchlist_tracking', { tvmazeId: 12 });
  });

  it('replaces a show\'s rows with its upcoming episodes on channels that exist', async () => {
    await addTvEpisodeToWatchlist({ ...EPISODE, episode_id: 400, airdate: '2026-12-13' }, CHANNEL);
    await addTvEpisodeToWatchlist({ ...EPISODE, tvmaze_id: 123 }, CHANNEL);
    const fresh = [EPISODE, { ...EPISODE, episode_id: 502, channel_id: 'no_such_channel' }, { ...EPISODE, episode_id: 503, channel_id: null }];
    expect(await addEpisodesToWatchlist(12, fresh, { reminder_minutes: 10 })).toBe(1);
    const rows = await getWatchlist();
    expect(rows.map((r) => [r.program_id, r.channel_name, r.reminder_minutes]).sort()).toEqual([
      ['tvmaze_123_501_2026-12-20', 'News One', 5],
      ['tvmaze_12_501_2026-12-20', 'News One', 10],
    ]);
  });

  it('counts the rows of the given sources, none for an empty list', async () => {
    await addTvEpisodeToWatchlist(EPISODE, CHANNEL);
    await addTvEpisodeToWatchlist({ ...EPISODE, episode_id: 9 }, { stream_id: 's2_film', name: 'Film Two', source_id: 's2' });
    expect([await getWatchlistCount(), await getWatchlistCount(['s2']), await getWatchlistCount([])]).toEqual([2, 1, 0]);
  });
});

// The table API keeps the flags as booleans; a raw row would hold 0/1.
it('reads the flags back as booleans', async () => {
  await addTvEpisodeToWatchlist(EPISODE, CHANNEL);
  const [row] = await db.watchlist.toArray();
  expect(row).toMatchObject({ reminder_enabled: true, autoswitch_enabled: false, reminder_shown: false });
});
