// The shapes of what the main player plays and shows: an on-demand request
// (a movie, an episode, a recording as it plays), the catch-up programme that
// plays, a recording to start, and whether a start is loading.

/** An on-demand item to play, and once playing the item that plays (`vodInfo`). */
export interface VodRequest {
  url: string;
  title?: string;
  type?: string;
  source_id?: string;
  mediaId?: string;
  posterUrl?: string | null;
  seasonNum?: number;
  episodeNum?: number;
  episodeInfo?: string;
  episodeId?: string;
  seriesId?: string;
  recordingStart?: number;
  recordingStatus?: string;
  recordingId?: number;
  /** For an addon title: what the addon protocol knows it by. */
  addonItem?: AddonPlayItem;
  [field: string]: unknown;
}

/**
 * An addon title's names in the addon protocol: the type and id its streams
 * and subtitles are asked for (an episode's video id for an episode) and the
 * meta id of the title itself.
 */
export interface AddonPlayItem {
  type: string;
  id: string;
  metaId: string;
}

export interface CatchupInfo {
  channelId: string;
  programTitle: string;
  startTime: number;
  duration: number;
  programDesc?: string;
}

export interface Recording {
  id?: number;
  file_path: string;
  status?: string;
  program_title: string;
  actual_start?: number;
}

export type LoadingState = 'idle' | 'loading' | 'buffering' | 'unavailable';
