// The page-wide live and upcoming lists and their hooks.
export {
  getCachedSportsEvents,
  isSportsCacheFresh,
  isUpcomingStale,
  subscribeSportsCache,
  type LiveScoresCache,
  type UpcomingCache,
} from './liveCache';
export { useLiveScores, DEFAULT_POLLING_MS, type LiveScores, type LiveScoresOptions } from './useLiveScores';
export { useUpcomingEvents, type UpcomingEvents, type UpcomingOptions } from './useUpcomingEvents';
