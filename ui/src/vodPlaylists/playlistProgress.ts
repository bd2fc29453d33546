// Progress of playlist items: the playing queue item's place, written with
// every progress write of the player and kept in page storage under
// "vod-playlists-progress"; shown for items that have no watch-history row.
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import { currentQueueItem } from './playQueueStore';
import type { PlayedItemRef, VodPlaylistItem } from './playlistTypes';

export const PROGRESS_STORAGE_NAME = 'vod-playlists-progress';
/** Watched to this share counts as completed. */
export const COMPLETED_SHARE = 0.9;

export interface ItemProgress {
  progressSeconds: number;
  totalDuration: number;
  completed: boolean;
  watchedAt: number;
}

interface ProgressState {
  byItemId: Record<string, ItemProgress>;
  setProgress(itemId: string, progress: ItemProgress): void;
  clearProgress(itemId: string): void;
}

export const useVodPlaylistProgressStore = create<ProgressState>()(
  persist(
    (set) => ({
      byItemId: {},
      setProgress: (itemId, progress) => set((state) => ({ byItemId: { ...state.byItemId, [itemId]: progress } })),
      clearProgress: (itemId) =>
        set((state) => {
          const { [itemId]: _gone, ...rest } = state.byItemId;
          return { byItemId: rest };
        }),
    }),
    { name: PROGRESS_STORAGE_NAME, storage: createJSONStorage(() => localStorage), partialize: (state) => ({ byItemId: state.byItemId }) },
  ),
);

/** Whether a play request plays this item: a movie by its media id, an episode by id or by series and numbers. */
export function playInfoMatchesQueueItem(request: PlayedItemRef, item: VodPlaylistItem): boolean {
  if (item.itemType === 'movie') return request.mediaId !== undefined && request.mediaId === item.mediaId;
  if (request.episodeId !== undefined && request.episodeId === item.mediaId) return true;
  return (
    request.seriesId !== undefined &&
    request.seriesId === item.seriesId &&
    request.seasonNum !== undefined &&
    request.seasonNum === item.seasonNum &&
    request.episodeNum !== undefined &&
    request.episodeNum === item.episodeNum
  );
}

/** Stores the position of the playing queue item, when the request is that item. */
export function recordQueueItemProgress(request: PlayedItemRef, position: number, duration: number): void {
  if (!(position > 0) || !(duration > 0)) return;
  const item = currentQueueItem();
  if (item === null || !playInfoMatchesQueueItem(request, item)) return;
  useVodPlaylistProgressStore.getState().setProgress(item.id, {
    progressSeconds: Math.floor(position),
    totalDuration: Math.floor(duration),
    completed: position / duration >= COMPLETED_SHARE,
    watchedAt: Date.now(),
  });
}
