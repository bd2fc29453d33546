// Trakt's catalogues and the user's lists as rows of the addon and Nuvio
// views: each page read once per half hour (the resume row, which changes
// as the user watches, always afresh), items in the addon item form, and a
// history that names each title once.
import { posterUrl } from './config';
import { traktConnected, type TraktAccount } from './trakt';
import type { CatalogItem, CatalogPage, TraktList } from './types';

export const PAGE_SIZE = 30;
export const CATALOG_CACHE_MS = 30 * 60 * 1000;

export interface TraktCatalog {
  key: string;
  label: string;
  description: string;
  group: 'Your Library' | 'Recommendations' | 'Trending & Popular';
  path: string;
}

const row = (key: string, label: string, description: string, group: TraktCatalog['group'], path: string): TraktCatalog => ({
  key,
  label,
  description,
  group,
  path,
});

/** The rows Trakt offers, in their base order; labels and descriptions are shown as they stand. */
export const TRAKT_CATALOGS: readonly TraktCatalog[] = [
  row('playback', 'Resume Watching', 'In-progress movies and episodes from your Trakt playback history', 'Your Library', '/sync/playback'),
  row('watchlist', 'Watchlist', 'Items you have saved to watch later', 'Your Library', '/users/me/watchlist'),
  row('history', 'History', 'Items you have watched', 'Your Library', '/users/me/history'),
  row('collection-movies', 'Movie Collection', 'Movies in your collection', 'Your Library', '/users/me/collection/movies'),
  row('collection-shows', 'Show Collection', 'Shows in your collection', 'Your Library', '/users/me/collection/shows'),
  row('recommendations-movies', 'Movie Recommendations', 'Personalized movie recommendations from Trakt', 'Recommendations', '/recommendations/movies'),
  row('recommendations-shows', 'Show Recommendations', 'Personalized show recommendations from Trakt', 'Recommendations', '/recommendations/shows'),
  row('trending-movies', 'Trending Movies', 'Movies trending right now on Trakt', 'Trending & Popular', '/movies/trending'),
  row('trending-shows', 'Trending Shows', 'Shows trending right now on Trakt', 'Trending & Popular', '/shows/trending'),
  row('popular-movies', 'Popular Movies', 'All-time popular movies on Trakt', 'Trending & Popular', '/movies/popular'),
  row('popular-shows', 'Popular Shows', 'All-time popular shows on Trakt', 'Trending & Popular', '/shows/popular'),
  row('watched-movies', 'Most Watched Movies', 'Most watched movies this week on Trakt', 'Trending & Popular', '/movies/watched'),
  row('watched-shows', 'Most Watched Shows', 'Most watched shows this week on Trakt', 'Trending & Popular', '/shows/watched'),
  row('anticipated-movies', 'Most Anticipated Movies', 'Most anticipated upcoming movies on Trakt', 'Trending & Popular', '/movies/anticipated'),
  row('anticipated-shows', 'Most Anticipated Shows', 'Most anticipated upcoming shows on Trakt', 'Trending & Popular', '/shows/anticipated'),
];

const EMPTY: CatalogPage = { items: [], hasMore: false };

type Json = Record<string, unknown>;
const isObject = (value: unknown): value is Json => typeof value === 'object' && value !== null && !Array.isArray(value);
const numberOf = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : undefined);

function titleOf(entry: Json): Json {
  if (isObject(entry.movie)) return entry.movie;
  if (isObject(entry.show)) return entry.show;
  return entry;
}

function imdbOf(entry: Json): string | undefined {
  const ids = titleOf(entry).ids;
  const imdb = isObject(ids) ? ids.imdb : undefined;
  return typeof imdb === 'string' && imdb !== '' ? imdb : undefined;
}

function typeOf(entry: Json, key: string): CatalogItem['type'] {
  if (entry.type === 'movie') return 'movie';
  if (entry.type === 'show' || entry.type === 'episode' || entry.type === 'series') return 'series';
  if (isObject(entry.movie)) return 'movie';
  if (isObject(entry.show)) return 'series';
  return key.includes('movie') ? 'movie' : 'series';
}

