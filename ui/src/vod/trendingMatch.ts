// Gives library movies and series the metadata id of the service's trending,
// popular and top-rated titles, with their popularity and backdrop, so the
// pages can rank and dress them. It runs after every VOD sync over the whole
// library, so the rows are read once and matched in memory, and the writes
// land in one transaction.
import { db } from '../data/database';
import { dbEvents } from '../data/events';
import { logError } from '../common/logger';
import { errorMessage } from '../common/redact';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { getTmdbClient, popularList, topRatedList, trendingList, type MediaKind, type TmdbClient, type TmdbSearchResult } from './metadataService';

const QUALITY_WORDS = /(^|\s)(4k|uhd|hd|sd|1080p|720p|480p|bluray|web-dl|hdrip|dvdrip)(?=\s|$)/giu;

/** A title as matching compares it: lower case, without year and quality words, letters and digits only. */
export function normalizeMatchTitle(title: string): string {
  return title
    .toLowerCase()
    .replace(/\s*[([]\s*\d{4}\s*[)\]]\s*/gu, ' ')
    .replace(/\s+\d{4}\s*$/u, '')
    .replace(QUALITY_WORDS, ' ')
    .replace(/[^\p{L}\p{N}]+/gu, ' ')
    .replace(/\s+/gu, ' ')
    .trim();
}

const YEAR_IN_NAME = /[([]\s*((?:19|20)\d{2})\s*[)\]]|\s((?:19|20)\d{2})\s*$/u;

interface Candidate {
  id: string;
  /** The normalised title and name, padded with blanks so that a word is found whole. */
  title: string;
  name: string;
  year: string | null;
}

interface LibraryRow {
  id: string;
  name: string | null;
  title: string | null;
  year: string | null;
}

