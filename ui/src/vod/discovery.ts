// What the streaming-service pages and the person pages read from the
// movie-metadata service: its discovery search by watch provider, a person's
// details with their credits, and how those credits are grouped. Titles from
// the service are no library titles: choosing one searches the library.
import type { VodKind } from './browse';
import { BACKDROP_SIZES, MetadataError, POSTER_SIZES, tmdbImageUrl, type MediaKind, type TmdbClient } from './metadataService';
import { streamingFilterValue, type StreamingService } from './streamingServices';

/** A catalogue title of the metadata service, as the discovery views show it. */
export interface DiscoveryItem {
  id: string;
  type: VodKind;
  name: string;
  poster?: string;
  background?: string;
  description: string;
  releaseInfo: string;
  imdbRating?: string;
}

export interface ServiceCategory {
  id: string;
  movies: boolean;
  series: boolean;
  movieGenres: readonly number[];
  seriesGenres: readonly number[];
}

const category = (id: string, movies: boolean, series: boolean, movieGenres: number[] = [], seriesGenres: number[] = []): ServiceCategory => ({
  id,
  movies,
  series,
  movieGenres,
  seriesGenres,
});

export const SERVICE_CATEGORIES: readonly ServiceCategory[] = [
  category('all', true, true),
  category('movies', true, false),
  category('tv', false, true),
  category('docs', true, true, [99], [99]),
  category('anim', true, true, [16], [16]),
  category('kids', true, true, [10751], [10751]),
  category('reality', false, true, [], [10764]),
  category('action', true, true, [28], [10759]),
  category('comedy', true, true, [35], [35]),
  category('drama', true, true, [18], [18]),
  category('horror', true, true, [27], [9648]),
  category('scifi', true, true, [878], [10765]),
  category('thriller', true, false, [53]),
  category('romance', true, false, [10749]),
];

/**
 * The categories a page offers: a movies page only those that fetch movies
 * (and asks for no series), a series page only those that fetch series (and
 * asks for no movies); the kind-named categories are left out on both, since
 * the page already is one kind.
 */
export function serviceCategoriesFor(pageType: VodKind | undefined): ServiceCategory[] {
  if (pageType === 'movie') {
    return SERVICE_CATEGORIES.filter((c) => c.movies && !['tv', 'reality', 'movies'].includes(c.id)).map((c) => ({ ...c, series: false }));
  }
  if (pageType === 'series') {
    return SERVICE_CATEGORIES.filter((c) => c.series && !['movies', 'thriller', 'romance', 'tv'].includes(c.id)).map((c) => ({ ...c, movies: false }));
  }
  return [...SERVICE_CATEGORIES];
}

export const SERVICE_PAGES_PER_VIEW_PAGE = 4;

interface TmdbListEntry {
  id: number;
  title?: string;
  name?: string;
  overview?: string;
  poster_path?: string | null;
  backdrop_path?: string | null;
  release_date?: string;
  first_air_date?: string;
  vote_average?: number;
}

/** A service result as a discovery item; nothing without a poster. */
export function discoveryItemOf(entry: TmdbListEntry, type: VodKind, backdropSize: string = BACKDROP_SIZES.medium): DiscoveryItem | null {
  const poster = tmdbImageUrl(entry.poster_path, POSTER_SIZES.medium);
  if (poster === undefined) return null;
  const date = (type === 'movie' ? entry.release_date : entry.first_air_date) ?? entry.release_date ?? entry.first_air_date ?? '';
  const vote = Number(entry.vote_average);
  return {
    id: `tmdb:${entry.id}`,
    type,
    name: String(entry.title ?? entry.name ?? ''),
    poster,
    background: tmdbImageUrl(entry.backdrop_path, backdropSize),
    description: String(entry.overview ?? ''),
    releaseInfo: date.slice(0, 4),
    imdbRating: Number.isFinite(vote) && vote > 0 ? vote.toFixed(1) : undefined,
  };
}

/** Appends the new items that are not listed yet. */
export function appendUnique(list: readonly DiscoveryItem[], more: readonly DiscoveryItem[]): DiscoveryItem[] {
  const seen = new Set(list.map((item) => item.id));
  const out = [...list];
  for (const item of more) {
    if (seen.has(item.id)) continue;
    seen.add(item.id);
    out.push(item);
  }
  return out;
}

