// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { db } from '../data/database';
import { useTestDatabase } from '../data/testing/testDatabase';
import { useVodPlaylistsStore, type VodPlaylistItem } from '../vodPlaylists';
import {
  applyResolvedPlaylistItems,
  episodeItemOf,
  localDurationSeconds,
  movieItemOf,
  resolvePlaylistItem,
  UNRESOLVABLE_REMOVAL_MS,
} from './playlistEntries';

const h = useTestDatabase();
const DAY = 24 * 3_600_000;

const items = (id: string) => useVodPlaylistsStore.getState().playlists.find((p) => p.id === id)!.items;

/** One refresh pass as the playlists view runs it. */
async function refresh(id: string) {
  applyResolvedPlaylistItems(await Promise.all(items(id).map((item) => resolvePlaylistItem(item, {}))));
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2026-05-01T12:00:00Z'));
  useVodPlaylistsStore.setState({ playlists: [], randomizeHistory: {} });
  h.t.connection.raw.exec(`INSERT INTO vodMovies (stream_id, source_id, name, title, duration_secs, duration, direct_url)
    VALUES ('m1', 'src', 'Heat', 'Heat', 5700, '95', 'http://127.0.0.1:9/movie/m1.mp4')`);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function weekendWithMovie(): string {
  const playlist = useVodPlaylistsStore.getState().createPlaylist('Weekend');
  const row = h.t.connection.raw.prepare("SELECT * FROM vodMovies WHERE stream_id = 'm1'").get() as Record<string, unknown>;
  useVodPlaylistsStore.getState().addItemToPlaylist(playlist.id, movieItemOf(row));
  return playlist.id;
}

describe('refreshing playlist items against the library', () => {
  it('keeps an item whose movie vanished for 3 days with its last title, then removes it', async () => {
    const id = weekendWithMovie();
    h.t.connection.raw.exec("UPDATE vodMovies SET title = 'Heat (1995)' WHERE stream_id = 'm1'");
    await refresh(id);
    expect(items(id)[0].title).toBe('Heat (1995)');
    h.t.connection.raw.exec("DELETE FROM vodMovies WHERE stream_id = 'm1'");
    await refresh(id);
    const since = items(id)[0].unresolvableSince;
    expect(since).toBe(Date.now());
    vi.setSystemTime(Date.now() + 3 * DAY);
    await refresh(id);
    expect(items(id)).toHaveLength(1);
    expect(items(id)[0]).toMatchObject({ title: 'Heat (1995)', unresolvableSince: since });
    vi.setSystemTime(since! + UNRESOLVABLE_REMOVAL_MS + 1);
    await refresh(id);
    expect(items(id)).toEqual([]);
  });

  it('loses nothing while the library cannot be read, and forgets the missing time once the movie is back', async () => {
    const id = weekendWithMovie();
    h.t.connection.raw.exec("DELETE FROM vodMovies WHERE stream_id = 'm1'");
    await refresh(id);
    const failing = vi.spyOn(db, 'query').mockRejectedValue(new Error('database is locked'));
    vi.setSystemTime(Date.now() + 5 * DAY);
    await refresh(id);
    expect(items(id)).toHaveLength(1);
    failing.mockRestore();
    h.t.connection.raw.exec(`INSERT INTO vodMovies (stream_id, source_id, name, duration_secs, direct_url)
      VALUES ('m1', 'src', 'Heat', 5700, 'http://127.0.0.1:9/movie/m1.mp4')`);
    await refresh(id);
    expect(items(id)[0].unresolvableSince).toBeUndefined();
  });

  it('gives an episode its library numbers and title, two digits, and its duration in seconds', async () => {
    h.t.connection.raw.exec(`INSERT INTO vodSeries (series_id, source_id, name) VALUES ('S1', 'src', 'Show');
      INSERT INTO vodEpisodes (id, series_id, season_num, episode_num, title, duration, direct_url)
        VALUES ('e1', 'S1', 1, 2, 'Two', 2700, 'http://127.0.0.1:9/series/e1.mkv')`);
    const series = { series_id: 'S1', source_id: 'src', name: 'Show' };
    const episode = h.t.connection.raw.prepare("SELECT * FROM vodEpisodes WHERE id = 'e1'").get() as { id: string };
    const added = episodeItemOf(series, episode);
    expect(added).toMatchObject({ title: 'Show - S1E2: Two', duration: 2700, mediaId: 'e1', seriesId: 'S1' });
    const resolved = await resolvePlaylistItem({ ...added, id: 'i', playlistId: 'p', addedAt: 0 } as VodPlaylistItem, {});
    expect(resolved).toMatchObject({ title: 'Show - S01E02: Two', duration: 2700, directUrl: 'http://127.0.0.1:9/series/e1.mkv' });
  });
});

describe('durations in seconds', () => {
  it('a local movie of 95 minutes and a provider movie of duration_secs 5700 both last 5,700 s', async () => {
    h.t.connection.raw.exec(`INSERT INTO local_entries (id, path, filename, title, type, runtime, addedAt)
      VALUES ('L1', '/films/Heat.mkv', 'Heat.mkv', 'Heat', 'movie', 95, 1)`);
    const local: VodPlaylistItem = {
      id: 'i1', playlistId: 'p', addedAt: 0, itemType: 'movie', mediaId: 'local_L1', title: 'Heat', sourceId: 'local',
    };
    expect(localDurationSeconds(95)).toBe(5700);
    expect((await resolvePlaylistItem(local, {})).duration).toBe(5700);
    const row = h.t.connection.raw.prepare("SELECT * FROM vodMovies WHERE stream_id = 'm1'").get() as Record<string, unknown>;
    expect(movieItemOf(row).duration).toBe(5700);
    const provider = { ...movieItemOf(row), id: 'i2', playlistId: 'p', addedAt: 0 } as VodPlaylistItem;
    expect((await resolvePlaylistItem(provider, {})).duration).toBe(5700);
  });
});
