// VOD playlists: the user's named lists of movies and episodes, the play
// queue one starts, the progress of their items, and the queue dialog of the
// player. The movie pages show and fill the lists; the player plays the queue.
export type { VodPlaylist, VodPlaylistItem, PlaylistPlayInfo } from './playlistTypes';
export { useVodPlaylistsStore, removeItemsEverywhere, type NewPlaylistItem } from './playlistsStore';
export { usePlayQueueStore, currentQueueItem } from './playQueueStore';
export { useVodPlaylistProgressStore, recordQueueItemProgress, playInfoMatchesQueueItem, COMPLETED_SHARE } from './playlistProgress';
export {
  duplicatesIn,
  episodeDisplayTitle,
  isPlaylistItemHidden,
  isSamePlaylistItem,
  LOCAL_SOURCE_ID,
  playlistItemToPlayInfo,
  recordPlaylistItemStart,
} from './playlistItems';
export { finishQueueItem, isPlayingQueueItem, playQueueIndex, startPlaylistQueue, stepQueue } from './queuePlayback';
export { usePlaylistItemProgress, type ShownProgress } from './useItemProgress';
export { PlayQueueDialog } from './PlayQueueDialog';
export { ItemPoster, PlaylistItemRow } from './PlaylistItemRow';
