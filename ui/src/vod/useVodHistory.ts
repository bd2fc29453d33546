// Live reads of the watch history for the VOD page: they re-read when the
// history tables (or the library rows they join) are announced.
import { useMemo } from 'react';
import { db } from '../data/database';
import { useDbQuery } from '../data/useDbQuery';
import {
  loadContinueWatchingMovies,
  loadContinueWatchingSeries,
  wholePercent,
  type ContinueEntry,
  type ContinueSeriesEntry,
} from './continueWatching';
import type { VodItem } from './browse';
import { getSeriesEpisodeProgress, type MediaType } from '../data/watchHistory';

export function useContinueWatchingMovies(limit = 20): { entries: ContinueEntry<VodItem>[]; loading: boolean } {
  const entries = useDbQuery(() => loadContinueWatchingMovies<VodItem>(limit), [limit], undefined, 0, [
    'vod_history',
    'vodMovies',
  ]);
  return { entries: entries ?? [], loading: entries === undefined };
}

export function useContinueWatchingSeries(limit = 20): { entries: ContinueSeriesEntry<VodItem>[]; loading: boolean } {
  const entries = useDbQuery(() => loadContinueWatchingSeries<VodItem>(limit), [limit], undefined, 0, [
    'vod_history',
    'episode_history',
    'vodSeries',
    'vodEpisodes',
  ]);
  return { entries: entries ?? [], loading: entries === undefined };
}

/** Media id -> newest watch time, for the "Last Watched" sort. */
export function useLastWatchedMap(type: MediaType): Map<string, number> {
  const rows = useDbQuery(
    () =>
      db
        .query<{ media_id: string; watched: number }>(
          "SELECT media_id, MAX(watched_at) AS watched FROM vod_history WHERE media_type = $1 AND source_id != 'trailer' GROUP BY media_id",
          [type],
        )
        .catch(() => []),
    [type],
    [],
    0,
    'vod_history',
  );
  return useMemo(() => new Map((rows ?? []).map((row) => [row.media_id, Number(row.watched) || 0])), [rows]);
}

export interface EpisodeProgress {
  position: number;
  duration: number;
  percent: number;
  completed: boolean;
}

/** Episode id -> where the user is in it, for a series' episode list. */
export function useSeriesEpisodeProgress(seriesId: string | null | undefined): Map<string, EpisodeProgress> {
  const rows = useDbQuery(() => (seriesId ? getSeriesEpisodeProgress(seriesId) : Promise.resolve([])), [seriesId], [], 0, 'episode_history');
  return new Map(
    (rows ?? []).map((row) => {
      const position = row.progress_seconds ?? 0;
      const duration = row.total_duration ?? 0;
      return [row.episode_id, { position, duration, percent: wholePercent(position, duration), completed: row.completed === 1 }];
    }),
  );
}
