// Watch history of on-demand items and recordings: where the user stopped,
// read back to resume and written while and after they watch.
import { db } from '../data/database';
import type { SqlValue } from '../bridge/sql';

export type MediaType = 'movie' | 'series';

export interface StoredProgress {
  progress_seconds: number;
  total_duration: number;
}

function write(table: string, sql: string, params: readonly SqlValue[]): Promise<void> {
  return db
    .exclusive(async (connection) => {
      await connection.execute(sql, params);
    })
    .then(() => db.events.notify(table, 'update'));
}

/** Stores the position of an item; a duration of 0 keeps the stored one. */
export function updateVodWatchProgress(
  mediaId: string,
  mediaType: MediaType,
  position: number,
  duration: number,
  sourceId: string,
  title: string,
  posterUrl?: string | null,
): Promise<void> {
  return write(
    'vod_history',
    `INSERT INTO vod_history (media_id, media_type, source_id, title, watched_at, progress_seconds, total_duration, poster_url)
     VALUES ($1, $2, $3, $4, $5, $6, $7, $8)
     ON CONFLICT(media_id, media_type) DO UPDATE SET
       progress_seconds = excluded.progress_seconds,
       total_duration = CASE WHEN excluded.total_duration > 0 THEN excluded.total_duration ELSE vod_history.total_duration END,
       watched_at = excluded.watched_at`,
    [mediaId, mediaType, sourceId, title, Date.now(), Math.floor(position), Math.floor(duration), posterUrl ?? null],
  );
}

/** Records that an item was opened, without a position; trailers are not history. */
export function recordVodWatch(
  mediaId: string,
  mediaType: MediaType,
  sourceId: string,
  title: string,
  posterUrl?: string | null,
  season?: number | null,
  episode?: number | null,
  episodeTitle?: string | null,
): Promise<void> {
  if (sourceId === 'trailer') return Promise.resolve();
  return write(
    'vod_history',
    `INSERT INTO vod_history (media_id, media_type, source_id, title, watched_at, poster_url, season_num, episode_num, episode_title)
     VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)
     ON CONFLICT(media_id, media_type) DO UPDATE SET
       watched_at = excluded.watched_at, title = excluded.title, poster_url = excluded.poster_url,
       season_num = excluded.season_num, episode_num = excluded.episode_num, episode_title = excluded.episode_title`,
    [mediaId, mediaType, sourceId, title, Date.now(), posterUrl ?? null, season ?? null, episode ?? null, episodeTitle ?? null],
  );
}

/** Stores an episode's position; complete at 90 percent or within 5 s of the end. */
export function recordEpisodeWatch(
  episodeId: string,
  seriesId: string,
  sourceId: string,
  season: number,
  episode: number,
  title: string,
  position: number,
  duration: number,
): Promise<void> {
  const completed = duration > 0 && (position / duration >= 0.9 || position >= duration - 5) ? 1 : 0;
  return write(
    'episode_history',
    `INSERT INTO episode_history (episode_id, series_id, source_id, season_num, episode_num, title, watched_at, progress_seconds, total_duration, completed)
     VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)
     ON CONFLICT(episode_id) DO UPDATE SET
       progress_seconds = excluded.progress_seconds,
       total_duration = CASE WHEN excluded.total_duration > 0 THEN excluded.total_duration ELSE episode_history.total_duration END,
       watched_at = excluded.watched_at, completed = excluded.completed`,
    [episodeId, seriesId, sourceId, season, episode, title, Date.now(), Math.floor(position), Math.floor(duration), completed],
  );
}

function progressOf(row: Record<string, unknown> | undefined): StoredProgress | null {
  if (row === undefined) return null;
  return { progress_seconds: Number(row.progress_seconds ?? 0), total_duration: Number(row.total_duration ?? 0) };
}

export async function getVodWatchProgress(mediaId: string, mediaType: MediaType): Promise<StoredProgress | null> {
  const rows = await db.query<Record<string, unknown>>(
    'SELECT progress_seconds, total_duration FROM vod_history WHERE media_id = $1 AND media_type = $2',
    [mediaId, mediaType],
  );
  return progressOf(rows[0]);
}

export async function getEpisodeProgress(episodeId: string): Promise<StoredProgress | null> {
  const rows = await db.query<Record<string, unknown>>(
    'SELECT progress_seconds, total_duration FROM episode_history WHERE episode_id = $1',
    [episodeId],
  );
  return progressOf(rows[0]);
}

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
