// Favourites: the flag on each channel, its global order (`fav_order`) and
// the per-source order kept in the prefs. The star's chosen state is kept in
// memory until the channels table is announced, so a quick second click shows
// (and ends in) the last choice even before the database answers.
import { create } from 'zustand';
import { db } from '../../data/database';
import { getFavoriteSourceOrder, setChannelFavorite, setFavoriteSourceOrder, updateChannelsBatch } from '../../data/operations';
import { orderBySavedIds, type ChannelRow } from '../channelOrder';

const FAVORITE = '(c.is_favorite = 1 OR c.is_favorite = true)';

const present = (value: unknown): value is number => value !== null && value !== undefined;

/** `fav_order` ascending where both have it, the one with it first, else by name. */
export function byFavoriteThenName(a: ChannelRow, b: ChannelRow): number {
  if (present(a.fav_order) && present(b.fav_order)) return Number(a.fav_order) - Number(b.fav_order);
  if (present(a.fav_order)) return -1;
  if (present(b.fav_order)) return 1;
  return String(a.name ?? '').localeCompare(String(b.name ?? ''));
}

/** The favourites of one source (in its stored order when it has one) or of all sources. */
export async function loadFavorites(sourceId: string | null): Promise<ChannelRow[]> {
  const rows = sourceId === null
    ? await db.query(`SELECT c.* FROM channels c WHERE ${FAVORITE}`)
    : await db.query(`SELECT c.* FROM channels c WHERE ${FAVORITE} AND c.source_id = $1`, [sourceId]);
  const favourites = (db.channels.normalize(rows) as ChannelRow[]).sort(byFavoriteThenName);
  if (sourceId === null) return favourites;
  const saved = await getFavoriteSourceOrder(sourceId);
  return saved.length > 0 ? orderBySavedIds(favourites, saved) : favourites;
}

/** Saves the order: per source in the prefs, globally as `fav_order` positions. */
export async function saveFavoriteOrder(sourceId: string | null, streamIds: readonly string[]): Promise<void> {
  if (sourceId !== null) await setFavoriteSourceOrder(sourceId, streamIds);
  else await updateChannelsBatch(streamIds.map((streamId, index) => ({ streamId, favOrder: index })));
}

interface StarOverrides {
  overrides: ReadonlyMap<string, boolean>;
  set(streamId: string, favorite: boolean): void;
  clear(): void;
}

export const useStarOverrides = create<StarOverrides>()((set) => ({
  overrides: new Map(),
  set: (streamId, favorite) => set((state) => ({ overrides: new Map(state.overrides).set(streamId, favorite) })),
  clear: () => set((state) => (state.overrides.size === 0 ? state : { overrides: new Map() })),
}));

db.events.subscribe('channels', () => useStarOverrides.getState().clear());

/**
 * Shows the new state at once and stores it. When the write fails the star
 * goes back, unless a later click chose again meanwhile.
 */
export async function toggleFavorite(streamId: string, favorite: boolean): Promise<void> {
  const store = useStarOverrides.getState();
  store.set(streamId, favorite);
  try {
    await setChannelFavorite(streamId, favorite);
  } catch (error) {
    if (useStarOverrides.getState().overrides.get(streamId) === favorite) useStarOverrides.getState().set(streamId, !favorite);
    throw error;
  }
}
