// Watch history of movies and series: one row per title in vod_history, one
// per episode in episode_history. Playback writes positions here; the
// continue-watching lists and detail pages read them back.
import type { SqlValue } from '../bridge/sql';
import { db } from './database';
import type { DbChangeType } from './events';

export type MediaType = 'movie' | 'series';

export interface StoredProgress {
  progress_seconds: number;
  total_duration: number;
}

export interface EpisodeHistoryRow {
  id: number;
  episode_id: string;
  series_id: string;
  source_id: string;
  season_num: number;
  episode_num: number;
  title: string | null;
  watched_at: number;
  progress_seconds: number | null;
  total_duration: number | null;
  completed: number | null;
}

export interface VodHistoryRow {
  id: number;
  media_id: string;
  media_type: MediaType;
  source_id: string;
  title: string;
  watched_at: number;
  progress_seconds: number | null;
  total_duration: number | null;
  poster_url: string | null;
  season_num: number | null;
  episode_num: number | null;
  episode_title: string | null;
}

export interface EpisodeRow {
  id: string;
  series_id: string;
  season_num: number | null;
  episode_num: number | null;
  title: string | null;
  duration?: number | null;
  info?: unknown;
  [column: string]: unknown;
}

/**
 * An episode counts as watched at 90 percent, within the last 5 seconds, or
 * at 1 of 1 (what marking it watched writes).
 */
export function isEpisodeComplete(position: number, duration: number): boolean {
  if (duration > 0 && position / duration >= 0.9) return true;
  if (duration > 0 && position >= duration - 5) return true;
  return duration === 1 && position === 1;
}

/** One statement under the write queue, then its announcement. */
export function write(table: string, operation: DbChangeType, sql: string, params: readonly SqlValue[]): Promise<void> {
  return db
    .exclusive(async (connection) => {
      await connection.execute(sql, params);
    })
    .then(() => db.events.notify(table, operation));
}

/** Stores the position of an item; a duration of 0 keeps the stored one. */
export function updateVodWatchProgress(
  mediaId: string,
  mediaType: MediaType,
  position: number,
  duration: number,
  sourceId?: string | null,
  title?: string | null,
  posterUrl?: string | null,
): Promise<void> {
  const d = Math.floor(duration);
  return write(
    'vod_history',
    'update',
    `INSERT INTO vod_history (media_id, media_type, source_id, title, watched_at, progress_seconds, total_duration, poster_url)
     VALUES ($1, $2, $3, $4, $5, $6, $7, $8)
     ON CONFLICT(media_id, media_type) DO UPDATE SET
       progress_seconds = excluded.progress_seconds,
       total_duration = CASE WHEN excluded.total_duration > 0 THEN excluded.total_duration ELSE vod_history.total_duration END,
       watched_at = excluded.watched_at`,
    [mediaId, mediaType, sourceId || 'unknown', title || 'Unknown', Date.now(), Math.floor(position), d > 0 ? d : null, posterUrl ?? null],
  );
}

/**
 * Records that an item was opened, without a position; trailers are not
 * history. A missing poster or episode keeps what the row has.
 */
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
  const given = (value: unknown, column: string) =>
    value === undefined || value === null ? `${column} = vod_history.${column}` : `${column} = excluded.${column}`;
  return write(
    'vod_history',
    'add',
    `INSERT INTO vod_history (media_id, media_type, source_id, title, watched_at, poster_url, season_num, episode_num, episode_title)
     VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)
     ON CONFLICT(media_id, media_type) DO UPDATE SET
       watched_at = excluded.watched_at, title = excluded.title,
       poster_url = COALESCE(excluded.poster_url, vod_history.poster_url),
       ${given(season, 'season_num')}, ${given(episode, 'episode_num')}, ${given(episodeTitle, 'episode_title')}`,
    [mediaId, mediaType, sourceId, title, Date.now(), posterUrl ?? null, season ?? null, episode ?? null, episodeTitle ?? null],
  );
}

export function progressOf(row: Record<string, unknown> | undefined): StoredProgress | null {
  if (row === undefined) return null;
  return { progress_seconds: Number(row.progress_seconds ?? 0), total_duration: Number(row.total_duration ?? 0) };
}

export async function getVodWatchProgress(mediaId: string, mediaType: MediaType): Promise<StoredProgress | null> {
  try {
    const rows = await db.query<Record<string, unknown>>(
      'SELECT progress_seconds, total_duration FROM vod_history WHERE media_id = $1 AND media_type = $2',
      [mediaId, mediaType],
    );
    return progressOf(rows[0]);
  } catch {
    return null;
  }
}

/** The whole episode row, or null. */
export async function getEpisodeRow(episodeId: string): Promise<EpisodeHistoryRow | null> {
  try {
    const rows = await db.query<EpisodeHistoryRow>('SELECT * FROM episode_history WHERE episode_id = $1', [episodeId]);
    return rows[0] ?? null;
  } catch {
    return null;
  }
}

