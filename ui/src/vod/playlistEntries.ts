// Library rows as playlist items, and playlist items refreshed against the
// library: a movie from its `vodMovies` row, an episode from its
// `vodEpisodes` row and series, a local file from `local_entries`. Every
// duration is in seconds: a movie's `duration_secs` (as the VOD sync stores
// it), an episode's `duration`, a local entry's runtime minutes × 60.
import { useEffect, useState } from 'react';
import { db } from '../data/database';
import { logWarn } from '../common/logger';
import { enabledSourceIds } from '../live';
import {
  episodeDisplayTitle,
  isPlaylistItemHidden,
  LOCAL_SOURCE_ID,
  removeItemsEverywhere,
  startPlaylistQueue,
  useVodPlaylistsStore,
  type NewPlaylistItem,
  type PlaylistPlayInfo,
  type VodPlaylist,
  type VodPlaylistItem,
} from '../vodPlaylists';
import type { VodItem } from './browse';
import { applyVodOverride, overrideKey, useVodMetadataOverrideStore, type VodMetadataOverride } from './metadataOverrides';
import { BACKDROP_SIZES, POSTER_SIZES, tmdbImageUrl } from './metadataService';

/** An item missing from the library this long is taken out of every playlist. */
export const UNRESOLVABLE_REMOVAL_MS = 3 * 24 * 3_600_000;

const text = (value: unknown): string | undefined => {
  const s = typeof value === 'string' ? value.trim() : typeof value === 'number' ? String(value) : '';
  return s === '' ? undefined : s;
};

/** A row's title: its title, else its name. */
const vodTitle = (row: VodItem): string => text(row.title) ?? text(row.name) ?? '';

/** Whole seconds of a positive number field, else undefined. */
function seconds(value: unknown): number | undefined {
  const n = Number(value);
  return Number.isFinite(n) && n > 0 ? Math.round(n) : undefined;
}

/** A movie row's length: `duration_secs`, the seconds the sync stored. */
export function movieDurationSeconds(row: Record<string, unknown>): number | undefined {
  return seconds(row.duration_secs);
}

/** A local entry's length: its runtime is in minutes. */
export function localDurationSeconds(runtimeMinutes: unknown): number | undefined {
  const minutes = seconds(runtimeMinutes);
  return minutes === undefined ? undefined : minutes * 60;
}

export interface ItemSource {
  sourceName?: string;
  posterUrl?: string;
}

/** The item a movie row adds. */
export function movieItemOf(row: VodItem, given: ItemSource = {}): NewPlaylistItem {
  const icon = text(row.stream_icon);
  return {
    itemType: 'movie',
    mediaId: String(row.stream_id ?? ''),
    title: vodTitle(row),
    poster: given.posterUrl ?? icon,
    backdropUrl: tmdbImageUrl(text(row.backdrop_path), BACKDROP_SIZES.large) ?? icon,
    directUrl: text(row.direct_url),
    sourceId: text(row.source_id),
    sourceName: given.sourceName,
    duration: movieDurationSeconds(row),
  };
}

export interface EpisodeOf {
  id: string;
  season_num?: number | null;
  episode_num?: number | null;
  title?: string | null;
  direct_url?: string | null;
  duration?: number | null;
  [column: string]: unknown;
}

/** The item an episode of a series adds. */
export function episodeItemOf(series: VodItem, episode: EpisodeOf, given: ItemSource = {}): NewPlaylistItem {
  const seriesTitle = vodTitle(series);
  const season = Number(episode.season_num ?? 0) || 0;
  const number = Number(episode.episode_num ?? 0) || 0;
  const episodeTitle = text(episode.title) ?? `Episode ${number}`;
  const cover = given.posterUrl ?? text(series.cover) ?? text(series.stream_icon);
  return {
    itemType: 'episode',
    mediaId: String(episode.id),
    seriesId: text(series.series_id),
    seriesTitle,
    seasonNum: season,
    episodeNum: number,
    episodeTitle,
    title: episodeDisplayTitle(seriesTitle, season, number, text(episode.title)),
    poster: cover,
    backdropUrl: tmdbImageUrl(text(series.backdrop_path), BACKDROP_SIZES.large) ?? cover,
    directUrl: text(episode.direct_url),
    sourceId: text(series.source_id),
    sourceName: given.sourceName,
    duration: seconds(episode.duration),
  };
}

type Resolved = Partial<VodPlaylistItem> | null;

/** Results of a pass whose read failed: nothing is known of them, so none is removed. */
const unread = new WeakSet<VodPlaylistItem>();

