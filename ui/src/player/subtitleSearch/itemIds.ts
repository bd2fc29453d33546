// The ids a subtitle service is asked by. A movie played from a provider's
// library often reaches the player with neither id; its library row may hold
// them, matched by the metadata service when the catalogue was synced.
import { db } from '../../data/database';
import type { SubtitleItem } from './useSubtitleSearch';

export interface ItemIds {
  tmdbId: string | null;
  imdbId: string | null;
}

const usable = (value: unknown) => (typeof value === 'string' || typeof value === 'number') && String(value).trim() !== '' ? String(value).trim() : null;
const tmdbOf = (value: unknown) => (/[1-9]/.test(String(value ?? '')) && Number(value) > 0 ? String(Number(value)) : null);

/** The item's own ids; without either, those of its library row (movies only, not episodes). */
export async function resolveItemIds(item: SubtitleItem & { mediaId?: string | null; sourceId?: string | null }): Promise<ItemIds> {
  const own = { tmdbId: tmdbOf(item.tmdbId), imdbId: usable(item.imdbId) };
  if (own.tmdbId !== null || own.imdbId !== null) return own;
  const mediaId = usable(item.mediaId);
  if (mediaId === null || mediaId.includes('_ep_') || usable(item.sourceId) === null) return own;
  try {
    const rows = await db.query<{ tmdb_id?: unknown; imdb_id?: unknown }>('SELECT tmdb_id, imdb_id FROM vodMovies WHERE stream_id = $1', [mediaId]);
    return { tmdbId: tmdbOf(rows[0]?.tmdb_id), imdbId: usable(rows[0]?.imdb_id) };
  } catch {
    return own;
  }
}
