// What a detail page learns from the metadata service about a movie or a
// series, and what of it is written back to the library row so the next
// visit needs no lookup. Provider rows carry thin, sometimes stale facts:
// the row's own values win unless its match is stale and the service now
// names another title.
import type { SqlValue } from '../bridge/sql';
import { db } from '../data/database';
import { dbEvents } from '../data/events';
import { isTmdbMatchStale } from '../sources';
import { vodYear, type VodItem, type VodKind } from './browse';
import {
  BACKDROP_SIZES,
  countryDisplayName,
  languageDisplayName,
  tmdbImageUrl,
  type MediaKind,
  type TmdbClient,
} from './metadataService';

export interface CastMember {
  id: number;
  name: string;
  character?: string;
  photo?: string;
}

export interface DetailFacts {
  backdrop?: string;
  plot?: string;
  genre?: string;
  rating?: number;
  cast: CastMember[];
  castText?: string;
  director?: string;
  imdbId?: string;
  country?: string;
  language?: string;
  logoUrl?: string;
}

/** A rating as stored: text, maybe in double quotes; nothing when not a number. */
export function parseRating(value: unknown): number | undefined {
  if (typeof value === 'number') return Number.isFinite(value) ? value : undefined;
  const text = String(value ?? '').replaceAll('"', '').trim();
  if (text === '') return undefined;
  const number = Number.parseFloat(text);
  return Number.isFinite(number) ? number : undefined;
}

const QUALITY_WORDS = /\b(4k|uhd|hd|sd|1080p|720p|480p|bluray|web-dl|hdrip|dvdrip)\b/gi;

/**
 * The title to search the service for: without a language prefix
 * ("EN - ", "|EN| "), a year in parentheses or brackets, a closing year
 * and quality words.
 */
export function searchTitle(name: string): string {
  const withoutPrefix = name.replace(/^\s*(\|[^|]{1,6}\||\[[^\]]{1,6}\]|[A-Z]{2,3}\s*[-:|])\s*/u, '');
  const bracketed = /[([]\s*\d{4}\s*[)\]]/.test(withoutPrefix);
  const withoutYear = withoutPrefix.replace(/\s*[([]\s*\d{4}\s*[)\]]\s*/g, ' ');
  // A closing bare number is the year only when no bracketed one was given ("Blade Runner 2049 (2017)").
  return (bracketed ? withoutYear : withoutYear.replace(/\s+\d{4}\s*$/, ''))
    .replace(QUALITY_WORDS, ' ')
    .replace(/\s+/g, ' ')
    .trim();
}

const text = (value: unknown): string | undefined => {
  const s = typeof value === 'string' ? value.trim() : typeof value === 'number' ? String(value) : '';
  return s === '' ? undefined : s;
};

function storedId(row: VodItem): number | undefined {
  const id = Number(row.tmdb_id);
  return Number.isInteger(id) && id > 0 ? id : undefined;
}

export interface LookupOutcome {
  facts: DetailFacts;
  /** Columns to write back to the row; empty when nothing changed. */
  updates: Record<string, SqlValue>;
}

/**
 * Looks the title up: the stored id unless it is missing or stale, else (for
 * a movie) the provider's own id, else the first search result for the
 * cleaned title and year. Answers what the page
 * shows and what the row should get.
 */
