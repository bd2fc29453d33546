// Watch progress of on-demand items in the library: which items keep none,
// writing a position (series episodes to their series and episode rows,
// recordings to their own row), and the stored position an item resumes at.
import { updateDvrRecordingProgress } from '../dvr';
import { logInfo } from '../common/logger';
import type { VodRequest } from './playbackItems';
import { mediaIdOf, resumesAt, splitEpisodeMediaId } from './playbackRules';
import { isYouTubeUrl } from './predicates';
import { recordQueueItemProgress } from '../vodPlaylists';
import {
  getEpisodeProgress,
  getVodWatchProgress,
  recordItemEpisodeWatch,
  updateVodWatchProgress,
} from './watchProgress';

/** No history for these: they are not the user's library. */
export function keepsNoProgress(item: VodRequest): boolean {
  return item.source_id === 'trailer' || item.source_id === 'jellyfin' || isYouTubeUrl(item.url);
}

/** Writes the position of an on-demand item to the library (recordings to their row). */
export async function writeProgress(item: VodRequest, position: number, duration: number): Promise<void> {
  const p = Math.floor(position);
  const d = Math.floor(duration);
  if (item.type === 'recording') {
    if (typeof item.recordingId === 'number' && p > 0) await updateDvrRecordingProgress(item.recordingId, p, d);
    return;
  }
  const mediaId = mediaIdOf(item);
  if (mediaId === null || p <= 0) return;
  // The playing playlist item keeps its own place too, for items without a history row.
  recordQueueItemProgress(item, p, d);
  const type = item.type === 'series' ? 'series' : 'movie';
  const episode = type === 'series' ? splitEpisodeMediaId(mediaId) : null;
  // An episode's position belongs to its series row and its own episode row;
  // a history row under the episode's media id would be a title of its own.
  if (episode === null) await updateVodWatchProgress(mediaId, type, p, d, item.source_id ?? '', item.title ?? '', item.posterUrl);
  else {
    await updateVodWatchProgress(episode.seriesId, 'series', p, d, item.source_id ?? '', item.title ?? '', item.posterUrl);
    await recordItemEpisodeWatch(item, episode, p, d);
  }
}

export async function storedResume(item: VodRequest): Promise<number> {
  const mediaId = mediaIdOf(item);
  if (mediaId === null || item.type === 'recording' || keepsNoProgress(item)) return 0;
  const episode = splitEpisodeMediaId(mediaId);
  if (item.type === 'series' && episode !== null) {
    const stored = await getEpisodeProgress(episode.episodeId);
    if (stored !== null && resumesAt(stored.progress_seconds, stored.total_duration)) {
      logInfo('[Playback] Resuming episode from:', stored.progress_seconds);
      return stored.progress_seconds;
    }
  }
  const stored = await getVodWatchProgress(mediaId, item.type === 'series' ? 'series' : 'movie');
  if (stored !== null && resumesAt(stored.progress_seconds, stored.total_duration)) {
    logInfo('[Playback] Resuming VOD at:', stored.progress_seconds);
    return stored.progress_seconds;
  }
  return 0;
}
