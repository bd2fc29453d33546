// TVmaze, the free show-information service, as the series pages use it for
// a series the movie-metadata service cannot be asked about (no key, or no
// match): its picture, plot, genres, rating, cast and episode stills. Plain
// GETs through the desktop's HTTP plugin (its proxy and address rules); a
// test run moves the service to this machine through the endpoints the
// desktop hands the page. Answers are kept for 30 minutes, so going back and
// forth between titles asks once.
import { endpointFor } from '../bridge/endpoints';
import { desktopFetch, type ProviderFetch } from '../sources';

export const TVMAZE_SERVICE = 'tvmaze';
const REAL_BASE = 'https://api.tvmaze.com';
export const TVMAZE_CACHE_MS = 30 * 60 * 1000;
const CAST_NAMES = 5;

interface TvmazeImage {
  medium?: string | null;
  original?: string | null;
}

export interface TvmazeShow {
  id: number;
  name?: string;
  genres?: string[];
  status?: string;
  premiered?: string | null;
  rating?: { average?: number | null } | null;
  externals?: { imdb?: string | null; thetvdb?: number | null } | null;
  image?: TvmazeImage | null;
  summary?: string | null;
  _embedded?: { cast?: TvmazeCastMember[] };
}

export interface TvmazeSearchHit {
  score?: number;
  show: TvmazeShow;
}

export interface TvmazeCastMember {
  person?: { id?: number; name?: string; image?: TvmazeImage | null };
  character?: { name?: string } | null;
}

export interface TvmazeEpisode {
  id?: number;
  season?: number;
  number?: number | null;
  name?: string;
  airdate?: string | null;
  rating?: { average?: number | null } | null;
  image?: TvmazeImage | null;
  summary?: string | null;
}

/** What a look-up found of a show, its texts free of markup. */
export interface TvmazeShowLookup {
  found: true;
  showId: number;
  title: string;
  overview?: string;
  genres?: string;
  backdrop?: string;
  poster?: string;
  rating?: number;
  year?: number;
  status?: string;
  cast: string[];
  imdbId?: string;
  tvdbId?: string;
}

const answers = new Map<string, { at: number; answer: Promise<unknown> }>();
let fetcher: ProviderFetch = desktopFetch;

/** For tests: forgets every kept answer and, with a fetch, asks through it from now on. */
export function resetTvmazeForTests(fetch: ProviderFetch = desktopFetch): void {
  answers.clear();
  fetcher = fetch;
}

class TvmazeStatus extends Error {
  constructor(readonly status: number) {
    super(`HTTP ${status}`);
  }
}

/** One GET of the service, kept for 30 minutes under `key`; a failure is not kept. */
function cachedGet<T>(key: string, path: string): Promise<T> {
  const now = Date.now();
  const kept = answers.get(key);
  if (kept !== undefined && now - kept.at < TVMAZE_CACHE_MS) return kept.answer as Promise<T>;
  const asked = (async () => {
    const answer = await fetcher(`${endpointFor(TVMAZE_SERVICE, REAL_BASE)}${path}`, { Accept: 'application/json' });
    if (answer.status < 200 || answer.status > 299) throw new TvmazeStatus(answer.status);
    return JSON.parse(answer.text) as T;
  })();
  answers.set(key, { at: now, answer: asked });
  asked.catch(() => {
    if (answers.get(key)?.answer === asked) answers.delete(key);
  });
  return asked;
}

const statusOf = (error: unknown) => (error instanceof TvmazeStatus ? error.status : undefined);

