// The movie-metadata service as the detail pages use it: one client per
// access token, every request in the user's metadata language, and the
// service's image addresses. Requests travel through the desktop's HTTP
// plugin (its proxy and address rules); a test run moves the service to this
// machine through the endpoints the desktop hands the page.
import { endpointFor } from '../bridge/endpoints';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { desktopFetch, type ProviderFetch } from '../sources';

export const METADATA_SERVICE = 'metadata';
export const METADATA_IMAGES_SERVICE = 'metadata-images';
const REAL_API_BASE = 'https://api.themoviedb.org/3';
const REAL_IMAGE_BASE = 'https://image.tmdb.org/t/p';

export const POSTER_SIZES = { small: 'w185', medium: 'w342', large: 'w500', full: 'original' } as const;
export const BACKDROP_SIZES = { small: 'w300', medium: 'w780', large: 'w1280', full: 'original' } as const;

/**
 * The address of a service image: nothing for an empty or placeholder
 * value, a web address as it is, else the image base with the size.
 */
export function tmdbImageUrl(path: unknown, size: string = POSTER_SIZES.medium): string | undefined {
  if (typeof path !== 'string') return undefined;
  const value = path.trim();
  if (value === '' || value === '[]' || value === 'null' || value === 'undefined') return undefined;
  if (/^https?:\/\//i.test(value)) return value;
  const base = endpointFor(METADATA_IMAGES_SERVICE, REAL_IMAGE_BASE);
  return `${base}/${size}${value.startsWith('/') ? value : `/${value}`}`;
}

export class MetadataError extends Error {
  constructor(
    message: string,
    /** The service's failure status, when it answered one. */
    readonly status?: number,
  ) {
    super(message);
  }
}

export interface TmdbSearchResult {
  id: number;
  title?: string;
  name?: string;
  release_date?: string;
  first_air_date?: string;
  popularity?: number;
  poster_path?: string | null;
  backdrop_path?: string | null;
  vote_average?: number;
}

export interface TmdbDetails {
  id: number;
  overview?: string;
  vote_average?: number;
  genres?: { id: number; name: string }[];
  backdrop_path?: string | null;
  imdb_id?: string | null;
  external_ids?: { imdb_id?: string | null };
  original_language?: string;
  spoken_languages?: { iso_639_1?: string; english_name?: string; name?: string }[];
  production_countries?: { iso_3166_1?: string; name?: string }[];
  origin_country?: string[];
}

export interface TmdbCredits {
  cast?: { id: number; name: string; character?: string; profile_path?: string | null }[];
  crew?: { id: number; name: string; job?: string }[];
}

export interface TmdbImages {
  logos?: { file_path: string; iso_639_1?: string | null }[];
  backdrops?: { file_path: string }[];
}

export interface TmdbVideos {
  results?: { key?: string; site?: string; type?: string }[];
}

export interface TmdbFindResult {
  movie_results?: { id: number }[];
  tv_results?: { id: number }[];
}

export type MediaKind = 'movie' | 'tv';

export class TmdbClient {
  constructor(
    readonly key: string,
    private readonly fetch: ProviderFetch = desktopFetch,
    private readonly language: () => string = () => String(useSettingsStore.getState().tmdbLanguage || 'en-US'),
  ) {}

  /** A GET of the service; a request without a language gets the user's. */
  async get<T>(path: string, params: Record<string, string | number | undefined> = {}): Promise<T> {
    const query = new URLSearchParams();
    for (const [name, value] of Object.entries(params)) if (value !== undefined && value !== '') query.set(name, String(value));
    if (!query.has('language')) query.set('language', this.language());
    const base = endpointFor(METADATA_SERVICE, REAL_API_BASE);
    // The token travels in the header only, so no address that is logged carries it.
    const answer = await this.fetch(`${base}${path}?${query.toString()}`, {
      Authorization: `Bearer ${this.key}`,
      Accept: 'application/json',
    });
    if (answer.status < 200 || answer.status > 299) throw new MetadataError(`The metadata service answered HTTP ${answer.status}`, answer.status);
    try {
      return JSON.parse(answer.text) as T;
    } catch {
      throw new MetadataError("The metadata service's answer is not valid JSON");
    }
  }

  async search(kind: MediaKind, query: string, year?: number | null): Promise<TmdbSearchResult[]> {
    const yearParam = year ? (kind === 'movie' ? { year } : { first_air_date_year: year }) : {};
    const answer = await this.get<{ results?: TmdbSearchResult[] }>(`/search/${kind}`, { query, ...yearParam });
    return Array.isArray(answer.results) ? answer.results : [];
  }

  details(kind: MediaKind, id: number): Promise<TmdbDetails> {
    return this.get<TmdbDetails>(`/${kind}/${id}`, kind === 'tv' ? { append_to_response: 'external_ids' } : {});
  }

  credits(kind: MediaKind, id: number): Promise<TmdbCredits> {
    return this.get<TmdbCredits>(`/${kind}/${id}/credits`);
  }

  videos(kind: MediaKind, id: number): Promise<TmdbVideos> {
    return this.get<TmdbVideos>(`/${kind}/${id}/videos`);
  }

  /** The titles the service knows under an IMDb id. */
  findByImdb(imdbId: string): Promise<TmdbFindResult> {
    return this.get<TmdbFindResult>(`/find/${encodeURIComponent(imdbId)}`, { external_source: 'imdb_id' });
  }

  /** Titles the service finds like this one. */
  async similar(kind: MediaKind, id: number): Promise<TmdbSearchResult[]> {
    const answer = await this.get<{ results?: TmdbSearchResult[] }>(`/${kind}/${id}/similar`);
    return Array.isArray(answer.results) ? answer.results : [];
  }

  images(kind: MediaKind, id: number): Promise<TmdbImages> {
    // Logos of every language: the page picks English, else the first.
    return this.get<TmdbImages>(`/${kind}/${id}/images`, { include_image_language: 'en,null' });
  }
}

export interface TmdbPerson {
  id: number;
  name?: string;
  popularity?: number;
}

export type TrendingWindow = 'day' | 'week';

const LIST_TTL_MS = 30 * 60_000;
const listCache = new Map<string, { at: number; list: TmdbSearchResult[] }>();

/** Forgets the cached lists (a new key, or a test). */
export function clearTmdbListCache(): void {
  listCache.clear();
}

// The lists change slowly and every sync asks for the same ones: each is
// kept 30 minutes per key and name.
async function cachedList(client: TmdbClient, name: string, path: string, params: Record<string, string | number> = {}) {
  const key = `${client.key}\u0000${name}`;
  const hit = listCache.get(key);
  if (hit !== undefined && Date.now() - hit.at < LIST_TTL_MS) return hit.list;
  const answer = await client.get<{ results?: TmdbSearchResult[] }>(path, params);
  const list = Array.isArray(answer.results) ? answer.results : [];
  listCache.set(key, { at: Date.now(), list });
  return list;
}

const LIST_NAMES: Record<MediaKind, string> = { movie: 'movies', tv: 'tv' };

/** Trending titles of a time window; cached. */
export function trendingList(client: TmdbClient, kind: MediaKind, window: TrendingWindow = 'week') {
  return cachedList(client, `${LIST_NAMES[kind]}_trending_${window}`, `/trending/${kind}/${window}`);
}

/** Popular titles, one page; cached. */
export function popularList(client: TmdbClient, kind: MediaKind, page = 1) {
  return cachedList(client, `${LIST_NAMES[kind]}_popular_${page}`, `/${kind}/popular`, { page });
}

/** Top-rated titles, one page; cached. */
export function topRatedList(client: TmdbClient, kind: MediaKind, page = 1) {
  return cachedList(client, `${LIST_NAMES[kind]}_toprated_${page}`, `/${kind}/top_rated`, { page });
}

/** True when the service accepts the key (its configuration call succeeds). */
export async function validateTmdbKey(key: string, fetch: ProviderFetch = desktopFetch): Promise<boolean> {
  try {
    await new TmdbClient(key, fetch).get('/configuration');
    return true;
  } catch {
    return false;
  }
}

/** The most popular person the service finds under a name, or nothing. */
export async function findPersonIdByName(key: string, name: string): Promise<number | undefined> {
  const answer = await getTmdbClient(key).get<{ results?: TmdbPerson[] }>('/search/person', { query: name });
  const people = Array.isArray(answer.results) ? answer.results : [];
  let best: TmdbPerson | undefined;
  for (const person of people) if (best === undefined || (person.popularity ?? 0) > (best.popularity ?? 0)) best = person;
  return best?.id;
}

let client: TmdbClient | null = null;

/** The client of a token; a new one only when the token changed. */
export function getTmdbClient(key: string): TmdbClient {
  if (client === null || client.key !== key) client = new TmdbClient(key);
  return client;
}

/** The user's metadata token, or nothing. */
export function getTmdbApiKey(): string | undefined {
  const key = useSettingsStore.getState().tmdbApiKey;
  return typeof key === 'string' && key.trim() !== '' ? key.trim() : undefined;
}

const LANGUAGE_CODES: Record<string, string> = {
  kor: 'ko', chn: 'zh', zho: 'zh', chi: 'zh', eng: 'en', jpn: 'ja', fre: 'fr', fra: 'fr', ger: 'de', deu: 'de',
  spa: 'es', ita: 'it', por: 'pt', rus: 'ru', hin: 'hi', ara: 'ar', tur: 'tr', dut: 'nl', nld: 'nl', pol: 'pl',
  swe: 'sv', dan: 'da', fin: 'fi', nor: 'no', cze: 'cs', ces: 'cs', gre: 'el', ell: 'el', heb: 'he', hun: 'hu',
  ind: 'id', tha: 'th', vie: 'vi', ukr: 'uk', cat: 'ca', ron: 'ro', rum: 'ro', slk: 'sk', slo: 'sk', bul: 'bg',
  hrv: 'hr', srp: 'sr', tam: 'ta', tel: 'te', mal: 'ml', kan: 'kn', mar: 'mr', ben: 'bn', pan: 'pa', guj: 'gu',
  urd: 'ur', fas: 'fa', per: 'fa', fil: 'tl', tgl: 'tl',
};

function englishName(type: 'language' | 'region', code: string): string | undefined {
  try {
    const name = new Intl.DisplayNames(['en'], { type }).of(code);
    return name !== undefined && name.toLowerCase() !== code.toLowerCase() ? name : undefined;
  } catch {
    return undefined;
  }
}

/** "ger" -> German; a spoken-languages list wins; a written-out name stays as it is. */
export function languageDisplayName(
  code: string | null | undefined,
  spoken?: readonly { iso_639_1?: string; english_name?: string; name?: string }[],
): string | undefined {
  const text = (code ?? '').trim();
  if (text === '') return undefined;
  const lower = text.toLowerCase();
  const short = LANGUAGE_CODES[lower] ?? lower;
  const entry = spoken?.find((s) => s.iso_639_1 === short || s.iso_639_1 === text);
  if (entry !== undefined && (entry.english_name || entry.name)) return entry.english_name || entry.name;
  const named = englishName('language', short);
  if (named !== undefined) return named;
  if (text.length > 3 && /^\p{Lu}\p{Ll}/u.test(text)) return text;
  return text.charAt(0).toUpperCase() + text.slice(1);
}

function countryName(code: string): string | undefined {
  const upper = code.trim().toUpperCase();
  if (upper === '') return undefined;
  if (upper === 'USA') return 'United States';
  if (upper === 'UK') return 'United Kingdom';
  return upper.length === 2 ? englishName('region', upper) : undefined;
}

/** Origin country codes win, then production countries, then a text read as one code. */
export function countryDisplayName(
  countries: readonly { iso_3166_1?: string; name?: string }[] | string | null | undefined,
  originCodes?: readonly string[],
): string | undefined {
  if (originCodes !== undefined && originCodes.length > 0) {
    const names = originCodes.map(countryName).filter((n): n is string => n !== undefined);
    if (names.length > 0) return names.join(', ');
  }
  if (Array.isArray(countries)) {
    const names = countries
      .map((c) => (c.iso_3166_1 ? (countryName(c.iso_3166_1) ?? c.name) : c.name))
      .filter((n): n is string => typeof n === 'string' && n !== '');
    return names.length > 0 ? names.join(', ') : undefined;
  }
  return typeof countries === 'string' ? countryName(countries) : undefined;
}
