// The EPG side of the interface, for the screens and passes that use it:
// the desktop client, the passes of one source, the alignment queue, the
// programme reads, the guide reset and the matched-channels viewer.
export { nativeEpg, EPG_PROGRESS_EVENT, type ChannelMapping, type EpgParseResult, type EpgSourceRef } from './nativeEpg';
export { buildEpgUrlCandidates } from './urlCandidates';
export { formatProgress, type EpgProgressPayload } from './progress';
export { syncLog, epgLog } from './syncLog';
export {
  channelsServedByFeed,
  loadAliasNames,
  loadEpgIdOverrides,
  loadFeedPins,
  loadFilledStreamIds,
  loadServableFeedPins,
  matchNameForChannel,
  GLOBAL_EPG_PREFIX,
} from './feedPins';
export {
  enqueueAlignment,
  planEpgPasses,
  syncAdditionalEpgUrls,
  syncM3uEpg,
  syncXtreamEpg,
  waitForAlignmentQueue,
  portalEpgPass,
} from './sourcePasses';
export {
  alignOverriddenChannelPrograms,
  alignmentMaxMs,
  logFeedLockedLink,
  snapshotFeedLockedForLink,
  snapshotFeedLockedForSource,
} from './alignment';
export { useAllPrograms, useCurrentProgram, useNextProgram, useProgramsInWindow, useProgramRefreshTick } from './programQueries';
export { cleanupGlobalEpgCache, clearEpgCacheOnly } from './reset';
export { MatchedChannelsViewer } from './MatchedChannelsViewer';
