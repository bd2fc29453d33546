// Watch history of on-demand items: where the user stopped, read back to
// resume and written while and after they watch. A recording's place is
// kept with the other DVR data (dvr/dvrOperations).
import { recordEpisodeWatch } from '../data/watchHistory';

export type { MediaType, StoredProgress } from '../data/watchHistory';
export {
  getEpisodeProgress,
  getVodWatchProgress,
  recordEpisodeWatch,
  recordVodWatch,
  updateVodWatchProgress,
} from '../data/watchHistory';

/** The episode row of a playing episode (ids from its media id, the rest from the item). */
export function recordItemEpisodeWatch(
  item: { source_id?: string; seasonNum?: number; episodeNum?: number; episodeInfo?: string },
  episode: { seriesId: string; episodeId: string },
  position: number,
  duration: number,
): Promise<void> {
  return recordEpisodeWatch(
    episode.episodeId,
    episode.seriesId,
    item.source_id ?? '',
    item.seasonNum ?? 0,
    item.episodeNum ?? 0,
    item.episodeInfo ?? '',
    position,
    duration,
  );
}