async function firstRow(sql: string, params: unknown[]): Promise<Record<string, unknown> | undefined> {
  return (await db.query<Record<string, unknown>>(sql, params as never[]))[0];
}

async function resolveLocal(item: VodPlaylistItem): Promise<Resolved> {
  const entryId = item.itemType === 'movie' && item.mediaId.startsWith('local_') ? item.mediaId.slice('local_'.length) : item.mediaId;
  const entry = await firstRow(
    'SELECT * FROM local_entries WHERE id = $1 OR (path = $2 COLLATE NOCASE AND $2 <> \'\') LIMIT 1',
    [entryId, item.directUrl ?? ''],
  );
  if (entry === undefined) return null;
  const unavailable = Number(entry.unavailable) === 1 ? true : undefined;
  const common = {
    poster: text(entry.poster),
    backdropUrl: text(entry.backdrop),
    directUrl: text(entry.path),
    sourceId: LOCAL_SOURCE_ID,
    sourceName: 'Local',
    duration: localDurationSeconds(entry.runtime),
    unavailable,
  };
  if (item.itemType === 'movie') return { ...common, title: text(entry.title) ?? item.title };
  const season = Number(entry.season ?? item.seasonNum ?? 0) || 0;
  const number = Number(entry.episode ?? item.episodeNum ?? 0) || 0;
  const showTitle = item.seriesTitle ?? text(entry.title) ?? item.title;
  const episodeTitle = item.episodeTitle !== undefined && !item.episodeTitle.startsWith('Episode ') ? item.episodeTitle : undefined;
  return { ...common, seriesTitle: showTitle, seasonNum: season, episodeNum: number, title: episodeDisplayTitle(showTitle, season, number, episodeTitle, true) };
}

async function resolveMovie(item: VodPlaylistItem, overrides: Record<string, VodMetadataOverride>): Promise<Resolved> {
  const found = await firstRow('SELECT * FROM vodMovies WHERE stream_id = $1', [item.mediaId]);
  if (found === undefined) return null;
  const row = applyVodOverride(found as VodItem, overrides[overrideKey(item.mediaId, 'movie')]);
  const icon = text(row.stream_icon);
  return {
    title: vodTitle(row),
    poster: icon ?? tmdbImageUrl(text(row.backdrop_path), POSTER_SIZES.medium),
    backdropUrl: tmdbImageUrl(text(row.backdrop_path), BACKDROP_SIZES.large) ?? item.backdropUrl,
    directUrl: text(row.direct_url),
    sourceId: text(row.source_id),
    duration: movieDurationSeconds(row),
  };
}

async function resolveEpisode(item: VodPlaylistItem, overrides: Record<string, VodMetadataOverride>): Promise<Resolved> {
  const episode =
    (item.seriesId !== undefined
      ? await firstRow('SELECT * FROM vodEpisodes WHERE id = $1 AND series_id = $2', [item.mediaId, item.seriesId])
      : undefined) ?? (await firstRow('SELECT * FROM vodEpisodes WHERE id = $1', [item.mediaId]));
  if (episode === undefined) return null;
  const seriesRow = item.seriesId === undefined ? undefined : await firstRow('SELECT * FROM vodSeries WHERE series_id = $1', [item.seriesId]);
  const series = seriesRow === undefined ? undefined : applyVodOverride(seriesRow as VodItem, overrides[overrideKey(item.seriesId!, 'series')]);
  const seriesTitle = series === undefined ? (item.seriesTitle ?? item.title) : vodTitle(series);
  const season = Number(episode.season_num ?? 0) || 0;
  const number = Number(episode.episode_num ?? 0) || 0;
  const episodeTitle = text(episode.title);
  return {
    title: episodeDisplayTitle(seriesTitle, season, number, episodeTitle, true),
    seriesTitle,
    episodeTitle: episodeTitle ?? item.episodeTitle,
    seasonNum: season,
    episodeNum: number,
    poster: text(series?.cover) ?? text(series?.stream_icon) ?? item.poster,
    backdropUrl: tmdbImageUrl(text(series?.backdrop_path), BACKDROP_SIZES.large) ?? item.backdropUrl,
    directUrl: text(episode.direct_url),
    sourceId: text(series?.source_id) ?? item.sourceId,
    duration: seconds(episode.duration),
  };
}

/**
 * The item refreshed against the library. Missing from it, the item keeps
 * its last fields and the time it went missing; a failed read leaves it as it is.
 */
