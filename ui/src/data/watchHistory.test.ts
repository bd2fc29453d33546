// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { useTestDatabase } from './testing/testDatabase';
import {
  getEpisodeRow,
  getRecentlyWatchedByType,
  getVodWatchProgress,
  isEpisodeComplete,
  recordEpisodeWatch,
  recordVodWatch,
  removeFromRecentlyWatched,
  setVodEpisodeWatchedState,
  updateVodWatchProgress,
  type VodHistoryRow,
} from './watchHistory';

const h = useTestDatabase();
const all = <T>(sql: string) => h.t.connection.raw.prepare(sql).all() as T[];
const seriesRow = (id = 'S1') =>
  all<VodHistoryRow>(`SELECT * FROM vod_history WHERE media_id = '${id}' AND media_type = 'series'`)[0];

function addEpisodes(seriesId: string, list: [string, number, number, string | null][]) {
  const insert = h.t.connection.raw.prepare(
    'INSERT INTO vodEpisodes (id, series_id, season_num, episode_num, title) VALUES (?, ?, ?, ?, ?)',
  );
  for (const [id, season, episode, title] of list) insert.run(id, seriesId, season, episode, title);
}

describe('episode completion rule', () => {
  it.each([
    [25, 30, true], // within the last 5 s though below 90 %
    [24, 30, false],
    [91, 100, true],
    [89, 100, false],
    [1, 1, true], // marked watched
    [0, 0, false],
    [100, 0, false],
  ])('position %i of %i -> %s', (position, duration, complete) => {
    expect(isEpisodeComplete(position, duration)).toBe(complete);
  });
});

describe('title history', () => {
  it('keeps the stored poster and episode when a later open gives none', async () => {
    await recordVodWatch('S1', 'series', 'src', 'Show', 'http://p/1.jpg', 2, 3, 'Third');
    await recordVodWatch('S1', 'series', 'src', 'Show renamed');
    const row = seriesRow();
    expect(row).toMatchObject({ title: 'Show renamed', poster_url: 'http://p/1.jpg', season_num: 2, episode_num: 3, episode_title: 'Third' });
    expect(all('SELECT id FROM vod_history')).toHaveLength(1);
    expect(h.heard.map((c) => [c.tableName, c.type])).toContainEqual(['vod_history', 'add']);
  });

  it('writes nothing for a trailer', async () => {
    await recordVodWatch('m1', 'movie', 'trailer', 'Trailer');
    expect(all('SELECT id FROM vod_history')).toEqual([]);
  });

  it('keeps the stored duration when a progress write has none, and fills defaults for a new row', async () => {
    await updateVodWatchProgress('m1', 'movie', 50, 0);
    expect(all('SELECT source_id, title, total_duration FROM vod_history')).toEqual([
      { source_id: 'unknown', title: 'Unknown', total_duration: null },
    ]);
    await updateVodWatchProgress('m1', 'movie', 60, 3600, 'src', 'Film');
    await updateVodWatchProgress('m1', 'movie', 70, 0, 'src', 'Film');
    expect(await getVodWatchProgress('m1', 'movie')).toEqual({ progress_seconds: 70, total_duration: 3600 });
  });

  it('lists the newest first by type and leaves trailers out', async () => {
    h.t.connection.raw.exec(`INSERT INTO vod_history (media_id, media_type, source_id, title, watched_at) VALUES
      ('a', 'movie', 's', 'A', 100), ('b', 'movie', 's', 'B', 300), ('t', 'movie', 'trailer', 'T', 400), ('c', 'series', 's', 'C', 500)`);
    expect((await getRecentlyWatchedByType('movie')).map((r) => r.media_id)).toEqual(['b', 'a']);
  });
});

