// Movies and series of a source: the Xtream catalogue through the desktop's
// native VOD syncs, the provider's details of one title, and the result
// toasts of a VOD sync.
import { invoke } from '../bridge';
import { db } from '../data/database';
import { dbEvents } from '../data/events';
import { updateSourceMeta } from '../data/nativeBulkOps';
import { addToast } from '../common/toastStore';
import { logError } from '../common/logger';
import { errorMessage } from '../common/redact';
import { desktopFetch, providerError, textOf, type ProviderFetch } from './providerHttp';
import { portalSeriesEpisodes, syncPortalVodCategories } from './portalVod';
import type { Source } from '../common/settings/source';
import { syncText } from '../i18n/syncText';
import { XtreamClient } from './xtreamClient';

export interface VodSyncResult {
  success: boolean;
  error?: string;
  movies: number;
  series: number;
}

interface NativeVodAnswer {
  entries: number;
}

function xtreamClientOf(source: Source, fetch: ProviderFetch): XtreamClient | null {
  const username = typeof source.username === 'string' ? source.username.trim() : '';
  const password = typeof source.password === 'string' ? source.password : '';
  if (source.type !== 'xtream' || username === '' || password === '' || typeof source.url !== 'string') return null;
  return new XtreamClient(source.url, username, password, source.user_agent, source.id, { fetch });
}

/**
 * What a successful VOD sync runs once the titles are stored. The shell sets
 * it at start to the movie pages' metadata enrichment, which stands above
 * this feature.
 */
export const vodSyncHooks: { enrichSourceMetadata?: () => Promise<unknown> } = {};

// The enrichment adds to what the sync stored: its failure is logged and the sync still succeeded.
async function enrichAfterSync(source: Source): Promise<void> {
  try {
    await vodSyncHooks.enrichSourceMetadata?.();
  } catch (error) {
    logError(`[Sync] Metadata enrichment after the VOD of ${source.name ?? source.id} failed:`, errorMessage(error));
  }
}

/**
 * Synchronises the movies and series of an Xtream source, or the movie and
 * series categories of a portal (whose items are read when a category is
 * opened; M3U sources have no catalogue), and stamps the source; answers the
 * counts, or the error without throwing.
 */
export async function syncVodForSource(source: Source, fetch: ProviderFetch = desktopFetch): Promise<VodSyncResult> {
  if ((source.type !== 'xtream' && source.type !== 'stalker') || source.live_tv_only === true) return { success: true, movies: 0, series: 0 };
  const client = source.type === 'xtream' ? xtreamClientOf(source, fetch) : null;
  if (source.type === 'xtream' && client === null) {
    return { success: false, error: syncText('xtreamRequiresCredentials', 'Xtream source requires username and password'), movies: 0, series: 0 };
  }
  let counts: { vod_movie_count: number; vod_series_count: number };
  try {
    counts = client === null ? await syncPortalVod(source, fetch) : await syncXtreamVod(source, client);
    await updateSourceMeta({ source_id: source.id, vod_last_synced: new Date().toISOString(), ...counts });
    for (const table of ['vodMovies', 'vodSeries', 'vodCategories', 'sourcesMeta']) dbEvents.notify(table, 'update');
  } catch (error) {
    const message = errorMessage(error);
    logError(`[Sync] VOD of ${source.name ?? source.id} failed:`, message);
    return { success: false, error: message, movies: 0, series: 0 };
  }
  await enrichAfterSync(source);
  return { success: true, movies: counts.vod_movie_count, series: counts.vod_series_count };
}

async function syncXtreamVod(source: Source, client: XtreamClient): Promise<{ vod_movie_count: number; vod_series_count: number }> {
  const args = {
    sourceId: source.id,
    baseUrl: client.baseUrl,
    username: client.username,
    password: client.password,
    userAgent: source.user_agent?.trim() || null,
  };
  const movies = await invoke<NativeVodAnswer>('sync_xtream_vod_movies', args);
  const series = await invoke<NativeVodAnswer>('sync_xtream_vod_series', args);
  return { vod_movie_count: movies.entries, vod_series_count: series.entries };
}

// A portal's counts are those the library holds (the items of the categories
// opened so far): the portal gives no totals without reading every category,
// and a count never recorded would leave the source stale for ever.
async function syncPortalVod(source: Source, fetch: ProviderFetch): Promise<{ vod_movie_count: number; vod_series_count: number }> {
  await syncPortalVodCategories(source, fetch);
  return {
    vod_movie_count: await db.vodMovies.countWhere('source_id = $1', [source.id]),
    vod_series_count: await db.vodSeries.countWhere('source_id = $1', [source.id]),
  };
}

/** An episode of a provider series as a `vodEpisodes` row. */
export function episodeRow(client: XtreamClient, seriesId: string, season: string, episode: Record<string, unknown>) {
  const id = textOf(episode.id);
  if (id === '') return null;
  const info = typeof episode.info === 'object' && episode.info !== null ? (episode.info as Record<string, unknown>) : {};
  const extension = textOf(episode.container_extension) || 'mp4';
  const duration = Number(textOf(info.duration_secs));
  return {
    id: `${client.sourceId}_${id}`,
    series_id: seriesId,
    season_num: Number(textOf(episode.season) || season) || 0,
    episode_num: Number(textOf(episode.episode_num)) || 0,
    title: textOf(episode.title),
    container_extension: extension,
    info: JSON.stringify(info),
    custom_sid: textOf(episode.custom_sid) || null,
    added: textOf(episode.added) || null,
    direct_url: client.episodeUrl(id, extension),
    plot: textOf(info.plot) || null,
    duration: Number.isFinite(duration) && duration > 0 ? duration : null,
  };
}

