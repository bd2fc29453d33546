// What the series pages take from TVmaze for a series the movie-metadata
// service cannot be asked about: the facts of the page (written back to the
// row where it lacks them, so the next visit shows them at once) and the
// episodes' stills and summaries, keyed by season "_" episode.
import { useEffect, useRef, useState } from 'react';
import type { SqlValue } from '../bridge/sql';
import type { VodItem } from './browse';
import { parseRating, searchTitle, type DetailFacts, type LookupOutcome } from './detailLookups';
import { lookupTvmazeShow, lookupTvmazeShowWithCast, stripHtml, tvmazeShowEpisodes } from './tvmaze';

export interface EpisodeExtra {
  image?: string;
  summary?: string;
  airDate?: string;
  rating?: number;
}

const text = (value: unknown): string | undefined => {
  const s = typeof value === 'string' ? value.trim() : typeof value === 'number' ? String(value) : '';
  return s === '' ? undefined : s;
};

const queryOf = (row: VodItem) => searchTitle(String(row.title || row.name || ''));

/** The facts of a series from TVmaze, and the columns its row lacks of them; null when the service knows no such show. */
export async function lookupTvmazeFacts(row: VodItem): Promise<LookupOutcome | null> {
  const query = queryOf(row);
  const show = query === '' ? null : await lookupTvmazeShowWithCast(query);
  if (show === null) return null;
  const facts: DetailFacts = {
    backdrop: show.backdrop,
    plot: show.overview,
    genre: show.genres,
    rating: show.rating,
    cast: [],
    castText: show.cast.length > 0 ? show.cast.join(', ') : undefined,
    imdbId: show.imdbId,
  };
  const updates: Record<string, SqlValue> = {};
  if (text(row.plot) === undefined && facts.plot !== undefined) updates.plot = facts.plot;
  if (text(row.genre) === undefined && facts.genre !== undefined) updates.genre = facts.genre;
  const ownRating = parseRating(row.rating);
  if ((ownRating === undefined || ownRating <= 0) && facts.rating !== undefined) updates.rating = String(facts.rating);
  if (text(row.imdb_id) === undefined && facts.imdbId !== undefined) updates.imdb_id = facts.imdbId;
  if (text(row.backdrop_path) === undefined && facts.backdrop !== undefined) updates.backdrop_path = facts.backdrop;
  if (text(row.cast) === undefined && facts.castText !== undefined) updates.cast = facts.castText;
  return { facts, updates };
}

export const episodeKey = (season: unknown, episode: unknown) => `${Number(season) || 0}_${Number(episode) || 0}`;

/** Per episode of the series' TVmaze show: its still, summary (as text), air date and rating. */
export async function tvmazeEpisodeExtras(row: VodItem): Promise<Map<string, EpisodeExtra>> {
  const extras = new Map<string, EpisodeExtra>();
  const query = queryOf(row);
  const show = query === '' ? null : await lookupTvmazeShow(query);
  if (show === null) return extras;
  for (const episode of await tvmazeShowEpisodes(show.showId)) {
    if (typeof episode.season !== 'number' || typeof episode.number !== 'number') continue;
    const rating = episode.rating?.average;
    extras.set(episodeKey(episode.season, episode.number), {
      image: episode.image?.medium || episode.image?.original || undefined,
      summary: stripHtml(episode.summary),
      airDate: text(episode.airdate),
      rating: typeof rating === 'number' && rating > 0 ? rating : undefined,
    });
  }
  return extras;
}

/**
 * The episode extras of a series page, looked up once per series while it is
 * open. Without a metadata key they come from TVmaze; failures leave the
 * cards with the provider's own.
 */
export function useSeriesExtras(row: VodItem, key: string | undefined): Map<string, EpisodeExtra> {
  const [extras, setExtras] = useState<Map<string, EpisodeExtra>>(() => new Map());
  const rowRef = useRef(row);
  rowRef.current = row;
  const id = row.series_id;
  useEffect(() => {
    setExtras(new Map());
    if (id === undefined || key !== undefined) return;
    let active = true;
    tvmazeEpisodeExtras(rowRef.current)
      .then((found) => active && setExtras(found))
      .catch(() => undefined);
    return () => {
      active = false;
    };
  }, [id, key]);
  return extras;
}
