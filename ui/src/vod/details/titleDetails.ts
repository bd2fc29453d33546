// The rules of the details dialog of the title that plays: what kind of item
// it is (a Jellyfin item, a series, an addon item), the values it shows, the
// library record behind it, the play request of a library episode, and the
// Jellyfin server's episode list.
import { db } from '../../data/database';
import type { VodRequest } from '../../player';
import { desktopFetch, type ProviderFetch } from '../../sources';
import { BACKDROP_SIZES, getTmdbApiKey, getTmdbClient, tmdbImageUrl, type MediaKind } from '../metadataService';

/** A synopsis longer than this is collapsed behind "Read more". */
export const SYNOPSIS_LIMIT = 220;

export interface AddonVideo {
  id: string;
  season?: number;
  episode?: number;
  title?: string;
  thumbnail?: string;
  released?: string;
  overview?: string;
  description?: string;
}

export interface AddonMeta {
  name?: string;
  poster?: string;
  background?: string;
  description?: string;
  year?: string | number;
  imdbRating?: string | number;
  genres?: string[];
  type?: string;
  videos?: AddonVideo[];
}

export interface JellyfinEpisode {
  id: string;
  rawId: string;
  indexNumber: number;
  parentIndexNumber: number;
  name: string;
  overview: string;
  communityRating: number | null;
  premiereDate: string;
  positionTicks: number;
  thumbnailUrl: string;
}

/** The library record of the title, when the request names one. */
export interface LibraryRecord {
  cover?: string | null;
  stream_icon?: string | null;
  tmdb_id?: string | number | null;
  imdb_id?: string | null;
}

const text = (value: unknown): string =>
  typeof value === 'string' ? value : typeof value === 'number' && Number.isFinite(value) ? String(value) : '';
const isHttp = (url: string) => /^https?:\/\//i.test(url);
const trimSlash = (url: string) => url.replace(/\/+$/, '');

export function isJellyfinItem(request: VodRequest | null, view: string | null): boolean {
  if (view === 'jellyfin' || request?.source_id === 'jellyfin') return true;
  if (text(request?.jellyfinSeriesId) !== '') return true;
  return Array.isArray(request?.jellyfinEpisodes) && request.jellyfinEpisodes.length > 0;
}

export function isSeriesItem(request: VodRequest | null, meta: AddonMeta | null): boolean {
  return meta?.type === 'series' || request?.type === 'series' || text(request?.seriesId) !== '' || text(request?.jellyfinSeriesId) !== '';
}

export function isAddonItem(view: string | null, meta: AddonMeta | null): boolean {
  return view === 'stremio' || view === 'nuvio' || (Array.isArray(meta?.videos) && meta.videos.length > 0);
}

/**
 * The Jellyfin backdrop of the item. It carries no key: the server gives
 * images without one, and an address with the key would leave it in logs.
 */
export function jellyfinBackdrop(request: VodRequest | null): string {
  const server = trimSlash(text(request?.jellyfinServerUrl));
  const id = text(request?.jellyfinSeriesId) || text(request?.jellyfinItemId);
  return server === '' || id === '' ? '' : `${server}/Items/${encodeURIComponent(id)}/Images/Backdrop?maxWidth=1920`;
}

export interface ShownTitle {
  title: string;
  poster: string;
  banner: string;
  synopsis: string;
  year: string;
  rating: string;
  genres: string[];
}

/** What the dialog shows, the addon metadata first, then the request, then the library's pictures. */
export function shownTitle(
  request: VodRequest | null,
  meta: AddonMeta | null,
  view: string | null,
  library: { record: LibraryRecord | null; tmdbBackdrop: string } = { record: null, tmdbBackdrop: '' },
): ShownTitle {
  const candidate = text(request?.backdropUrl) || text(request?.backdrop) || (isJellyfinItem(request, view) ? jellyfinBackdrop(request) : '');
  const banner =
    text(meta?.background) ||
    (isHttp(candidate) ? candidate : '') ||
    library.tmdbBackdrop ||
    text(library.record?.cover) ||
    text(library.record?.stream_icon) ||
    candidate;
  return {
    title: text(meta?.name) || text(request?.title),
    poster: text(meta?.poster) || text(request?.posterUrl),
    banner,
    synopsis: text(meta?.description) || text(request?.plot),
    year: text(meta?.year) || text(request?.year),
    rating: text(meta?.imdbRating),
    genres: Array.isArray(meta?.genres) ? meta.genres.filter((g) => typeof g === 'string').slice(0, 5) : [],
  };
}

/** Whether the library holds a record to read pictures from: not for Jellyfin, nor when the addon gave a background. */
export function wantsLibraryRecord(request: VodRequest | null, meta: AddonMeta | null, view: string | null): boolean {
  if (request === null || isJellyfinItem(request, view) || text(meta?.background) !== '') return false;
  const candidate = text(request.backdropUrl) || text(request.backdrop);
  return !isHttp(candidate);
}

/** The series record for a series with its id, the movie record for a movie with its media id. */
export async function libraryRecordOf(request: VodRequest): Promise<{ kind: MediaKind; record: LibraryRecord } | null> {
  const series = request.type === 'series' && text(request.seriesId) !== '';
  const id = series ? text(request.seriesId) : text(request.mediaId);
  if (id === '') return null;
  const rows = await db
    .query<LibraryRecord>(series ? 'SELECT * FROM vodSeries WHERE series_id = $1' : 'SELECT * FROM vodMovies WHERE stream_id = $1', [id])
    .catch(() => []);
  return rows[0] === undefined ? null : { kind: series ? 'tv' : 'movie', record: rows[0] };
}

