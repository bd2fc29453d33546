// What a VOD playlist holds: named lists of movies and episodes from any
// source, and the play request an item becomes. Titles, names and episode
// texts come from providers and the user: they are rendered as text only.

export type PlaylistItemType = 'movie' | 'episode';

export interface VodPlaylistItem {
  id: string;
  playlistId: string;
  addedAt: number;
  itemType: PlaylistItemType;
  /** A movie's stream id ("local_" + entry id for local files); an episode's id. */
  mediaId: string;
  seriesId?: string;
  seriesTitle?: string;
  seasonNum?: number;
  episodeNum?: number;
  episodeTitle?: string;
  title: string;
  poster?: string;
  backdropUrl?: string;
  directUrl?: string;
  sourceId?: string;
  sourceName?: string;
  /** Seconds. */
  duration?: number;
  /** Since when (ms) the item is missing from the library; absent while it is found. */
  unresolvableSince?: number;
  /** A local item whose file is missing. */
  unavailable?: boolean;
}

export interface VodPlaylist {
  id: string;
  name: string;
  createdAt: number;
  updatedAt: number;
  items: VodPlaylistItem[];
  removeAfterWatching: boolean;
  autoplayNext: boolean;
  showSourceName: boolean;
}

/** The fields of the player's on-demand request that a playlist item fills. */
export interface PlaylistPlayInfo {
  url: string;
  title: string;
  type: 'movie' | 'series';
  source_id?: string;
  mediaId: string;
  seriesId?: string;
  seasonNum?: number;
  episodeNum?: number;
  episodeId?: string;
  episodeInfo?: string;
  backdropUrl?: string;
  posterUrl?: string | null;
  [field: string]: unknown;
}

/** What a play request of the player tells about the item it plays. */
export interface PlayedItemRef {
  mediaId?: string;
  episodeId?: string;
  seriesId?: string;
  seasonNum?: number;
  episodeNum?: number;
  [field: string]: unknown;
}

/** Five random base-36 characters: the last part of playlist and item ids. */
export function randomSuffix(): string {
  let text = '';
  while (text.length < 5) text += Math.random().toString(36).slice(2);
  return text.slice(0, 5);
}
