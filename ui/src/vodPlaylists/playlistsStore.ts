// The user's VOD playlists, kept in page storage under "vod-playlists-store".
// The orders a randomise replaced are kept in memory only, per playlist, so
// that "Undo" can step back through them until the page reloads.
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import { randomSuffix, type VodPlaylist, type VodPlaylistItem } from './playlistTypes';

export const PLAYLISTS_STORAGE_NAME = 'vod-playlists-store';
export const DEFAULT_PLAYLIST_NAME = 'My Playlist';

/** An item as the caller builds it; the store gives it its id, owner and time. */
export type NewPlaylistItem = Omit<VodPlaylistItem, 'id' | 'playlistId' | 'addedAt'>;

export interface VodPlaylistsState {
  playlists: VodPlaylist[];
  /** Per playlist, the item orders (ids) that randomising replaced, newest last. */
  randomizeHistory: Record<string, string[][]>;
  createPlaylist(name: string): VodPlaylist;
  deletePlaylist(playlistId: string): void;
  renamePlaylist(playlistId: string, name: string): void;
  addItemToPlaylist(playlistId: string, item: NewPlaylistItem): void;
  addItemsToPlaylist(playlistId: string, items: readonly NewPlaylistItem[]): void;
  removeItemFromPlaylist(playlistId: string, itemId: string): void;
  removeItemsFromPlaylist(playlistId: string, itemIds: readonly string[]): void;
  updatePlaylistItem(playlistId: string, itemId: string, changes: Partial<VodPlaylistItem>): void;
  reorderPlaylistItems(playlistId: string, from: number, to: number): void;
  randomizePlaylistItems(playlistId: string): void;
  undoRandomizePlaylistItems(playlistId: string): void;
  toggleRemoveAfterWatching(playlistId: string): void;
  toggleAutoplayNext(playlistId: string): void;
  toggleShowSourceName(playlistId: string): void;
}

/** Fisher–Yates from the end: every order equally likely. */
export function shuffled<T>(list: readonly T[]): T[] {
  const next = [...list];
  for (let i = next.length - 1; i > 0; i -= 1) {
    const j = Math.floor(Math.random() * (i + 1));
    [next[i], next[j]] = [next[j], next[i]];
  }
  return next;
}

/** The items in a saved order: those still there first, in it; items added since after them. */
export function restoreOrder(items: readonly VodPlaylistItem[], order: readonly string[]): VodPlaylistItem[] {
  const byId = new Map(items.map((item) => [item.id, item]));
  const restored = order.flatMap((id) => {
    const item = byId.get(id);
    return item === undefined ? [] : [item];
  });
  const placed = new Set(order);
  return [...restored, ...items.filter((item) => !placed.has(item.id))];
}

export function movedItem<T>(list: readonly T[], from: number, to: number): T[] | null {
  if (from < 0 || from >= list.length || to < 0 || to >= list.length || from === to) return null;
  const next = [...list];
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved);
  return next;
}

