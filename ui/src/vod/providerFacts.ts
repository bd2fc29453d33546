// The facts a detail page shows about a title, from three places: the
// library row, the metadata service's look-up and the provider's own
// information answer. Rows and answers name their fields alike (an Xtream
// row is a trimmed copy of its information), so one reading serves both;
// providers send numbers as text, durations as "01:52:00" or seconds, and
// leave out whatever they do not know.
import { vodYear } from './browse';
import { parseRating, type DetailFacts } from './detailLookups';
import { BACKDROP_SIZES, tmdbImageUrl } from './metadataService';

export interface TitleFacts {
  plot?: string;
  genre?: string;
  durationSeconds?: number;
  cast?: string;
  director?: string;
  year?: number;
  rating?: number;
  backdrop?: string;
}

const text = (value: unknown): string | undefined => {
  const s = typeof value === 'string' ? value.trim() : typeof value === 'number' && Number.isFinite(value) ? String(value) : '';
  return s === '' ? undefined : s;
};

/** Seconds of a duration given as seconds (a number or its text) or as "H:MM:SS"; nothing for zero or anything else. */
export function durationSeconds(value: unknown): number | undefined {
  const raw = text(value);
  if (raw === undefined) return undefined;
  let seconds = Number.NaN;
  if (/^\d+(\.\d+)?$/.test(raw)) seconds = Number(raw);
  const clock = /^(\d+):([0-5]?\d):([0-5]?\d)$/.exec(raw);
  if (clock !== null) seconds = Number(clock[1]) * 3600 + Number(clock[2]) * 60 + Number(clock[3]);
  return Number.isFinite(seconds) && seconds > 0 ? Math.round(seconds) : undefined;
}

/** Whole hours and the minutes left of a duration, rounded to the minute. */
export function runtimeParts(seconds: number): { hours: number; minutes: number } {
  const total = Math.round(seconds / 60);
  return { hours: Math.floor(total / 60), minutes: total % 60 };
}

/** The first backdrop of a field that holds one address or a list of them. */
function firstBackdrop(value: unknown): string | undefined {
  const first = Array.isArray(value) ? value.find((entry) => text(entry) !== undefined) : value;
  return tmdbImageUrl(text(first), BACKDROP_SIZES.large);
}

/** The facts of a library row or of a provider's `info` answer. */
export function titleFactsOf(fields: Record<string, unknown>): TitleFacts {
  const rating = parseRating(fields.rating);
  const year = vodYear({
    year: fields.year,
    release_date: text(fields.releasedate) ?? text(fields.release_date) ?? text(fields.releaseDate) ?? null,
  });
  return {
    plot: text(fields.plot) ?? text(fields.description),
    genre: text(fields.genre),
    durationSeconds: durationSeconds(fields.duration_secs) ?? durationSeconds(fields.duration),
    cast: text(fields.cast) ?? text(fields.actors),
    director: text(fields.director),
    year: year ?? undefined,
    rating: rating !== undefined && rating > 0 ? rating : undefined,
    backdrop: firstBackdrop(fields.backdrop_path),
  };
}

/** The facts of the metadata service's look-up, under the same names. */
export function lookedUpFacts(facts: DetailFacts | null): TitleFacts {
  if (facts === null) return {};
  return { plot: facts.plot, genre: facts.genre, cast: facts.castText, director: facts.director, rating: facts.rating, backdrop: facts.backdrop };
}

/** Per fact, the first layer that knows it. */
export function firstFacts(...layers: (TitleFacts | null | undefined)[]): TitleFacts {
  const merged: TitleFacts = {};
  for (const layer of layers) {
    if (layer == null) continue;
    for (const [name, value] of Object.entries(layer) as [keyof TitleFacts, TitleFacts[keyof TitleFacts]][]) {
      if (value !== undefined && merged[name] === undefined) (merged as Record<string, unknown>)[name] = value;
    }
  }
  return merged;
}

/** Whether a series row lacks facts its provider's information may hold. */
export function lacksSeriesFacts(row: Record<string, unknown>): boolean {
  const own = titleFactsOf(row);
  return own.plot === undefined || own.genre === undefined || own.cast === undefined || own.director === undefined;
}
