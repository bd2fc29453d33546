// What the continue-watching rows show: the titles of the history with their
// position, and for a series the episode to go on with.
import { db } from '../data/database';
import { enabledSourceIds } from '../live';
import type { VodRequest } from '../player';
import {
  getRecentlyWatchedByType,
  getSeriesEpisodeProgress,
  getSeriesEpisodes,
  recordEpisodeWatch,
  recordVodWatch,
  type EpisodeHistoryRow,
  type MediaType,
  type EpisodeRow,
  type VodHistoryRow,
} from '../data/watchHistory';

export interface ContinueEntry<T> {
  history: VodHistoryRow;
  item: T;
  position: number;
  duration: number;
  percent: number;
  watchedAt: number;
}

export interface ContinueEpisode {
  episode: EpisodeRow;
  season: number;
  number: number;
  title: string;
  position: number;
  duration: number;
  percent: number;
}

const num = (value: unknown): number => {
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
};

export function wholePercent(position: number, duration: number): number {
  return duration > 0 ? Math.round((position / duration) * 100) : 0;
}

/** Watched: the row says so, or 90 percent of the row's (else the episode's) duration is behind. */
export function episodeFinished(episode: EpisodeRow, row: EpisodeHistoryRow | undefined): boolean {
  if (row === undefined) return false;
  if (row.completed === 1) return true;
  const duration = num(row.total_duration) || num(episode.duration);
  return duration > 0 && num(row.progress_seconds) / duration >= 0.9;
}

/**
 * The episode a series continues with: the one its history row names, else
 * the first one not finished, else the last one shown as done.
 */
export function pickContinueEpisode(
  history: Pick<VodHistoryRow, 'season_num' | 'episode_num'>,
  episodes: readonly EpisodeRow[],
  rows: ReadonlyMap<string, EpisodeHistoryRow>,
): ContinueEpisode | null {
  if (episodes.length === 0) return null;
  const season = num(history.season_num);
  const number = num(history.episode_num);
  let episode =
    season > 0 && number > 0
      ? episodes.find((e) => num(e.season_num) === season && num(e.episode_num) === number)
      : undefined;
  episode ??= episodes.find((e) => !episodeFinished(e, rows.get(e.id)));
  let position: number;
  let duration: number;
  if (episode !== undefined) {
    const row = rows.get(episode.id);
    position = num(row?.progress_seconds);
    duration = num(row?.total_duration) || num(episode.duration);
  } else {
    episode = episodes[episodes.length - 1];
    const row = rows.get(episode.id);
    position = num(row?.progress_seconds) || 1;
    duration = num(row?.total_duration) || num(episode.duration) || 1;
  }
  return {
    episode,
    season: num(episode.season_num),
    number: num(episode.episode_num),
    title: episode.title || `Episode ${num(episode.episode_num)}`,
    position,
    duration,
    percent: Math.min(100, wholePercent(position, duration)),
  };
}

/** Where playing from continue watching starts an episode: 0 when barely begun or as good as finished. */
export function resumePositionOf(row: EpisodeHistoryRow | undefined): number {
  if (row === undefined) return 0;
  const position = num(row.progress_seconds);
  const duration = num(row.total_duration);
  if (position <= 10 || row.completed === 1) return 0;
  if (duration > 0 && position / duration >= 0.95) return 0;
  return position;
}

function keepSource(sourceId: string, enabled: ReadonlySet<string>): boolean {
  return sourceId === 'local' || enabled.has(sourceId);
}

async function rowsById<T>(table: 'vodMovies' | 'vodSeries', key: string, ids: readonly string[]): Promise<Map<string, T>> {
  if (ids.length === 0) return new Map();
  const rows = await db.query<Record<string, unknown>>(
    `SELECT * FROM ${table} WHERE ${key} IN (SELECT value FROM json_each($1))`,
    [JSON.stringify(ids)],
  );
  return new Map(rows.map((row) => [String(row[key]), row as T]));
}

/** Movies to continue, newest first; titles gone from the library or of a switched-off source are left out. */
export async function loadContinueWatchingMovies<T = Record<string, unknown>>(limit = 20): Promise<ContinueEntry<T>[]> {
  try {
    const history = await getRecentlyWatchedByType('movie', limit);
    const [items, enabled] = await Promise.all([
      rowsById<T>('vodMovies', 'stream_id', history.map((h) => h.media_id)),
      enabledSourceIds(),
    ]);
    return history.flatMap((h) => {
      const item = items.get(h.media_id);
      if (item === undefined || !keepSource(h.source_id, enabled)) return [];
      const position = num(h.progress_seconds);
      const duration = num(h.total_duration);
      return [{ history: h, item, position, duration, percent: wholePercent(position, duration), watchedAt: h.watched_at }];
    });
  } catch {
    return [];
  }
}