/** The record's TMDB backdrop, when a key is set and the record names its title there. */
export async function tmdbBackdropOf(kind: MediaKind, record: LibraryRecord): Promise<string> {
  const key = getTmdbApiKey();
  const id = Number(record.tmdb_id);
  if (key === undefined || !Number.isInteger(id) || id <= 0) return '';
  const images = await getTmdbClient(key).images(kind, id);
  const path = images.backdrops?.[0]?.file_path;
  return tmdbImageUrl(path, BACKDROP_SIZES.large) ?? '';
}

interface LibraryEpisode {
  id: string;
  season_num: number | null;
  episode_num: number | null;
  title: string | null;
  direct_url?: unknown;
}

/** The play request of a library episode, the series' pictures and ids carried over. */
export function libraryEpisodeRequest(request: VodRequest, seriesId: string, episode: LibraryEpisode): VodRequest {
  const season = Number(episode.season_num) || 0;
  const number = Number(episode.episode_num) || 0;
  const name = text(episode.title).trim();
  return {
    url: text(episode.direct_url) || episode.id,
    title: text(request.title) || 'Series',
    type: 'series',
    episodeInfo: `S${season} E${number}${name === '' ? '' : ` · ${name}`}`,
    source_id: request.source_id,
    mediaId: `${seriesId}_ep_${episode.id}`,
    seriesId,
    seasonNum: season,
    episodeNum: number,
    episodeId: episode.id,
    posterUrl: request.posterUrl,
    backdropUrl: request.backdropUrl ?? request.backdrop,
    logoUrl: request.logoUrl ?? request.logo,
    tmdbId: request.tmdbId,
    imdbId: request.imdbId,
  };
}

const plainId = (id: string) => id.replace(/-/g, '');

function thumbnailOf(server: string, id: string): string {
  return server === '' || id === '' ? '' : `${server}/Items/${id}/Images/Primary?maxWidth=400`;
}

/** The request's own Jellyfin episodes, as the panel shows them at once. */
export function startingJellyfinEpisodes(request: VodRequest): JellyfinEpisode[] {
  const server = trimSlash(text(request.jellyfinServerUrl));
  const list = Array.isArray(request.jellyfinEpisodes) ? (request.jellyfinEpisodes as Record<string, unknown>[]) : [];
  return list.map((entry) => {
    const id = plainId(text(entry.id));
    return {
      id,
      rawId: text(entry.rawId) || text(entry.id),
      indexNumber: Number(entry.indexNumber) || 1,
      parentIndexNumber: Number(entry.parentIndexNumber) || 1,
      name: text(entry.name),
      overview: text(entry.overview),
      communityRating: typeof entry.communityRating === 'number' ? entry.communityRating : null,
      premiereDate: text(entry.premiereDate).slice(0, 10),
      positionTicks: Number(entry.positionTicks) || 0,
      thumbnailUrl: thumbnailOf(server, id),
    };
  });
}

export const NO_EPISODES_FOUND = 'noEpisodesFound';

/**
 * The series' episodes from the Jellyfin server. The key goes in the
 * X-Emby-Token header only, never into the address. Fails with
 * "Failed to fetch episodes (status)" on an answer that is not OK.
 */
export async function fetchJellyfinEpisodes(
  request: VodRequest,
  known: readonly JellyfinEpisode[],
  fetch: ProviderFetch = desktopFetch,
): Promise<JellyfinEpisode[]> {
  const server = trimSlash(text(request.jellyfinServerUrl));
  const seriesId = text(request.jellyfinSeriesId) || text(request.seriesId);
  const key = text(request.jellyfinApiKey);
  if (server === '' || seriesId === '') return [];
  const url = `${server}/Shows/${encodeURIComponent(seriesId)}/Episodes?Fields=Overview,PrimaryImageAspectRatio,CommunityRating,PremiereDate`;
  const headers: Record<string, string> = { Accept: 'application/json' };
  if (key !== '') headers['X-Emby-Token'] = key;
  const answer = await fetch(url, headers);
  if (answer.status < 200 || answer.status > 299) throw new Error(`Failed to fetch episodes (${answer.status})`);
  const items = (JSON.parse(answer.text) as { Items?: unknown }).Items;
  if (!Array.isArray(items)) return [];
  const positions = new Map(known.map((e) => [e.id.toLowerCase(), e.positionTicks]));
  return (items as Record<string, unknown>[]).map((item) => {
    const id = plainId(text(item.Id));
    const own = Number((item.UserData as { PlaybackPositionTicks?: unknown } | undefined)?.PlaybackPositionTicks) || 0;
    return {
      id,
      rawId: text(item.Id),
      indexNumber: Number(item.IndexNumber) || 1,
      parentIndexNumber: Number(item.ParentIndexNumber) || 1,
      name: text(item.Name),
      overview: text(item.Overview),
      communityRating: Number.isFinite(Number(item.CommunityRating)) && item.CommunityRating !== null && item.CommunityRating !== undefined ? Number(item.CommunityRating) : null,
      premiereDate: text(item.PremiereDate).slice(0, 10),
      positionTicks: own > 0 ? own : positions.get(id.toLowerCase()) ?? 0,
      thumbnailUrl: thumbnailOf(server, id),
    };
  });
}
