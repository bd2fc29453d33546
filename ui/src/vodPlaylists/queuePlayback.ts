// How the play queue moves while the player plays it: at the end of an item
// (the playlist's "Remove after watching" and "Autoplay next"), and when the
// user steps to the previous or next item or picks one. Each answers the
// request to play next, or null when nothing further plays.
import i18next from 'i18next';
import { addToast } from '../common/toastStore';
import { logWarn } from '../common/logger';
import { playlistItemToPlayInfo, recordPlaylistItemStart } from './playlistItems';
import { playInfoMatchesQueueItem, recordQueueItemProgress } from './playlistProgress';
import { useVodPlaylistsStore } from './playlistsStore';
import { currentQueueItem, usePlayQueueStore } from './playQueueStore';
import type { PlayedItemRef, PlaylistPlayInfo, VodPlaylistItem } from './playlistTypes';

/** Records the start of a queue item and gives its request; an item without an address plays nothing. */
async function startOf(item: VodPlaylistItem | null): Promise<PlaylistPlayInfo | null> {
  if (item === null || !item.directUrl) return null;
  await recordPlaylistItemStart(item).catch((error: unknown) => logWarn('[Playlists] Recording the start failed:', String(error)));
  return playlistItemToPlayInfo(item);
}

/** Whether the request plays the queue's current item. */
export function isPlayingQueueItem(request: PlayedItemRef | null): boolean {
  const item = currentQueueItem();
  return request !== null && item !== null && playInfoMatchesQueueItem(request, item);
}

/**
 * An on-demand item ended at `position` of `duration`. For the queue's
 * current item this applies the playlist's choices and gives what plays
 * next; any other item that ends stops the queue.
 */
export async function finishQueueItem(request: PlayedItemRef, position: number, duration: number): Promise<PlaylistPlayInfo | null> {
  const queue = usePlayQueueStore.getState();
  if (queue.activePlaylistId === null) return null;
  const item = currentQueueItem();
  if (item === null || !playInfoMatchesQueueItem(request, item)) {
    queue.stopPlayback();
    return null;
  }
  recordQueueItemProgress(request, position, duration);
  const playlist = useVodPlaylistsStore.getState().playlists.find((p) => p.id === queue.activePlaylistId);
  const autoplay = playlist?.autoplayNext ?? true;
  let next: VodPlaylistItem | null;
  if (playlist?.removeAfterWatching === true) {
    useVodPlaylistsStore.getState().removeItemFromPlaylist(playlist.id, item.id);
    addToast(i18next.t('vod:removedAfterWatchingToast', { title: item.title }), 'success');
    next = usePlayQueueStore.getState().removeCurrentAndAdvance(autoplay);
  } else {
    next = autoplay ? usePlayQueueStore.getState().advanceToNext() : null;
  }
  return startOf(next);
}

/** The user's previous (-1) or next (1) of the queue, or null at its ends. */
export function stepQueue(direction: 1 | -1): Promise<PlaylistPlayInfo | null> {
  const queue = usePlayQueueStore.getState();
  return startOf(direction > 0 ? queue.advanceToNext() : queue.previousItem());
}

/** Jumps to the queue's item at `index`. */
export function playQueueIndex(index: number): Promise<PlaylistPlayInfo | null> {
  const queue = usePlayQueueStore.getState();
  if (queue.activePlaylistId === null || index < 0 || index >= queue.items.length) return Promise.resolve(null);
  queue.setCurrentIndex(index);
  return startOf(queue.items[index]);
}

/**
 * Starts a playlist at `item` with the visible items given: the queue, the
 * start in the history, and the request to play.
 */
export function startPlaylistQueue(
  playlistId: string,
  name: string,
  items: readonly VodPlaylistItem[],
  item: VodPlaylistItem,
  shuffle: boolean,
): Promise<PlaylistPlayInfo | null> {
  const index = Math.max(0, items.findIndex((candidate) => candidate.id === item.id));
  return startOf(usePlayQueueStore.getState().startPlayback(playlistId, name, items, index, shuffle));
}
