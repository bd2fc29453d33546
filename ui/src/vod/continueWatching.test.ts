import { renderHook, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { useTestDatabase } from '../data/testing/testDatabase';
import {
  loadContinueWatchingMovies,
  loadContinueWatchingSeries,
  pickContinueEpisode,
  resumePositionOf,
  startContinueWatching,
} from './continueWatching';
import { useSeriesEpisodeProgress } from './useVodHistory';
import { recordEpisodeWatch, type EpisodeHistoryRow, type EpisodeRow, type VodHistoryRow } from '../data/watchHistory';

const h = useTestDatabase();
const exec = (sql: string) => h.t.connection.raw.exec(sql);

beforeEach(() => {
  window.storage = {
    getSources: async () => ({ success: true, data: [{ id: 'on' }, { id: 'off', enabled: false }] }),
  } as unknown as Window['storage'];
});

const ep = (id: string, season: number | null, episode: number | null, duration?: number): EpisodeRow => ({
  id,
  series_id: 'S',
  season_num: season,
  episode_num: episode,
  title: null,
  duration,
});
const row = (episode_id: string, progress: number, total: number | null, completed = 0): EpisodeHistoryRow =>
  ({ episode_id, progress_seconds: progress, total_duration: total, completed }) as EpisodeHistoryRow;

describe('the episode a series continues with', () => {
  const episodes = [ep('a', 1, 1, 100), ep('b', 1, 2, 100), ep('c', 2, 1, 100)];

  it.each([
    ['the episode the history names', { season_num: 1, episode_num: 2 }, [row('a', 95, 100)], 'b', 0, 100],
    ['season 0 falls to the first unfinished', { season_num: 0, episode_num: 2 }, [row('a', 95, 100)], 'b', 0, 100],
    ['episode 0 likewise', { season_num: 1, episode_num: 0 }, [], 'a', 0, 100],
    ['a named episode not in the list', { season_num: 9, episode_num: 9 }, [row('a', 40, 100)], 'a', 40, 100],
    ['finished by the episode duration when the row has none', { season_num: null, episode_num: null }, [row('a', 91, null)], 'b', 0, 100],
    ['all finished shows the last as done', { season_num: null, episode_num: null }, [row('a', 0, 0, 1), row('b', 99, 100), row('c', 0, null, 1)], 'c', 1, 100],
  ])('%s', (_name, history, rows, id, position, duration) => {
    const picked = pickContinueEpisode(history, episodes, new Map(rows.map((r) => [r.episode_id, r])));
    expect(picked).toMatchObject({ episode: { id }, position, duration });
  });

  it('titles an untitled episode by its number and caps the percent at 100', () => {
    const picked = pickContinueEpisode({ season_num: 1, episode_num: 1 }, [ep('a', 1, 1)], new Map([['a', row('a', 130, 120)]]));
    expect(picked).toMatchObject({ title: 'Episode 1', percent: 100 });
  });

  it.each([
    [undefined, 0],
    [row('a', 10, 100), 0],
    [row('a', 11, 100), 11],
    [row('a', 95, 100), 0],
    [row('a', 50, 100, 1), 0],
    [row('a', 50, null), 50],
  ])('resumes %j at %i', (r, position) => {
    expect(resumePositionOf(r)).toBe(position);
  });
});

describe('continue-watching lists', () => {
  it('keep history order and hide titles of switched-off sources or gone from the library, without deleting them', async () => {
    exec(`INSERT INTO vodMovies (stream_id, source_id, name) VALUES ('m1', 'on', 'One'), ('m2', 'off', 'Two'), ('m3', 'on', 'Three');
      INSERT INTO vod_history (media_id, media_type, source_id, title, watched_at, progress_seconds, total_duration) VALUES
        ('m1', 'movie', 'on', 'One', 100, 30, 120), ('m2', 'movie', 'off', 'Two', 200, 1, 2),
        ('m3', 'movie', 'on', 'Three', 300, null, null), ('gone', 'movie', 'on', 'Gone', 400, 1, 2)`);
    const entries = await loadContinueWatchingMovies();
    expect(entries.map((e) => [e.history.media_id, e.percent])).toEqual([['m3', 0], ['m1', 25]]);
    expect(h.t.connection.raw.prepare('SELECT COUNT(*) AS n FROM vod_history').get()).toEqual({ n: 4 });
  });

  it('give each series its episode to continue, matching episode rows case-insensitively', async () => {
    exec(`INSERT INTO vodSeries (series_id, source_id, name) VALUES ('Sx', 'on', 'Show'), ('Sy', 'on', 'Empty');
      INSERT INTO vodEpisodes (id, series_id, season_num, episode_num, title, duration) VALUES
        ('e1', 'Sx', 1, 1, 'Pilot', 600), ('e2', 'Sx', 1, 2, 'Second', 600);
      INSERT INTO episode_history (episode_id, series_id, source_id, season_num, episode_num, watched_at, progress_seconds, total_duration, completed)
        VALUES ('e1', 'sx', 'on', 1, 1, 1, 600, 600, 1), ('e2', 'SX', 'on', 1, 2, 2, 120, 600, 0);
      INSERT INTO vod_history (media_id, media_type, source_id, title, watched_at, progress_seconds, total_duration) VALUES
        ('Sx', 'series', 'on', 'Show', 10, 0, 0), ('Sy', 'series', 'on', 'Empty', 5, 30, 60)`);
    const entries = await loadContinueWatchingSeries();
    expect(entries.map((e) => [e.history.media_id, e.episode?.episode.id ?? null, e.position, e.percent])).toEqual([
      ['Sx', 'e2', 120, 20],
      ['Sy', null, 30, 50],
    ]);
  });
});

describe('playing from continue watching', () => {
  const history = (media_id: string, season: number | null, episode: number | null) =>
    ({ media_id, source_id: 'on', season_num: season, episode_num: episode }) as VodHistoryRow;

  it('plays the named episode from its stored position, with its label', async () => {
    exec(`INSERT INTO vodEpisodes (id, series_id, season_num, episode_num, title, info, direct_url) VALUES
        ('e1', 'S', 1, 1, 'Pilot', '{"duration": 1500}', 'http://h/e1.mkv'), ('e2', 'S', 1, 2, NULL, NULL, 'http://h/e2.mkv');
      INSERT INTO episode_history (episode_id, series_id, source_id, season_num, episode_num, watched_at, progress_seconds, total_duration)
        VALUES ('e1', 'S', 'on', 1, 1, 1, 300, 1500)`);
    const action = await startContinueWatching('series', history('S', 1, 1), { name: 'Show', cover: 'http://p.jpg' });
    expect(action).toEqual({
      play: expect.objectContaining({ url: 'http://h/e1.mkv', mediaId: 'S_ep_e1', episodeInfo: 'S1 E1 · Pilot', type: 'series' }),
    });
    expect(h.t.connection.raw.prepare("SELECT progress_seconds, total_duration FROM episode_history WHERE episode_id = 'e1'").get())
      .toEqual({ progress_seconds: 300, total_duration: 1500 });
    expect(h.t.connection.raw.prepare('SELECT season_num, episode_num, episode_title, poster_url FROM vod_history').get())
      .toEqual({ season_num: 1, episode_num: 1, episode_title: 'Pilot', poster_url: 'http://p.jpg' });
  });

  it('goes to the first unfinished episode and starts it over', async () => {
    exec(`INSERT INTO vodEpisodes (id, series_id, season_num, episode_num, duration) VALUES ('e1', 'S', 1, 1, 100), ('e2', 'S', 1, 2, 100);
      INSERT INTO episode_history (episode_id, series_id, source_id, season_num, episode_num, watched_at, progress_seconds, total_duration, completed)
        VALUES ('e1', 'S', 'on', 1, 1, 1, 100, 100, 1), ('e2', 'S', 'on', 1, 2, 1, 8, 100, 0)`);
    const action = await startContinueWatching('series', history('S', 0, 0), { name: 'Show' });
    expect(action).toMatchObject({ play: { mediaId: 'S_ep_e2', episodeInfo: 'S1 E2' } });
    expect(h.t.connection.raw.prepare("SELECT progress_seconds FROM episode_history WHERE episode_id = 'e2'").get()).toEqual({
      progress_seconds: 0,
    });
  });

  it('opens the detail page of a series without episodes, and plays a movie by its id', async () => {
    expect(await startContinueWatching('series', history('S', 1, 1), { name: 'Show' })).toEqual({ openDetail: true });
    const movie = await startContinueWatching('movie', history('m1', null, null), { name: 'Film', direct_url: 'http://h/m.mp4' });
    expect(movie).toMatchObject({ play: { url: 'http://h/m.mp4', mediaId: 'm1', type: 'movie', title: 'Film' } });
  });
});

describe('episode progress of a series', () => {
  it('follows episode writes', async () => {
    const hook = renderHook(() => useSeriesEpisodeProgress('S'));
    await recordEpisodeWatch('e1', 'S', 'on', 1, 1, 'Pilot', 300, 1200);
    await waitFor(() =>
      expect(hook.result.current.get('e1')).toEqual({ position: 300, duration: 1200, percent: 25, completed: false }),
    );
    hook.unmount();
  });
});