export const useVodPlaylistsStore = create<VodPlaylistsState>()(
  persist(
    (set, get) => {
      /** Changes one playlist (a null answer changes nothing) and stamps it. */
      const change = (playlistId: string, edit: (playlist: VodPlaylist) => Partial<VodPlaylist> | null) =>
        set((state) => ({
          playlists: state.playlists.map((playlist) => {
            if (playlist.id !== playlistId) return playlist;
            const changes = edit(playlist);
            return changes === null ? playlist : { ...playlist, ...changes, updatedAt: Date.now() };
          }),
        }));
      const addItems = (playlistId: string, items: readonly NewPlaylistItem[]) =>
        change(playlistId, (playlist) => {
          if (items.length === 0) return null;
          const now = Date.now();
          const batch = items.length > 1;
          const added = items.map((item, position) => ({
            ...item,
            id: `${playlistId}_${now}_${batch ? `${position}_` : ''}${randomSuffix()}`,
            playlistId,
            addedAt: now + position,
          }));
          return { items: [...playlist.items, ...added] };
        });
      return {
        playlists: [],
        randomizeHistory: {},
        createPlaylist(name) {
          const now = Date.now();
          const playlist: VodPlaylist = {
            id: `pl_${now}_${randomSuffix()}`,
            name: name.trim() || DEFAULT_PLAYLIST_NAME,
            createdAt: now,
            updatedAt: now,
            items: [],
            removeAfterWatching: false,
            autoplayNext: true,
            showSourceName: true,
          };
          set((state) => ({ playlists: [playlist, ...state.playlists] }));
          return playlist;
        },
        deletePlaylist(playlistId) {
          set((state) => {
            const { [playlistId]: _dropped, ...history } = state.randomizeHistory;
            return { playlists: state.playlists.filter((p) => p.id !== playlistId), randomizeHistory: history };
          });
        },
        renamePlaylist(playlistId, name) {
          const trimmed = name.trim();
          if (trimmed === '') return;
          change(playlistId, () => ({ name: trimmed }));
        },
        addItemToPlaylist: (playlistId, item) => addItems(playlistId, [item]),
        addItemsToPlaylist: addItems,
        removeItemFromPlaylist: (playlistId, itemId) => get().removeItemsFromPlaylist(playlistId, [itemId]),
        removeItemsFromPlaylist(playlistId, itemIds) {
          const gone = new Set(itemIds);
          change(playlistId, (playlist) =>
            playlist.items.some((item) => gone.has(item.id)) ? { items: playlist.items.filter((item) => !gone.has(item.id)) } : null,
          );
        },
        updatePlaylistItem(playlistId, itemId, changes) {
          change(playlistId, (playlist) => ({
            items: playlist.items.map((item) => (item.id === itemId ? { ...item, ...changes } : item)),
          }));
        },
        reorderPlaylistItems(playlistId, from, to) {
          change(playlistId, (playlist) => {
            const items = movedItem(playlist.items, from, to);
            return items === null ? null : { items };
          });
        },
        randomizePlaylistItems(playlistId) {
          const playlist = get().playlists.find((p) => p.id === playlistId);
          if (playlist === undefined || playlist.items.length === 0) return;
          const order = playlist.items.map((item) => item.id);
          set((state) => ({
            randomizeHistory: { ...state.randomizeHistory, [playlistId]: [...(state.randomizeHistory[playlistId] ?? []), order] },
          }));
          change(playlistId, (p) => ({ items: shuffled(p.items) }));
        },
        undoRandomizePlaylistItems(playlistId) {
          const history = get().randomizeHistory[playlistId] ?? [];
          if (history.length === 0) return;
          const order = history[history.length - 1];
          set((state) => ({ randomizeHistory: { ...state.randomizeHistory, [playlistId]: history.slice(0, -1) } }));
          change(playlistId, (playlist) => ({ items: restoreOrder(playlist.items, order) }));
        },
        toggleRemoveAfterWatching: (playlistId) => change(playlistId, (p) => ({ removeAfterWatching: !p.removeAfterWatching })),
        toggleAutoplayNext: (playlistId) => change(playlistId, (p) => ({ autoplayNext: !p.autoplayNext })),
        toggleShowSourceName: (playlistId) => change(playlistId, (p) => ({ showSourceName: !p.showSourceName })),
      };
    },
    {
      name: PLAYLISTS_STORAGE_NAME,
      storage: createJSONStorage(() => localStorage),
      // The randomise history lives until the page reloads.
      partialize: (state) => ({ playlists: state.playlists }),
    },
  ),
);

/** Removes items from whichever playlists hold them (ids are unique across playlists). */
export function removeItemsEverywhere(itemIds: readonly string[]): void {
  if (itemIds.length === 0) return;
  const gone = new Set(itemIds);
  const store = useVodPlaylistsStore.getState();
  for (const playlist of store.playlists) {
    if (playlist.items.some((item) => gone.has(item.id))) store.removeItemsFromPlaylist(playlist.id, itemIds);
  }
}