function candidateOf(row: LibraryRow): Candidate {
  const name = String(row.name ?? '');
  const stored = String(row.year ?? '').replace(/["']/g, '').trim().slice(0, 4);
  const named = YEAR_IN_NAME.exec(name);
  const year = /^\d{4}$/.test(stored) ? stored : (named?.[1] ?? named?.[2] ?? null);
  return { id: row.id, title: normalizeMatchTitle(String(row.title ?? '')), name: ` ${normalizeMatchTitle(name)} `, year };
}

interface Library {
  /** Normalised title or name -> rows carrying exactly it. */
  exact: Map<string, Candidate[]>;
  /** Year -> rows of that year, for the names that only contain a title. */
  byYear: Map<string, Candidate[]>;
}

function indexLibrary(rows: readonly LibraryRow[]): Library {
  const exact = new Map<string, Candidate[]>();
  const byYear = new Map<string, Candidate[]>();
  const push = (map: Map<string, Candidate[]>, key: string, candidate: Candidate) => {
    const list = map.get(key);
    if (list === undefined) map.set(key, [candidate]);
    else if (list[list.length - 1] !== candidate) list.push(candidate);
  };
  for (const row of rows) {
    const candidate = candidateOf(row);
    if (candidate.title !== '') push(exact, candidate.title, candidate);
    const name = candidate.name.trim();
    if (name !== '') push(exact, name, candidate);
    if (candidate.year !== null) push(byYear, candidate.year, candidate);
  }
  return { exact, byYear };
}

/**
 * The library row a service title stands for. A row whose title or name is
 * the title itself wins (its year must agree when both are known, and an
 * agreeing year wins among several); a name that only contains the title as
 * whole words needs the years to agree. Anything else stays unmatched, so a
 * short title ("It") never lands on a longer one ("Digital Fortress").
 */
function pick(library: Library, title: string, year: string | null, taken: ReadonlySet<string>): Candidate | undefined {
  const free = (c: Candidate) => !taken.has(c.id);
  const exact = (library.exact.get(title) ?? []).filter((c) => free(c) && (year === null || c.year === null || c.year === year));
  if (exact.length > 0) return exact.find((c) => year !== null && c.year === year) ?? exact[0];
  if (year === null) return undefined;
  const padded = ` ${title} `;
  return (library.byYear.get(year) ?? []).find((c) => free(c) && c.name.includes(padded));
}

interface Target {
  kind: MediaKind;
  table: 'vodMovies' | 'vodSeries';
  key: 'stream_id' | 'series_id';
  titleOf(result: TmdbSearchResult): string;
  dateOf(result: TmdbSearchResult): string;
}

const MOVIES: Target = {
  kind: 'movie',
  table: 'vodMovies',
  key: 'stream_id',
  titleOf: (r) => String(r.title ?? r.name ?? ''),
  dateOf: (r) => String(r.release_date ?? ''),
};

const SERIES: Target = {
  kind: 'tv',
  table: 'vodSeries',
  key: 'series_id',
  titleOf: (r) => String(r.name ?? r.title ?? ''),
  dateOf: (r) => String(r.first_air_date ?? ''),
};

async function serviceTitles(client: TmdbClient, kind: MediaKind): Promise<TmdbSearchResult[]> {
  const lists = await Promise.all([trendingList(client, kind), popularList(client, kind), topRatedList(client, kind)]);
  const seen = new Set<number>();
  const titles: TmdbSearchResult[] = [];
  for (const result of lists.flat()) {
    if (!Number.isInteger(result?.id) || result.id <= 0 || seen.has(result.id)) continue;
    seen.add(result.id);
    titles.push(result);
  }
  return titles;
}

/** Matches the given service titles to the library rows without an id; answers the newly matched count. */
async function matchServiceTitles(target: Target, titles: readonly TmdbSearchResult[]): Promise<number> {
  if (titles.length === 0) return 0;
  const { table, key } = target;
  const known = new Set(
    (await db.query<{ tmdb_id: number }>(`SELECT DISTINCT tmdb_id FROM ${table} WHERE tmdb_id IS NOT NULL AND tmdb_id != 0`)).map((r) => Number(r.tmdb_id)),
  );
  const open = titles.filter((result) => !known.has(result.id));
  if (open.length === 0) return 0;
  const rows = await db.query<LibraryRow>(
    `SELECT ${key} AS id, name, title, year FROM ${table} WHERE tmdb_id IS NULL OR tmdb_id = 0`,
  );
  const library = indexLibrary(rows);
  const taken = new Set<string>();
  const matches: { id: string; result: TmdbSearchResult }[] = [];
  for (const result of open) {
    const title = normalizeMatchTitle(target.titleOf(result));
    if (title === '') continue;
    const year = /^\d{4}/.test(target.dateOf(result)) ? target.dateOf(result).slice(0, 4) : null;
    const row = pick(library, title, year, taken);
    if (row === undefined) continue;
    taken.add(row.id);
    matches.push({ id: row.id, result });
  }
  if (matches.length === 0) return 0;
  // One transaction: a failing write leaves none of this pass behind, and
  // the table is announced once, not once per row.
  await db.transaction(async (connection) => {
    for (const { id, result } of matches) {
      await connection.execute(
        `UPDATE ${table} SET tmdb_id = $1, popularity = $2, backdrop_path = $3 WHERE ${key} = $4 AND (tmdb_id IS NULL OR tmdb_id = 0)`,
        [result.id, typeof result.popularity === 'number' ? result.popularity : null, result.backdrop_path ?? null, id],
      );
    }
  });
  dbEvents.notify(table, 'update');
  return matches.length;
}

/** Gives library movies the ids of the service's trending, popular and top-rated movies; answers how many were new. */
export async function matchTrendingMovies(key: string, client: TmdbClient = getTmdbClient(key)): Promise<number> {
  if (key.trim() === '') return 0;
  return matchServiceTitles(MOVIES, await serviceTitles(client, 'movie'));
}

/** The same for series. */
export async function matchTrendingSeries(key: string, client: TmdbClient = getTmdbClient(key)): Promise<number> {
  if (key.trim() === '') return 0;
  return matchServiceTitles(SERIES, await serviceTitles(client, 'tv'));
}

/**
 * What a VOD sync runs once it has stored a source's titles: the trending
 * matching of movies and series with the user's metadata key. Without a key
 * it does nothing; a failure is logged and never fails the sync.
 */
export async function enrichSourceMetadata(): Promise<{ movies: number; series: number }> {
  const key = String(useSettingsStore.getState().tmdbApiKey ?? '').trim();
  if (key === '') return { movies: 0, series: 0 };
  const run = (what: string, fn: () => Promise<number>) =>
    fn().catch((error: unknown) => {
      logError(`[Metadata] Matching trending ${what} failed:`, errorMessage(error));
      return 0;
    });
  return { movies: await run('movies', () => matchTrendingMovies(key)), series: await run('series', () => matchTrendingSeries(key)) };
}
