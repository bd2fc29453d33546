// The play queue a playlist starts: its items in playing order and the one
// playing now. It lives in memory only and ends when playback stops it or its
// last item goes.
import { create } from 'zustand';
import { movedItem, shuffled } from './playlistsStore';
import type { VodPlaylistItem } from './playlistTypes';

export interface PlayQueueState {
  activePlaylistId: string | null;
  activePlaylistName: string | null;
  items: VodPlaylistItem[];
  /** -1 when no item is current. */
  currentIndex: number;
  isShuffle: boolean;
  startPlayback(
    playlistId: string,
    name: string,
    items: readonly VodPlaylistItem[],
    startIndex?: number,
    shuffle?: boolean,
  ): VodPlaylistItem | null;
  getNextItem(): VodPlaylistItem | null;
  getPreviousItem(): VodPlaylistItem | null;
  advanceToNext(): VodPlaylistItem | null;
  previousItem(): VodPlaylistItem | null;
  removeCurrentAndAdvance(advance: boolean): VodPlaylistItem | null;
  moveItem(from: number, to: number): void;
  removeItem(index: number): void;
  stopPlayback(): void;
  setCurrentIndex(index: number): void;
}

const EMPTY = { activePlaylistId: null, activePlaylistName: null, items: [], currentIndex: -1, isShuffle: false };

export const usePlayQueueStore = create<PlayQueueState>()((set, get) => {
  const at = (index: number) => get().items[index] ?? null;
  const step = (by: 1 | -1) => {
    const { currentIndex, items } = get();
    const index = currentIndex + by;
    if (currentIndex < 0 || index < 0 || index >= items.length) return null;
    set({ currentIndex: index });
    return items[index];
  };
  return {
    ...EMPTY,
    startPlayback(playlistId, name, items, startIndex = 0, shuffle = false) {
      if (items.length === 0) {
        set(EMPTY);
        return null;
      }
      const chosen = Math.min(Math.max(0, startIndex), items.length - 1);
      // Shuffled, the chosen item plays first and the rest follow in a random order.
      const order = shuffle ? [items[chosen], ...shuffled(items.filter((_, i) => i !== chosen))] : [...items];
      const currentIndex = shuffle ? 0 : chosen;
      set({ activePlaylistId: playlistId, activePlaylistName: name, items: order, currentIndex, isShuffle: shuffle });
      return order[currentIndex];
    },
    getNextItem: () => (get().currentIndex < 0 ? null : at(get().currentIndex + 1)),
    getPreviousItem: () => (get().currentIndex < 1 ? null : at(get().currentIndex - 1)),
    advanceToNext: () => step(1),
    previousItem: () => step(-1),
    removeCurrentAndAdvance(advance) {
      const { items, currentIndex } = get();
      if (currentIndex < 0) return null;
      const rest = items.filter((_, i) => i !== currentIndex);
      if (rest.length === 0) {
        set(EMPTY);
        return null;
      }
      const next = advance ? (rest[currentIndex] ?? null) : null;
      set({ items: rest, currentIndex: next === null ? -1 : currentIndex });
      return next;
    },
    moveItem(from, to) {
      const { items, currentIndex } = get();
      const next = movedItem(items, from, to);
      if (next === null) return;
      const currentId = items[currentIndex]?.id;
      set({ items: next, currentIndex: currentId === undefined ? currentIndex : next.findIndex((item) => item.id === currentId) });
    },
    removeItem(index) {
      const { items, currentIndex } = get();
      if (index < 0 || index >= items.length) return;
      const rest = items.filter((_, i) => i !== index);
      if (rest.length === 0) set(EMPTY);
      else if (index < currentIndex) set({ items: rest, currentIndex: currentIndex - 1 });
      // Without its current item the queue is no longer the playlist playing.
      else if (index === currentIndex) set({ ...EMPTY, items: rest });
      else set({ items: rest });
    },
    stopPlayback: () => set(EMPTY),
    setCurrentIndex(index) {
      if (index >= -1 && index < get().items.length) set({ currentIndex: index });
    },
  };
});

/** The queue's current item, or null. */
export function currentQueueItem(state: Pick<PlayQueueState, 'items' | 'currentIndex' | 'activePlaylistId'> = usePlayQueueStore.getState()) {
  return state.activePlaylistId === null ? null : (state.items[state.currentIndex] ?? null);
}