export interface ContinueSeriesEntry<T> extends ContinueEntry<T> {
  /** Null while the series' episodes are not in the library yet. */
  episode: ContinueEpisode | null;
}

/** Series to continue, newest first, each with the episode to go on with. */
export async function loadContinueWatchingSeries<T = Record<string, unknown>>(limit = 20): Promise<ContinueSeriesEntry<T>[]> {
  try {
    const history = await getRecentlyWatchedByType('series', limit);
    const ids = history.map((h) => h.media_id);
    const [items, enabled] = await Promise.all([rowsById<T>('vodSeries', 'series_id', ids), enabledSourceIds()]);
    const kept = history.filter((h) => items.has(h.media_id) && keepSource(h.source_id, enabled));
    if (kept.length === 0) return [];
    const keptIds = JSON.stringify(kept.map((h) => h.media_id));
    const episodes = await db.query<EpisodeRow>(
      'SELECT * FROM vodEpisodes WHERE series_id IN (SELECT value FROM json_each($1)) ORDER BY season_num, episode_num',
      [keptIds],
    );
    const rows = await db.query<EpisodeHistoryRow>(
      'SELECT * FROM episode_history WHERE lower(series_id) IN (SELECT lower(value) FROM json_each($1))',
      [keptIds],
    );
    return kept.flatMap((h) => {
      const own = episodes.filter((e) => e.series_id === h.media_id);
      const seriesRows = new Map(
        rows.filter((r) => r.series_id.toLowerCase() === h.media_id.toLowerCase()).map((r) => [r.episode_id, r]),
      );
      const episode = pickContinueEpisode(h, own, seriesRows);
      const position = episode?.position ?? num(h.progress_seconds);
      const duration = episode?.duration ?? num(h.total_duration);
      const percent = episode?.percent ?? Math.min(100, wholePercent(position, duration));
      return [{ history: h, item: items.get(h.media_id) as T, position, duration, percent, watchedAt: h.watched_at, episode }];
    });
  } catch {
    return [];
  }
}

/** What playing a continue-watching entry does: a play request, or the detail page when no episode is known. */
export type ContinueAction = { play: VodRequest } | { openDetail: true };

function episodeDuration(episode: EpisodeRow): number {
  const own = num(episode.duration);
  if (own > 0) return own;
  const info = typeof episode.info === 'string' ? safeJson(episode.info) : episode.info;
  return num((info as { duration?: unknown } | null)?.duration);
}

function safeJson(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

/**
 * Starts a continue-watching entry: history is touched first so the row
 * moves to the front, and a series episode gets its resume position stored
 * for the playback orchestration to pick up.
 */
export async function startContinueWatching(
  kind: MediaType,
  history: VodHistoryRow,
  item: Record<string, unknown>,
): Promise<ContinueAction> {
  const title = String(item.title || item.name || 'Unknown');
  if (kind === 'movie') {
    const poster = (item.stream_icon as string | null | undefined) ?? null;
    await recordVodWatch(history.media_id, 'movie', history.source_id, title, poster).catch(() => undefined);
    return {
      play: { url: String(item.direct_url ?? ''), title, type: 'movie', source_id: history.source_id, mediaId: history.media_id, posterUrl: poster },
    };
  }
  const episodes = await getSeriesEpisodes(history.media_id);
  if (episodes.length === 0) return { openDetail: true };
  const rows = new Map((await getSeriesEpisodeProgress(history.media_id)).map((r) => [r.episode_id, r]));
  const season = num(history.season_num);
  const number = num(history.episode_num);
  const episode =
    episodes.find((e) => num(e.season_num) === season && num(e.episode_num) === number) ??
    episodes.find((e) => !episodeFinished(e, rows.get(e.id))) ??
    episodes[0];
  const position = resumePositionOf(rows.get(episode.id));
  const duration = episodeDuration(episode);
  const s = num(episode.season_num);
  const n = num(episode.episode_num);
  const episodeTitle = episode.title || `Episode ${n}`;
  const poster = ((item.cover || item.stream_icon) as string | null | undefined) ?? null;
  await recordVodWatch(history.media_id, 'series', history.source_id, title, poster, s, n, episodeTitle).catch(() => undefined);
  await recordEpisodeWatch(episode.id, history.media_id, history.source_id, s, n, episodeTitle, position, duration).catch(
    () => undefined,
  );
  return {
    play: {
      url: String(episode.direct_url ?? ''),
      title,
      type: 'series',
      source_id: history.source_id,
      mediaId: `${history.media_id}_ep_${episode.id}`,
      posterUrl: poster,
      seasonNum: s,
      episodeNum: n,
      episodeInfo: `S${s} E${n}${episode.title ? ` · ${episode.title}` : ''}`,
    },
  };
}
