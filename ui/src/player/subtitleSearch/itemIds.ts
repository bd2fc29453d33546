// The ids a subtitle service is asked by. A movie played from a provider's
// library often reaches the player with neither id; its library row may hold
// them, matched by the metadata service when the catalogue was synced, and
// an Xtream provider often keeps the TMDB id in the movie's own information.
import { db } from '../../data/database';
import type { Source } from '../../common/settings/source';
import { fetchVodProviderTmdbId } from '../../sources';
import type { SubtitleItem } from './useSubtitleSearch';

export interface ItemIds {
  tmdbId: string | null;
  imdbId: string | null;
}

const usable = (value: unknown) => (typeof value === 'string' || typeof value === 'number') && String(value).trim() !== '' ? String(value).trim() : null;
const tmdbOf = (value: unknown) => (/[1-9]/.test(String(value ?? '')) && Number(value) > 0 ? String(Number(value)) : null);

async function libraryRowIds(mediaId: string): Promise<ItemIds> {
  try {
    const rows = await db.query<{ tmdb_id?: unknown; imdb_id?: unknown }>('SELECT tmdb_id, imdb_id FROM vodMovies WHERE stream_id = $1', [mediaId]);
    return { tmdbId: tmdbOf(rows[0]?.tmdb_id), imdbId: usable(rows[0]?.imdb_id) };
  } catch {
    return { tmdbId: null, imdbId: null };
  }
}

// The provider knows the movie by its own id: the library id without the source's prefix.
async function providerTmdbId(sourceId: string, mediaId: string): Promise<string | null> {
  try {
    const source = (await window.storage?.getSource(sourceId))?.data as Source | undefined;
    if (source === undefined) return null;
    const ownId = mediaId.startsWith(`${sourceId}_`) ? mediaId.slice(sourceId.length + 1) : mediaId;
    return tmdbOf(await fetchVodProviderTmdbId(source, ownId));
  } catch {
    return null;
  }
}

/**
 * The item's own ids; without either, those of its library row (movies
 * only, not episodes), and still without a TMDB id, the one its provider
 * keeps for the movie.
 */
export async function resolveItemIds(item: SubtitleItem & { mediaId?: string | null; sourceId?: string | null }): Promise<ItemIds> {
  const own = { tmdbId: tmdbOf(item.tmdbId), imdbId: usable(item.imdbId) };
  if (own.tmdbId !== null || own.imdbId !== null) return own;
  const mediaId = usable(item.mediaId);
  const sourceId = usable(item.sourceId);
  if (mediaId === null || mediaId.includes('_ep_') || sourceId === null) return own;
  const row = await libraryRowIds(mediaId);
  if (row.tmdbId !== null) return row;
  return { tmdbId: await providerTmdbId(sourceId, mediaId), imdbId: row.imdbId };
}
