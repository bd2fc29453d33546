// The user's favourite movies and series. They live in page storage (the
// list exists nowhere else, so clearing the interface's caches keeps it) and
// name library ids; the source an entry came from is kept with it, so the
// entries of a deleted source can be dropped while a switched-off source's
// entries only hide.
import { create } from 'zustand';
import { db } from '../data/database';
import { readStoredText, writeStoredText } from '../common/storage';
import { enabledSourceIds } from '../live';
import { itemIdOf, type VodItem, type VodKind } from './browse';

export const FAVORITES_KEY = 'vod-favorites';
// The sources editor drops a deleted source's entries from page storage and says so.
export const FAVORITES_CHANGED_EVENT = 'zelmo:vod-favorites-changed';

export interface VodFavorite {
  id: string;
  type: VodKind;
  title: string;
  poster: string;
  year: string;
  addedAt: number;
  /** The source of the library row, when it came from one. */
  sourceId?: string;
}

export type NewVodFavorite = Omit<VodFavorite, 'addedAt'>;

interface FavoritesState {
  favorites: VodFavorite[];
  addFavorite(entry: NewVodFavorite): void;
  removeFavorite(id: string, type: VodKind): void;
  isFavorite(id: string, type: VodKind): boolean;
  clearFavorites(): void;
}

function isEntry(value: unknown): value is VodFavorite {
  if (value === null || typeof value !== 'object') return false;
  const entry = value as Record<string, unknown>;
  return typeof entry.id === 'string' && entry.id !== '' && (entry.type === 'movie' || entry.type === 'series');
}

/** The stored list; anything unreadable counts as none. */
export function readStoredFavorites(): VodFavorite[] {
  try {
    const parsed: unknown = JSON.parse(readStoredText(FAVORITES_KEY) ?? 'null');
    const holder = (parsed as { state?: unknown } | null)?.state ?? parsed;
    const list = (holder as { favorites?: unknown } | null)?.favorites;
    return Array.isArray(list) ? list.filter(isEntry) : [];
  } catch {
    return [];
  }
}

function store(favorites: VodFavorite[]): void {
  writeStoredText(FAVORITES_KEY, JSON.stringify({ favorites }));
}

export const useVodFavoritesStore = create<FavoritesState>()((set, get) => {
  const replace = (favorites: VodFavorite[]) => {
    store(favorites);
    set({ favorites });
  };
  return {
    favorites: readStoredFavorites(),
    addFavorite: (entry) => {
      if (get().isFavorite(entry.id, entry.type)) return;
      replace([{ ...entry, addedAt: Date.now() }, ...get().favorites]);
    },
    removeFavorite: (id, type) => {
      const kept = get().favorites.filter((f) => !(f.id === id && f.type === type));
      if (kept.length !== get().favorites.length) replace(kept);
    },
    isFavorite: (id, type) => get().favorites.some((f) => f.id === id && f.type === type),
    clearFavorites: () => replace([]),
  };
});

/** The favourite entry of a library row, as the card's star and the detail page add it. */
export function favoriteEntryOf(item: VodItem, type: VodKind): NewVodFavorite {
  const date = item.release_date ?? item.releaseDate;
  const release = typeof date === 'string' ? date.slice(0, 4) : '';
  const year = item.year !== undefined && item.year !== null && String(item.year) !== '' ? String(item.year) : release;
  const poster = type === 'movie' ? item.stream_icon : item.cover;
  const sourceId = typeof item.source_id === 'string' && item.source_id !== '' ? item.source_id : undefined;
  return {
    id: itemIdOf(item),
    type,
    title: String(item.title || item.name || ''),
    poster: typeof poster === 'string' ? poster : '',
    year,
    ...(sourceId === undefined ? {} : { sourceId }),
  };
}

/** Adds the row when it is no favourite, else removes it. */
export function toggleFavorite(item: VodItem, type: VodKind): void {
  const state = useVodFavoritesStore.getState();
  const id = itemIdOf(item);
  if (state.isFavorite(id, type)) state.removeFavorite(id, type);
  else state.addFavorite(favoriteEntryOf(item, type));
}

const TABLES = { movie: { table: 'vodMovies', key: 'stream_id' }, series: { table: 'vodSeries', key: 'series_id' } } as const;

/**
 * The library rows of the favourites of a kind, in the list's order (newest
 * first); rows of switched-off sources are left out but their entries stay.
 */
export async function loadFavoriteRows(type: VodKind, favorites: readonly VodFavorite[]): Promise<VodItem[]> {
  const ids = favorites.filter((f) => f.type === type).map((f) => f.id);
  if (ids.length === 0) return [];
  const { table, key } = TABLES[type];
  const [rows, enabled] = await Promise.all([
    db.query<VodItem>(`SELECT * FROM ${table} WHERE ${key} IN (SELECT value FROM json_each($1))`, [JSON.stringify(ids)]),
    enabledSourceIds(),
  ]);
  const byId = new Map(rows.filter((row) => enabled.has(String(row.source_id ?? ''))).map((row) => [String(row[key]), row]));
  return ids.map((id) => byId.get(id)).filter((row): row is VodItem => row !== undefined);
}

if (typeof window !== 'undefined') {
  window.addEventListener(FAVORITES_CHANGED_EVENT, () => useVodFavoritesStore.setState({ favorites: readStoredFavorites() }));
}
