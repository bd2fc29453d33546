// What the player hands the scrobble service, and the answers of its reads.

export interface ScrobbleMedia {
  title: string;
  year?: number | string | null;
  imdbId?: string | null;
  tmdbId?: number | null;
  type: 'movie' | 'series';
  season?: number | null;
  episode?: number | null;
  /** "jellyfin" for playback that comes from Jellyfin, whose switches gate it. */
  sourceId?: string | null;
  /** 0-100. */
  progressPercent?: number;
}

export type ScrobbleAction = 'start' | 'pause' | 'stop';

/** The outcome of one poll of a sign-in: pending while neither success nor error. */
export interface PollResult {
  success: boolean;
  error?: string;
  accessToken?: string;
}

/** A Trakt row's item, in the addon views' item form. */
export interface CatalogItem {
  id: string;
  type: 'movie' | 'series';
  name: string;
  poster: string;
  imdbRating?: string;
  year?: number;
  releaseInfo?: string;
  progress?: number;
  traktSeason?: number;
  traktEpisode?: number;
}

export interface CatalogPage {
  items: CatalogItem[];
  hasMore: boolean;
}

export interface TraktList {
  id: { trakt: number | null; slug: string };
  name: string;
}

const clamp = (percent: number) => Math.min(100, Math.max(0, Number.isFinite(percent) ? percent : 0));

/** The ids both services take: the IMDb id when it is one, the TMDB id when it is a positive number. */
export function mediaIds(media: ScrobbleMedia): { imdb?: string; tmdb?: number } | undefined {
  const ids: { imdb?: string; tmdb?: number } = {};
  if (typeof media.imdbId === 'string' && media.imdbId.startsWith('tt')) ids.imdb = media.imdbId;
  if (typeof media.tmdbId === 'number' && Number.isFinite(media.tmdbId) && media.tmdbId > 0) ids.tmdb = media.tmdbId;
  return ids.imdb === undefined && ids.tmdb === undefined ? undefined : ids;
}

function wholeYear(year: ScrobbleMedia['year']): number | undefined {
  const value = typeof year === 'string' ? Number.parseInt(year, 10) : year;
  return typeof value === 'number' && Number.isInteger(value) ? value : undefined;
}

/** The scrobble body both services share; Simkl also names the show's year and rounds the progress. */
export function scrobbleBody(media: ScrobbleMedia, percent: number, service: 'trakt' | 'simkl'): Record<string, unknown> {
  const progress = service === 'simkl' ? Math.round(clamp(percent) * 100) / 100 : clamp(percent);
  const ids = mediaIds(media);
  const year = wholeYear(media.year);
  if (media.type === 'movie') return { progress, movie: { title: media.title, year, ids } };
  return {
    progress,
    show: service === 'simkl' ? { title: media.title, year, ids } : { title: media.title, ids },
    episode: { season: media.season ?? 1, number: media.episode ?? 1 },
  };
}