describe('episode history', () => {
  it('moves the series on to the next episode at 91 % and carries that episode\'s own position', async () => {
    addEpisodes('S1', [['e1', 1, 1, 'Pilot'], ['e2', 1, 2, null]]);
    await recordEpisodeWatch('e2', 'S1', 'src', 1, 2, '', 300, 1200);
    await recordVodWatch('S1', 'series', 'src', 'Show', 'http://p.jpg', 1, 1, 'Pilot');
    await recordEpisodeWatch('e1', 'S1', 'src', 1, 1, 'Pilot', 910, 1000);
    expect((await getEpisodeRow('e1'))?.completed).toBe(1);
    expect(seriesRow()).toMatchObject({
      season_num: 1,
      episode_num: 2,
      episode_title: 'Episode 2',
      progress_seconds: 300,
      total_duration: 1200,
      poster_url: 'http://p.jpg',
    });
  });

  it('keeps the stored duration on a write without one and judges completion by it', async () => {
    await recordEpisodeWatch('e1', 'S1', 'src', 1, 1, 'Pilot', 100, 1000);
    await recordEpisodeWatch('e1', 'S1', 'src', 1, 1, 'Pilot', 950, 0);
    expect(await getEpisodeRow('e1')).toMatchObject({ progress_seconds: 950, total_duration: 1000, completed: 1 });
  });

  it('marking the last episode watched leaves the series on it at 1 of 1', async () => {
    addEpisodes('S1', [['e1', 1, 1, 'Pilot'], ['e2', 1, 2, 'Last']]);
    await setVodEpisodeWatchedState('S1', 'e2', 'src', 1, 2, 'Last', 'Show', null, true);
    expect(seriesRow()).toMatchObject({ season_num: 1, episode_num: 2, progress_seconds: 1, total_duration: 1 });
    expect((await getEpisodeRow('e2'))?.completed).toBe(1);
  });

  it('marking an episode watched points the series at the next one', async () => {
    addEpisodes('S1', [['e1', 1, 1, 'Pilot'], ['e2', 2, 1, 'Opener']]);
    await setVodEpisodeWatchedState('S1', 'e1', 'src', 1, 1, 'Pilot', 'Show', null, true);
    expect(seriesRow()).toMatchObject({ season_num: 2, episode_num: 1, episode_title: 'Opener', progress_seconds: 0 });
    // A series never opened before takes the episode's source and its own title, so the lists show it.
    expect(seriesRow()).toMatchObject({ source_id: 'src', title: 'Show' });
  });

  it('unmarking falls back to the newest remaining episode, and unmarking the only one removes the series', async () => {
    addEpisodes('S1', [['e1', 1, 1, 'Pilot'], ['e2', 1, 2, 'Two'], ['e3', 1, 3, 'Three']]);
    await recordEpisodeWatch('e1', 'S1', 'src', 1, 1, 'Pilot', 100, 1000);
    await setVodEpisodeWatchedState('S1', 'e3', 'src', 1, 3, 'Three', 'Show', null, true);
    h.t.connection.raw.exec("UPDATE episode_history SET watched_at = 5 WHERE episode_id = 'e3'");
    await setVodEpisodeWatchedState('S1', 'e1', 'src', 1, 1, 'Pilot', 'Show', null, false);
    expect(seriesRow()).toMatchObject({ season_num: 1, episode_num: 3, progress_seconds: 1, total_duration: 1 });
    await setVodEpisodeWatchedState('S1', 'e3', 'src', 1, 3, 'Three', 'Show', null, false);
    expect(seriesRow()).toBeUndefined();
  });

  it('removing a series from Recent removes its episode rows', async () => {
    await recordVodWatch('S1', 'series', 'src', 'Show');
    await recordEpisodeWatch('e1', 'S1', 'src', 1, 1, 'Pilot', 100, 1000);
    await recordEpisodeWatch('x1', 'S2', 'src', 1, 1, 'Other', 100, 1000);
    await removeFromRecentlyWatched('S1', 'series');
    expect(all('SELECT media_id FROM vod_history')).toEqual([]);
    expect(all('SELECT episode_id FROM episode_history')).toEqual([{ episode_id: 'x1' }]);
  });
});
