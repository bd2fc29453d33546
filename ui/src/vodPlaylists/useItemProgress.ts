// How far the user got in each playlist item: the watch history where it has
// a row (episodes by their episode row, movies by theirs), else what the
// playlist kept for the item. Read again whenever either history changes.
import { useMemo } from 'react';
import { getBulkEpisodeProgress, getBulkMovieProgress, type BulkProgress } from '../data/watchHistory';
import { useDbQuery } from '../data/useDbQuery';
import { COMPLETED_SHARE, useVodPlaylistProgressStore, type ItemProgress } from './playlistProgress';
import type { VodPlaylistItem } from './playlistTypes';

export interface ShownProgress extends ItemProgress {
  /** 0 to 100; 0 without a duration. */
  percent: number;
}

interface HistoryRows {
  episodes: Map<string, BulkProgress>;
  movies: Map<string, BulkProgress>;
}

/** One item's progress from its history row, else its kept entry; null when it has neither. */
export function itemProgressOf(item: VodPlaylistItem, history: HistoryRows, kept: ItemProgress | undefined): ShownProgress | null {
  const row = item.itemType === 'episode' ? history.episodes.get(item.mediaId) : history.movies.get(item.mediaId);
  const shown = (position: number, duration: number, completed: boolean, watchedAt: number): ShownProgress => ({
    progressSeconds: position,
    totalDuration: duration,
    completed: completed || (duration > 0 && position / duration >= COMPLETED_SHARE),
    watchedAt,
    percent: duration > 0 ? Math.min(100, (position / duration) * 100) : 0,
  });
  if (row !== undefined) return shown(row.position, row.duration, row.completed === true, row.watched_at);
  if (kept !== undefined) return shown(kept.progressSeconds, kept.totalDuration, kept.completed, kept.watchedAt);
  return null;
}

export function usePlaylistItemProgress(items: readonly VodPlaylistItem[]): Map<string, ShownProgress> {
  const kept = useVodPlaylistProgressStore((s) => s.byItemId);
  const episodeIds = items.filter((i) => i.itemType === 'episode').map((i) => i.mediaId);
  const movieIds = items.filter((i) => i.itemType === 'movie').map((i) => i.mediaId);
  const key = `${episodeIds.join('\u0000')}\u0001${movieIds.join('\u0000')}`;
  const history = useDbQuery<HistoryRows>(
    async () => ({ episodes: await getBulkEpisodeProgress(episodeIds), movies: await getBulkMovieProgress(movieIds) }),
    [key],
    undefined,
    0,
    ['episode_history', 'vod_history'],
  );
  return useMemo(() => {
    const rows = history ?? { episodes: new Map(), movies: new Map() };
    const result = new Map<string, ShownProgress>();
    for (const item of items) {
      const progress = itemProgressOf(item, rows, kept[item.id]);
      if (progress !== null) result.set(item.id, progress);
    }
    return result;
  }, [items, history, kept]);
}
