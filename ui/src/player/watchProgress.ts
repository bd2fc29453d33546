// Watch history of on-demand items and recordings: where the user stopped,
// read back to resume and written while and after they watch.
import { db } from '../data/database';
import { progressOf, recordEpisodeWatch, write, type StoredProgress } from '../vod/watchHistory';

export type { MediaType, StoredProgress } from '../vod/watchHistory';
export {
  getEpisodeProgress,
  getVodWatchProgress,
  recordEpisodeWatch,
  recordVodWatch,
  updateVodWatchProgress,
} from '../vod/watchHistory';

export async function getDvrRecordingProgress(recordingId: number): Promise<StoredProgress | null> {
  const rows = await db.query<Record<string, unknown>>(
    'SELECT progress_seconds, duration_sec AS total_duration FROM dvr_recordings WHERE id = $1',
    [recordingId],
  );
  return progressOf(rows[0]);
}

export function updateDvrRecordingProgress(recordingId: number, position: number, duration: number): Promise<void> {
  return write(
    'dvr_recordings',
    'update',
    `UPDATE dvr_recordings SET progress_seconds = $1,
       duration_sec = CASE WHEN $2 > 0 THEN $2 ELSE duration_sec END, last_watched_at = $3 WHERE id = $4`,
    [Math.floor(position), Math.floor(duration), Math.floor(Date.now() / 1000), recordingId],
  );
}

/** The episode row of a playing episode (ids from its media id, the rest from the item). */
export function recordItemEpisodeWatch(
  item: { source_id?: string; seasonNum?: number; episodeNum?: number; episodeInfo?: string },
  episode: { seriesId: string; episodeId: string },
  position: number,
  duration: number,
): Promise<void> {
  return recordEpisodeWatch(
    episode.episodeId,
    episode.seriesId,
    item.source_id ?? '',
    item.seasonNum ?? 0,
    item.episodeNum ?? 0,
    item.episodeInfo ?? '',
    position,
    duration,
  );
}