async function discoverPage(client: TmdbClient, kind: MediaKind, service: StreamingService, genres: readonly number[], page: number) {
  try {
    const answer = await client.get<{ results?: TmdbListEntry[] }>(`/discover/${kind}`, {
      with_watch_providers: streamingFilterValue(service),
      watch_region: 'US',
      with_watch_monetization_types: 'flatrate|free|ads',
      sort_by: 'popularity.desc',
      include_adult: 'false',
      page,
      with_genres: genres.length > 0 ? genres.join(',') : undefined,
    });
    return Array.isArray(answer.results) ? answer.results : [];
  } catch (error) {
    if (error instanceof MetadataError && error.status !== undefined) throw new Error(`TMDB responded with status ${error.status}`);
    throw error;
  }
}

/**
 * One view page of a service's catalogue: its four service pages of each
 * kind the category asks for, all at once.
 */
export async function loadServiceViewPage(
  client: TmdbClient,
  service: StreamingService,
  chosen: ServiceCategory,
  viewPage: number,
): Promise<{ movies: DiscoveryItem[]; series: DiscoveryItem[] }> {
  const pages = Array.from({ length: SERVICE_PAGES_PER_VIEW_PAGE }, (_, i) => (viewPage - 1) * SERVICE_PAGES_PER_VIEW_PAGE + i + 1);
  const load = async (kind: MediaKind, genres: readonly number[]) => {
    const answers = await Promise.all(pages.map((page) => discoverPage(client, kind, service, genres, page)));
    const type: VodKind = kind === 'movie' ? 'movie' : 'series';
    return appendUnique([], answers.flat().flatMap((entry) => discoveryItemOf(entry, type) ?? []));
  };
  const [movies, series] = await Promise.all([
    chosen.movies ? load('movie', chosen.movieGenres) : Promise.resolve([]),
    chosen.series ? load('tv', chosen.seriesGenres) : Promise.resolve([]),
  ]);
  return { movies, series };
}

// ---- Person pages ----

export interface PersonCredit extends TmdbListEntry {
  media_type?: string;
  character?: string;
  job?: string;
  department?: string;
  popularity?: number;
  vote_count?: number;
}

export interface PersonDetails {
  id: number;
  name?: string;
  biography?: string;
  birthday?: string | null;
  deathday?: string | null;
  place_of_birth?: string | null;
  profile_path?: string | null;
  known_for_department?: string | null;
  combined_credits?: { cast?: PersonCredit[]; crew?: PersonCredit[] };
  external_ids?: { imdb_id?: string | null };
}

export function fetchPerson(client: TmdbClient, personId: string | number): Promise<PersonDetails> {
  return client.get<PersonDetails>(`/person/${encodeURIComponent(String(personId))}`, { append_to_response: 'combined_credits,external_ids' });
}

const WRITING_JOBS = new Set(['Writer', 'Screenplay', 'Story', 'Teleplay', 'Author', 'Novel', 'Original Story']);
const PRODUCING_JOBS = new Set(['Producer', 'Executive Producer']);

export interface PersonSections {
  knownFor: PersonCredit[];
  movies: PersonCredit[];
  tv: PersonCredit[];
  directing: PersonCredit[];
  writing: PersonCredit[];
  producing: PersonCredit[];
  /** Shown only with more than three credits. */
  other: PersonCredit[];
}

const popularity = (credit: PersonCredit) => Number(credit.popularity) || 0;
const byPopularity = (a: PersonCredit, b: PersonCredit) => popularity(b) - popularity(a);

/** One credit per key, the most popular. */
function mostPopularBy(credits: readonly PersonCredit[], keyOf: (credit: PersonCredit) => string): PersonCredit[] {
  const best = new Map<string, PersonCredit>();
  for (const credit of credits) {
    const key = keyOf(credit);
    const held = best.get(key);
    if (held === undefined || popularity(credit) > popularity(held)) best.set(key, credit);
  }
  return [...best.values()];
}

/** A credit's weight for "Known For": its vote count, a series' counting double. */
const knownForWeight = (credit: PersonCredit) => (Number(credit.vote_count) || 0) * (credit.media_type === 'tv' ? 2 : 1);