export async function getEpisodeProgress(episodeId: string): Promise<StoredProgress | null> {
  const row = await getEpisodeRow(episodeId);
  return row === null ? null : { progress_seconds: row.progress_seconds ?? 0, total_duration: row.total_duration ?? 0 };
}

export async function isEpisodeCompleted(episodeId: string): Promise<boolean> {
  return (await getEpisodeRow(episodeId))?.completed === 1;
}

export async function getSeriesEpisodeProgress(seriesId: string): Promise<EpisodeHistoryRow[]> {
  try {
    return await db.query<EpisodeHistoryRow>(
      'SELECT * FROM episode_history WHERE series_id = $1 ORDER BY season_num, episode_num',
      [seriesId],
    );
  } catch {
    return [];
  }
}

/** The provider episodes of a series in season and episode order. */
export async function getSeriesEpisodes(seriesId: string): Promise<EpisodeRow[]> {
  try {
    return await db.query<EpisodeRow>('SELECT * FROM vodEpisodes WHERE series_id = $1 ORDER BY season_num, episode_num', [
      seriesId,
    ]);
  } catch {
    return [];
  }
}

export async function getAdjacentEpisode(
  seriesId: string,
  season: number,
  episode: number,
  direction: 'next' | 'prev',
): Promise<EpisodeRow | null> {
  const episodes = await getSeriesEpisodes(seriesId);
  const index = episodes.findIndex((e) => Number(e.season_num) === season && Number(e.episode_num) === episode);
  if (index < 0) return null;
  return episodes[direction === 'next' ? index + 1 : index - 1] ?? null;
}

const episodeLabel = (episode: EpisodeRow) => episode.title || `Episode ${episode.episode_num}`;

/** Points the series row at the episode after a finished one, carrying that episode's own position. */
async function advanceSeries(seriesId: string, sourceId: string, season: number, episode: number): Promise<void> {
  const next = await getAdjacentEpisode(seriesId, season, episode, 'next');
  if (next === null) return;
  const own = await getEpisodeRow(next.id);
  const series = (
    await db.query<VodHistoryRow>("SELECT * FROM vod_history WHERE media_id = $1 AND media_type = 'series'", [seriesId])
  )[0];
  await recordVodWatch(
    seriesId,
    'series',
    // A series never opened before has no row yet: it takes the source of the episode just finished.
    series?.source_id ?? (sourceId || own?.source_id || 'unknown'),
    series?.title ?? 'Unknown',
    series?.poster_url,
    Number(next.season_num),
    Number(next.episode_num),
    episodeLabel(next),
  );
  await updateVodWatchProgress(seriesId, 'series', own?.progress_seconds ?? 0, own?.total_duration ?? 0, sourceId);
}

/**
 * Stores an episode's position (a duration of 0 keeps the stored one); when
 * that finishes the episode, the series moves on to the next one.
 */
export async function recordEpisodeWatch(
  episodeId: string,
  seriesId: string,
  sourceId: string,
  season: number,
  episode: number,
  title: string,
  position: number,
  duration: number,
): Promise<void> {
  const p = Math.floor(position);
  let completed = false;
  await db.transaction(async (connection) => {
    const stored = (
      await connection.select<EpisodeHistoryRow>('SELECT * FROM episode_history WHERE episode_id = $1', [episodeId])
    )[0];
    let d = Math.floor(duration) || 0;
    if (stored !== undefined && d <= 0 && (stored.total_duration ?? 0) > 0) d = Number(stored.total_duration);
    completed = isEpisodeComplete(p, d);
    if (stored !== undefined) {
      await connection.execute(
        `UPDATE episode_history SET watched_at = $1, progress_seconds = $2, total_duration = $3, completed = $4
         WHERE episode_id = $5`,
        [Date.now(), p, d, completed ? 1 : 0, episodeId],
      );
    } else {
      await connection.execute(
        `INSERT INTO episode_history (episode_id, series_id, source_id, season_num, episode_num, title, watched_at, progress_seconds, total_duration, completed)
         VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)`,
        [episodeId, seriesId, sourceId, season, episode, title, Date.now(), p, d, completed ? 1 : 0],
      );
    }
  });
  db.events.notify('episode_history', 'update');
  if (completed && seriesId && season > 0 && episode > 0) {
    await advanceSeries(seriesId, sourceId, season, episode).catch(() => undefined);
  }
}

export async function markEpisodeCompleted(episodeId: string): Promise<void> {
  await write('episode_history', 'update', 'UPDATE episode_history SET completed = 1, watched_at = $1 WHERE episode_id = $2', [
    Date.now(),
    episodeId,
  ]);
}

export async function deleteEpisodeHistory(episodeId: string): Promise<void> {
  await write('episode_history', 'delete', 'DELETE FROM episode_history WHERE episode_id = $1', [episodeId]);
}

export async function clearVodWatchHistory(mediaId: string, mediaType: MediaType): Promise<void> {
  await write('vod_history', 'delete', 'DELETE FROM vod_history WHERE media_id = $1 AND media_type = $2', [
    mediaId,
    mediaType,
  ]).catch(() => undefined);
}