export async function lookupDetailFacts(
  kind: VodKind,
  row: VodItem,
  client: TmdbClient,
  now: Date = new Date(),
  providerId?: () => Promise<number | undefined>,
): Promise<LookupOutcome | null> {
  const mediaKind: MediaKind = kind === 'movie' ? 'movie' : 'tv';
  const stale = isTmdbMatchStale(row.match_attempted as string | null | undefined, now.getTime());
  const stored = storedId(row);
  let id = stale ? undefined : stored;
  // The provider's own id of a movie comes before a search by title.
  if (id === undefined && kind === 'movie' && providerId !== undefined) id = await providerId().catch(() => undefined);
  if (id === undefined) {
    const query = searchTitle(String(row.title || row.name || ''));
    if (query !== '') id = (await client.search(mediaKind, query, vodYear(row)))[0]?.id;
    id ??= stored;
  }
  if (id === undefined) return null;
  const [details, credits, images] = await Promise.all([
    client.details(mediaKind, id),
    client.credits(mediaKind, id).catch(() => ({ cast: [], crew: [] })),
    client.images(mediaKind, id).catch(() => ({ logos: [] })),
  ]);
  const changed = stored !== undefined && stored !== id;
  const cast = (credits.cast ?? []).slice(0, 12).map((member) => ({
    id: member.id,
    name: member.name,
    character: text(member.character),
    photo: tmdbImageUrl(member.profile_path, 'w185'),
  }));
  const director = (credits.crew ?? [])
    .filter((member) => member.job === 'Director')
    .map((member) => member.name)
    .join(', ');
  const logos = images.logos ?? [];
  const logo = logos.find((l) => l.iso_639_1 === 'en') ?? logos[0];
  const genre = (details.genres ?? []).map((g) => g.name).join(', ');
  const imdbId = text(details.imdb_id) ?? text(details.external_ids?.imdb_id);
  const facts: DetailFacts = {
    backdrop: tmdbImageUrl(details.backdrop_path, BACKDROP_SIZES.large),
    plot: text(details.overview),
    genre: text(genre),
    rating: typeof details.vote_average === 'number' && details.vote_average > 0 ? details.vote_average : undefined,
    cast,
    castText: text(cast.slice(0, 5).map((c) => c.name).join(', ')),
    director: kind === 'movie' ? text(director) : undefined,
    imdbId,
    country: countryDisplayName(details.production_countries, details.origin_country),
    language: languageDisplayName(details.original_language, details.spoken_languages),
    logoUrl: tmdbImageUrl(logo?.file_path, 'original'),
  };

  const updates: Record<string, SqlValue> = {};
  if (stored !== id) updates.tmdb_id = id;
  if (text(row.backdrop_path) === undefined && text(details.backdrop_path) !== undefined) updates.backdrop_path = details.backdrop_path as string;
  if ((text(row.plot) === undefined || changed) && facts.plot !== undefined) updates.plot = facts.plot;
  if ((text(row.genre) === undefined || changed) && facts.genre !== undefined) updates.genre = facts.genre;
  const ownRating = parseRating(row.rating);
  if ((ownRating === undefined || ownRating <= 0 || changed) && facts.rating !== undefined) updates.rating = String(facts.rating);
  if (text(row.cast) === undefined && facts.castText !== undefined) updates.cast = facts.castText;
  if (kind === 'movie' && text(row.director) === undefined && facts.director !== undefined) updates.director = facts.director;
  if (text(row.imdb_id) === undefined && imdbId !== undefined) updates.imdb_id = imdbId;
  if (stored === undefined || stale) updates.match_attempted = now.toISOString();
  return { facts, updates };
}

/** Writes what a lookup learnt to the row (one statement), and announces the table. */
export async function writeBackFacts(kind: VodKind, row: VodItem, updates: Record<string, SqlValue>): Promise<void> {
  const columns = Object.keys(updates);
  if (columns.length === 0) return;
  const table = kind === 'movie' ? 'vodMovies' : 'vodSeries';
  const key = kind === 'movie' ? 'stream_id' : 'series_id';
  const id = kind === 'movie' ? row.stream_id : row.series_id;
  if (id === undefined) return;
  const params: SqlValue[] = columns.map((column) => updates[column]);
  params.push(id);
  const assignments = columns.map((column, index) => `${column} = $${index + 1}`).join(', ');
  await db.execute(`UPDATE ${table} SET ${assignments} WHERE ${key} = $${params.length}`, params);
  dbEvents.notify(table, 'update');
}