export function personSections(person: PersonDetails): PersonSections {
  const cast = mostPopularBy(person.combined_credits?.cast ?? [], (c) => `${c.media_type}\u0000${c.id}\u0000${c.job ?? ''}`).sort(byPopularity);
  const crew = [...(person.combined_credits?.crew ?? [])].sort(byPopularity);
  const department = person.known_for_department ?? '';
  const acting = department === '' || department === 'Acting';
  const known = acting
    ? cast.filter((c) => !/\(uncredited\)|archive footage/i.test(c.character ?? ''))
    : mostPopularBy(
        crew.filter((c) => c.department === department),
        (c) => `${c.media_type}\u0000${c.id}`,
      );
  const knownFor = [...known].sort((a, b) => knownForWeight(b) - knownForWeight(a)).slice(0, 12);
  const job = (c: PersonCredit) => c.job ?? '';
  return {
    knownFor,
    movies: cast.filter((c) => c.media_type === 'movie'),
    tv: cast.filter((c) => c.media_type === 'tv'),
    directing: crew.filter((c) => job(c) === 'Director'),
    writing: crew.filter((c) => WRITING_JOBS.has(job(c))),
    producing: crew.filter((c) => PRODUCING_JOBS.has(job(c))),
    other: crew.filter((c) => job(c) !== 'Director' && !WRITING_JOBS.has(job(c)) && !PRODUCING_JOBS.has(job(c))).slice(0, 24),
  };
}

export const creditTitle = (credit: PersonCredit) => String(credit.title ?? credit.name ?? '');
export const creditYear = (credit: PersonCredit) => String(credit.release_date ?? credit.first_air_date ?? '').slice(0, 4);
export const creditKind = (credit: PersonCredit): VodKind => (credit.media_type === 'tv' ? 'series' : 'movie');

export type BiographyPart = { text: string } | { text: string; credit: PersonCredit };

const isWordChar = (ch: string | undefined) => ch !== undefined && /[A-Za-z0-9]/.test(ch);

/**
 * The biography with the titles of the person's credits (four characters or
 * more, the most popular credit per title) marked where they stand as whole
 * words; longer titles are tried first, so a title inside another is not
 * taken from it.
 */
export function biographyParts(text: string, credits: readonly PersonCredit[]): BiographyPart[] {
  const byTitle = mostPopularBy(
    credits.filter((c) => creditTitle(c).trim().length >= 4),
    (c) => creditTitle(c).trim(),
  ).sort((a, b) => creditTitle(b).trim().length - creditTitle(a).trim().length);
  const marks: { start: number; end: number; credit: PersonCredit }[] = [];
  const free = (start: number, end: number) => marks.every((m) => end <= m.start || start >= m.end);
  for (const credit of byTitle) {
    const title = creditTitle(credit).trim();
    for (let at = text.indexOf(title); at !== -1; at = text.indexOf(title, at + 1)) {
      const end = at + title.length;
      if (isWordChar(text[at - 1]) || isWordChar(text[end]) || !free(at, end)) continue;
      marks.push({ start: at, end, credit });
    }
  }
  marks.sort((a, b) => a.start - b.start);
  const parts: BiographyPart[] = [];
  let at = 0;
  for (const mark of marks) {
    if (mark.start > at) parts.push({ text: text.slice(at, mark.start) });
    parts.push({ text: text.slice(mark.start, mark.end), credit: mark.credit });
    at = mark.end;
  }
  if (at < text.length) parts.push({ text: text.slice(at) });
  return parts;
}

/** The 32-bit string hash of a name, for the colour of a missing photo. */
export function nameHue(name: string): number {
  let hash = 0;
  for (let i = 0; i < name.length; i += 1) hash = (Math.imul(hash, 31) + name.charCodeAt(i)) | 0;
  return Math.abs(hash) % 360;
}

/** Whole years between a birthday and a day (today, or the day of death). */
export function ageOn(birthday: string, until: Date): number | null {
  const born = new Date(`${birthday}T00:00:00`);
  if (Number.isNaN(born.getTime())) return null;
  let age = until.getFullYear() - born.getFullYear();
  const beforeBirthday = until.getMonth() < born.getMonth() || (until.getMonth() === born.getMonth() && until.getDate() < born.getDate());
  if (beforeBirthday) age -= 1;
  return age;
}