async function xtreamSeriesEpisodes(source: Source, seriesId: string, fetch: ProviderFetch) {
  const client = xtreamClientOf(source, fetch);
  if (client === null) throw providerError('Episodes can be fetched for Xtream sources with credentials only');
  const prefix = `${source.id}_`;
  const providerId = seriesId.startsWith(prefix) ? seriesId.slice(prefix.length) : seriesId;
  const answer = await client.getSeriesInfo(providerId);
  const seasons = typeof answer.episodes === 'object' && answer.episodes !== null ? (answer.episodes as Record<string, unknown>) : {};
  const rows = Object.entries(seasons).flatMap(([season, list]) =>
    Array.isArray(list) ? list.map((episode) => episodeRow(client, seriesId, season, episode as Record<string, unknown>)) : [],
  );
  return rows.filter((row): row is NonNullable<typeof row> => row !== null);
}

/**
 * Fetches the episodes of one series of an Xtream source or a portal (its
 * stored id) into `vodEpisodes`; rejects with an error text on failure.
 */
export async function syncSeriesEpisodes(source: Source, seriesId: string, fetch: ProviderFetch = desktopFetch): Promise<number> {
  const episodes = source.type === 'stalker' ? await portalSeriesEpisodes(source, seriesId, fetch) : await xtreamSeriesEpisodes(source, seriesId, fetch);
  await db.vodEpisodes.bulkPut(episodes);
  dbEvents.notify('vodEpisodes', 'update');
  return episodes.length;
}

/** One error toast listing the sources whose VOD sync failed; answers how many failed. */
export function showVodSyncResultToasts(results: readonly { name: string; result: { success: boolean; error?: string } }[]): number {
  const failed = results.filter((entry) => !entry.result.success);
  if (failed.length === 0) return 0;
  addToast(failed.map((entry) => `${entry.name}: ${entry.result.error ?? ''}`.trim()).join('\n'), 'error');
  return failed.length;
}

/**
 * The provider's own information of a movie (`get_vod_info`: `info` and the
 * container of `movie_data`) or of a series (`get_series_info`'s `info`);
 * null for a source that is not Xtream with credentials. Rejects when the
 * provider fails or refuses.
 */
export async function fetchVodProviderInfo(
  source: Source,
  kind: 'movie' | 'series',
  id: string | number,
  fetch: ProviderFetch = desktopFetch,
): Promise<{ info: Record<string, unknown>; containerExtension?: string } | null> {
  const client = xtreamClientOf(source, fetch);
  if (client === null) return null;
  if (kind === 'series') {
    const info = (await client.getSeriesInfo(id)).info;
    return { info: typeof info === 'object' && info !== null && !Array.isArray(info) ? (info as Record<string, unknown>) : {} };
  }
  const full = await client.getVodFullInfo(id);
  const extension = textOf(full.movie_data.container_extension).trim();
  return { info: full.info, ...(extension !== '' ? { containerExtension: extension } : {}) };
}

/** The provider's TMDB id and YouTube trailer in a title's information; either may be missing. */
export function providerTrailerInfo(info: Record<string, unknown>): { tmdbId?: string; youtubeTrailer?: string } {
  const tmdbId = (textOf(info.tmdb_id) || textOf(info.tmdb)).trim();
  const youtubeTrailer = textOf(info.youtube_trailer).trim();
  return { ...(tmdbId !== '' && tmdbId !== '0' ? { tmdbId } : {}), ...(youtubeTrailer !== '' ? { youtubeTrailer } : {}) };
}

/**
 * The TMDB id a provider keeps in a movie's information, for lookups that
 * have no id of their own; null for a source that is not Xtream with
 * credentials, a movie without one, or a provider that fails: the caller
 * then goes on without it.
 */
export async function fetchVodProviderTmdbId(source: Source, streamId: string | number, fetch: ProviderFetch = desktopFetch): Promise<string | null> {
  try {
    const answer = await fetchVodProviderInfo(source, 'movie', streamId, fetch);
    return answer === null ? null : providerTrailerInfo(answer.info).tmdbId ?? null;
  } catch {
    return null;
  }
}

/** How long a metadata match (or a failed attempt) is trusted. */
export const TMDB_MATCH_TRUST_DAYS = 30;

/** True when the last metadata match is missing or older than the trust window. */
export function isTmdbMatchStale(matchAttempted: string | null | undefined, now = Date.now()): boolean {
  if (typeof matchAttempted !== 'string' || matchAttempted.trim() === '') return true;
  const at = Date.parse(matchAttempted);
  return !Number.isFinite(at) || now - at > TMDB_MATCH_TRUST_DAYS * 86_400_000;
}