/** Removes a title from Recent; a series takes its episode rows with it. */
export async function removeFromRecentlyWatched(mediaId: string, mediaType: MediaType): Promise<void> {
  await db.transaction(async (connection) => {
    await connection.execute('DELETE FROM vod_history WHERE media_id = $1 AND media_type = $2', [mediaId, mediaType]);
    if (mediaType === 'series') await connection.execute('DELETE FROM episode_history WHERE series_id = $1', [mediaId]);
  });
  db.events.notify('vod_history', 'delete');
}

export async function getRecentlyWatched(limit = 20): Promise<VodHistoryRow[]> {
  try {
    return await db.query<VodHistoryRow>(
      "SELECT * FROM vod_history WHERE source_id != 'trailer' ORDER BY watched_at DESC LIMIT $1",
      [limit],
    );
  } catch {
    return [];
  }
}

export async function getRecentlyWatchedByType(type: MediaType, limit = 20): Promise<VodHistoryRow[]> {
  try {
    return await db.query<VodHistoryRow>(
      "SELECT * FROM vod_history WHERE media_type = $1 AND source_id != 'trailer' ORDER BY watched_at DESC LIMIT $2",
      [type, limit],
    );
  } catch {
    return [];
  }
}

export interface BulkProgress {
  position: number;
  duration: number;
  completed?: boolean;
  watched_at: number;
}

export async function getBulkEpisodeProgress(episodeIds: readonly string[]): Promise<Map<string, BulkProgress>> {
  const result = new Map<string, BulkProgress>();
  if (episodeIds.length === 0) return result;
  try {
    const rows = await db.query<EpisodeHistoryRow>(
      `SELECT * FROM episode_history WHERE episode_id IN (SELECT value FROM json_each($1))`,
      [JSON.stringify(episodeIds)],
    );
    for (const row of rows) {
      result.set(row.episode_id, {
        position: row.progress_seconds ?? 0,
        duration: row.total_duration ?? 0,
        completed: row.completed === 1,
        watched_at: row.watched_at ?? 0,
      });
    }
  } catch {
    // what was gathered is still useful
  }
  return result;
}

export async function getBulkMovieProgress(movieIds: readonly string[]): Promise<Map<string, BulkProgress>> {
  const result = new Map<string, BulkProgress>();
  if (movieIds.length === 0) return result;
  try {
    const rows = await db.query<VodHistoryRow>(
      `SELECT * FROM vod_history WHERE media_type = 'movie' AND media_id IN (SELECT value FROM json_each($1))`,
      [JSON.stringify(movieIds)],
    );
    for (const row of rows) {
      result.set(row.media_id, {
        position: row.progress_seconds ?? 0,
        duration: row.total_duration ?? 0,
        watched_at: row.watched_at ?? 0,
      });
    }
  } catch {
    // what was gathered is still useful
  }
  return result;
}

/** Marks an episode watched or not, and keeps the series row on the episode to continue with. */
export async function setVodEpisodeWatchedState(
  seriesId: string,
  episodeId: string,
  sourceId: string,
  season: number,
  episode: number,
  episodeTitle: string,
  seriesTitle: string,
  poster: string | null | undefined,
  watched: boolean,
): Promise<void> {
  if (watched) {
    await recordEpisodeWatch(episodeId, seriesId, sourceId, season, episode, episodeTitle, 1, 1);
    const next = await getAdjacentEpisode(seriesId, season, episode, 'next');
    if (next !== null) {
      const own = await getEpisodeRow(next.id);
      await recordVodWatch(seriesId, 'series', sourceId, seriesTitle, poster, Number(next.season_num), Number(next.episode_num), episodeLabel(next));
      await updateVodWatchProgress(seriesId, 'series', own?.progress_seconds ?? 0, own?.total_duration ?? 0, sourceId, seriesTitle, poster);
    } else {
      await recordVodWatch(seriesId, 'series', sourceId, seriesTitle, poster, season, episode, episodeTitle);
      await updateVodWatchProgress(seriesId, 'series', 1, 1, sourceId, seriesTitle, poster);
    }
    return;
  }
  await deleteEpisodeHistory(episodeId);
  const rest = await db.query<EpisodeHistoryRow>(
    'SELECT * FROM episode_history WHERE series_id = $1 ORDER BY watched_at DESC, id ASC LIMIT 1',
    [seriesId],
  );
  const latest = rest[0];
  if (latest === undefined) {
    await clearVodWatchHistory(seriesId, 'series');
    return;
  }
  await recordVodWatch(seriesId, 'series', sourceId, seriesTitle, poster, latest.season_num, latest.episode_num, latest.title || `Episode ${latest.episode_num}`);
  await updateVodWatchProgress(seriesId, 'series', latest.progress_seconds ?? 0, latest.total_duration ?? 0, sourceId, seriesTitle, poster);
}