/** One answer entry as an item; nothing for a title without an IMDb id. */
export function catalogItem(entry: Json, key: string): CatalogItem | undefined {
  const id = imdbOf(entry);
  if (id === undefined) return undefined;
  const title = titleOf(entry);
  const rating = numberOf(title.rating);
  const year = numberOf(title.year);
  const item: CatalogItem = {
    id,
    type: typeOf(entry, key),
    name: typeof title.title === 'string' ? title.title : '',
    poster: posterUrl(id),
    imdbRating: rating !== undefined ? rating.toFixed(1) : typeof title.rating === 'string' ? title.rating : undefined,
    year,
    releaseInfo: year !== undefined ? String(year) : undefined,
  };
  if (key === 'playback') item.progress = numberOf(entry.progress);
  const episode = isObject(entry.episode) ? entry.episode : undefined;
  if ((key === 'history' || key === 'playback') && episode !== undefined) {
    const season = numberOf(episode.season) ?? 0;
    const number = numberOf(episode.number) ?? 0;
    item.traktSeason = season;
    item.traktEpisode = number;
    item.name = `${item.name} — S${season}:E${number}`;
    item.releaseInfo = `S${season}:E${number}`;
  }
  return item;
}

/** History names a title once: a show by its latest watched episode, a movie by its first entry. */
export function dedupeHistory(entries: Json[]): Json[] {
  const kept = new Map<string, Json>();
  const order: string[] = [];
  for (const entry of entries) {
    const id = imdbOf(entry);
    if (id === undefined) continue;
    const held = kept.get(id);
    if (held === undefined) {
      kept.set(id, entry);
      order.push(id);
    } else if (!isObject(entry.movie) && String(entry.watched_at ?? '') > String(held.watched_at ?? '')) {
      kept.set(id, entry);
    }
  }
  return order.map((id) => kept.get(id) as Json);
}

/** A page of items; `answered` is how many entries the service sent, before any were folded or dropped. */
const pageOf = (entries: Json[], key: string, answered: number): CatalogPage => ({
  items: entries.map((entry) => catalogItem(entry, key)).filter((item): item is CatalogItem => item !== undefined),
  hasMore: answered >= PAGE_SIZE,
});

export class TraktCatalogs {
  private readonly pages = new Map<string, { data: CatalogPage; time: number }>();
  private readonly listPages = new Map<string, { data: CatalogPage; time: number }>();

  constructor(private readonly account: TraktAccount) {}

  private cached(cache: Map<string, { data: CatalogPage; time: number }>, key: string): CatalogPage | undefined {
    const entry = cache.get(key);
    return entry !== undefined && Date.now() - entry.time < CATALOG_CACHE_MS ? entry.data : undefined;
  }

  private async entries(path: string): Promise<Json[] | undefined> {
    try {
      const answer = await this.account.authorizedFetch(path);
      if (answer === null || !answer.ok || !Array.isArray(answer.json)) return undefined;
      return answer.json.filter(isObject);
    } catch {
      return undefined;
    }
  }

  async fetchCatalog(key: string, page = 1): Promise<CatalogPage> {
    const cacheKey = `${key}:${page}`;
    if (key !== 'playback') {
      const held = this.cached(this.pages, cacheKey);
      if (held !== undefined) return held;
    }
    const catalog = TRAKT_CATALOGS.find((entry) => entry.key === key);
    if (!traktConnected() || catalog === undefined) return EMPTY;
    const entries = await this.entries(`${catalog.path}?limit=${PAGE_SIZE}&page=${page}`);
    if (entries === undefined) return EMPTY;
    const data = pageOf(key === 'history' ? dedupeHistory(entries) : entries, key, entries.length);
    if (key !== 'playback') this.pages.set(cacheKey, { data, time: Date.now() });
    return data;
  }

  async fetchLists(): Promise<TraktList[]> {
    const entries = await this.entries('/users/me/lists');
    if (entries === undefined) return [];
    return entries.flatMap((entry) => {
      const ids = isObject(entry.ids) ? entry.ids : {};
      const slug = typeof ids.slug === 'string' ? ids.slug : '';
      if (slug === '') return [];
      return [{ id: { trakt: numberOf(ids.trakt) ?? null, slug }, name: typeof entry.name === 'string' ? entry.name : slug }];
    });
  }

  async fetchListCatalog(slug: string, page = 1): Promise<CatalogPage> {
    const cacheKey = `${slug}:${page}`;
    const held = this.cached(this.listPages, cacheKey);
    if (held !== undefined) return held;
    const entries = await this.entries(`/users/me/lists/${encodeURIComponent(slug)}/items?limit=${PAGE_SIZE}&page=${page}`);
    if (entries === undefined) return EMPTY;
    const typed = entries.map((entry) => ({ ...entry, type: entry.type === 'movie' || isObject(entry.movie) ? 'movie' : 'series' }));
    const data = pageOf(typed, 'list', entries.length);
    this.listPages.set(cacheKey, { data, time: Date.now() });
    return data;
  }
}