/** A summary as the service sends it (HTML) as plain text: tags removed, the common entities read. */
export function stripHtml(html: unknown): string | undefined {
  if (typeof html !== 'string') return undefined;
  const text = html
    .replace(/<[^>]*>/g, ' ')
    .replace(/&nbsp;/g, ' ')
    .replace(/&quot;/g, '"')
    .replace(/&#0*39;|&apos;/g, "'")
    .replace(/&lt;/g, '<')
    .replace(/&gt;/g, '>')
    .replace(/&amp;/g, '&')
    .replace(/\s+/g, ' ')
    .trim();
  return text === '' ? undefined : text;
}

export async function tvmazeSearchShows(query: string): Promise<TvmazeSearchHit[]> {
  try {
    const hits = await cachedGet<unknown>(`search_${encodeURIComponent(query)}`, `/search/shows?q=${encodeURIComponent(query)}`);
    return Array.isArray(hits) ? (hits as TvmazeSearchHit[]).filter((hit) => typeof hit?.show?.id === 'number') : [];
  } catch (error) {
    throw new Error(`TVMaze search failed: ${statusOf(error) ?? String(error)}`);
  }
}

/** The one show the service names for a title; null when it knows none (404). */
export async function tvmazeSingleSearch(query: string): Promise<TvmazeShow | null> {
  try {
    const show = await cachedGet<TvmazeShow>(`single_search_${encodeURIComponent(query)}`, `/singlesearch/shows?q=${encodeURIComponent(query)}`);
    return typeof show?.id === 'number' ? show : null;
  } catch (error) {
    if (statusOf(error) === 404) return null;
    throw new Error(`TVMaze single search failed: ${statusOf(error) ?? String(error)}`);
  }
}

/** A show's cast; empty when the service cannot say. */
export async function tvmazeShowCast(showId: number): Promise<TvmazeCastMember[]> {
  const cast = await cachedGet<unknown>(`cast_${showId}`, `/shows/${showId}/cast`).catch(() => []);
  return Array.isArray(cast) ? (cast as TvmazeCastMember[]) : [];
}

/** A show's episodes; empty when the service cannot say. */
export async function tvmazeShowEpisodes(showId: number): Promise<TvmazeEpisode[]> {
  const episodes = await cachedGet<unknown>(`episodes_${showId}`, `/shows/${showId}/episodes`).catch(() => []);
  return Array.isArray(episodes) ? (episodes as TvmazeEpisode[]) : [];
}

const castNames = (cast: readonly TvmazeCastMember[]) =>
  cast
    .map((member) => member.person?.name?.trim() ?? '')
    .filter((name) => name !== '')
    .slice(0, CAST_NAMES);

function lookupOf(show: TvmazeShow): TvmazeShowLookup {
  const image = show.image?.original || show.image?.medium || undefined;
  const rating = show.rating?.average;
  const year = Number.parseInt(String(show.premiered ?? '').slice(0, 4), 10);
  const genres = (show.genres ?? []).filter((g) => typeof g === 'string' && g.trim() !== '').join(', ');
  return {
    found: true,
    showId: show.id,
    title: String(show.name ?? ''),
    overview: stripHtml(show.summary),
    genres: genres === '' ? undefined : genres,
    backdrop: image,
    poster: image,
    rating: typeof rating === 'number' && rating > 0 ? rating : undefined,
    year: Number.isFinite(year) ? year : undefined,
    status: show.status || undefined,
    cast: castNames(show._embedded?.cast ?? []),
    imdbId: show.externals?.imdb || undefined,
    tvdbId: show.externals?.thetvdb ? String(show.externals.thetvdb) : undefined,
  };
}

/** The show of a title: the service's single answer, else its search hit with the highest score; null when none. */
export async function lookupTvmazeShow(title: string): Promise<TvmazeShowLookup | null> {
  const query = title.trim();
  if (query === '') return null;
  const single = await tvmazeSingleSearch(query).catch(() => null);
  if (single !== null) return lookupOf(single);
  const hits = await tvmazeSearchShows(query).catch(() => []);
  const best = hits.reduce<TvmazeSearchHit | undefined>((top, hit) => (top === undefined || (hit.score ?? 0) > (top.score ?? 0) ? hit : top), undefined);
  return best === undefined ? null : lookupOf(best.show);
}

/** As `lookupTvmazeShow`, with the cast taken from the show's cast list. */
export async function lookupTvmazeShowWithCast(title: string): Promise<TvmazeShowLookup | null> {
  const show = await lookupTvmazeShow(title);
  if (show === null) return null;
  const cast = castNames(await tvmazeShowCast(show.showId));
  return cast.length > 0 ? { ...show, cast } : show;
}