export async function resolvePlaylistItem(
  item: VodPlaylistItem,
  overrides: Record<string, VodMetadataOverride> = useVodMetadataOverrideStore.getState().overrides,
  now = Date.now(),
): Promise<VodPlaylistItem> {
  let found: Resolved;
  try {
    if (item.sourceId === LOCAL_SOURCE_ID) found = await resolveLocal(item);
    else if (item.itemType === 'movie') found = await resolveMovie(item, overrides);
    else found = await resolveEpisode(item, overrides);
  } catch (error) {
    logWarn('[Playlists] Refreshing an item failed:', String(error));
    const kept = { ...item };
    unread.add(kept);
    return kept;
  }
  if (found === null) return { ...item, unresolvableSince: item.unresolvableSince ?? now };
  const fields = Object.fromEntries(Object.entries(found).filter(([, value]) => value !== undefined));
  return { ...item, ...fields, unresolvableSince: undefined, unavailable: found.unavailable };
}

const WRITTEN_BACK = [
  'title', 'poster', 'backdropUrl', 'directUrl', 'sourceId', 'sourceName', 'seriesTitle', 'episodeTitle',
  'seasonNum', 'episodeNum', 'duration', 'unresolvableSince', 'unavailable',
] as const;

/**
 * Writes refreshed items back to their playlists: those found missing for
 * more than three days are removed everywhere (not on a pass that could not
 * read the library), the others get the fields that changed.
 */
export function applyResolvedPlaylistItems(items: readonly VodPlaylistItem[], now = Date.now()): void {
  const stale = items.filter(
    (item) => !unread.has(item) && item.unresolvableSince !== undefined && now - item.unresolvableSince > UNRESOLVABLE_REMOVAL_MS,
  );
  removeItemsEverywhere(stale.map((item) => item.id));
  const staleIds = new Set(stale.map((item) => item.id));
  const store = useVodPlaylistsStore.getState();
  for (const resolved of items) {
    if (staleIds.has(resolved.id)) continue;
    const stored = store.playlists.find((p) => p.id === resolved.playlistId)?.items.find((item) => item.id === resolved.id);
    if (stored === undefined) continue;
    const changes: Partial<VodPlaylistItem> = {};
    for (const field of WRITTEN_BACK) {
      if (stored[field] !== resolved[field]) (changes as Record<string, unknown>)[field] = resolved[field];
    }
    if (Object.keys(changes).length > 0) store.updatePlaylistItem(resolved.playlistId, resolved.id, changes);
  }
}

/** Refreshes every item of a list and writes the results back; answers the refreshed items kept. */
export async function refreshPlaylistItems(items: readonly VodPlaylistItem[]): Promise<VodPlaylistItem[]> {
  const resolved = await Promise.all(items.map((item) => resolvePlaylistItem(item)));
  applyResolvedPlaylistItems(resolved);
  const now = Date.now();
  return resolved.filter((item) => item.unresolvableSince === undefined || now - item.unresolvableSince <= UNRESOLVABLE_REMOVAL_MS);
}

/** The items refreshed, again whenever the library tables or the corrections change. */
export function useResolvedPlaylistItems(items: readonly VodPlaylistItem[]): VodPlaylistItem[] {
  const [resolved, setResolved] = useState<VodPlaylistItem[]>([...items]);
  const overrides = useVodMetadataOverrideStore((s) => s.overrides);
  const [version, setVersion] = useState(0);
  useEffect(() => void useVodMetadataOverrideStore.getState().hydrate(), []);
  useEffect(
    () => db.events.subscribe((change) => {
      if (['vodMovies', 'vodSeries', 'vodEpisodes', 'local_entries'].includes(change.tableName)) setVersion((v) => v + 1);
    }),
    [],
  );
  const key = items.map((item) => item.id).join('\u0000');
  useEffect(() => {
    let live = true;
    void Promise.all(items.map((item) => resolvePlaylistItem(item, overrides))).then((next) => {
      if (!live) return;
      setResolved(next);
      applyResolvedPlaylistItems(next);
    });
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, overrides, version]);
  return resolved;
}

/**
 * Starts a playlist at one of its items: every item refreshed, the visible
 * ones queued (shuffled when asked, the chosen one first), the start written
 * to the history. Answers the request to play, or null when nothing can.
 */
export async function startPlaylistItem(item: VodPlaylistItem, playlist: VodPlaylist, shuffle: boolean): Promise<PlaylistPlayInfo | null> {
  const [refreshed, enabled] = await Promise.all([refreshPlaylistItems(playlist.items), enabledSourceIds()]);
  const visible = refreshed.filter((candidate) => !isPlaylistItemHidden(candidate, enabled));
  const chosen = visible.find((candidate) => candidate.id === item.id) ?? visible[0];
  if (chosen === undefined) return null;
  return startPlaylistQueue(playlist.id, playlist.name, visible, chosen, shuffle);
}
