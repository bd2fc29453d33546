// The guide data of the Live TV wing, for the screens and passes that use it:
// the desktop client, the passes of one source, the alignment queue, the
// programme reads and texts, the guide reset, the global guide links and the
// matched-channels viewer.
export {
  nativeEpg,
  EPG_PROGRESS_EVENT,
  type ChannelMapping,
  type EpgParseResult,
  type EpgSourceRef,
} from './nativeEpg';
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
  alignAfterSync,
  enqueueAlignment,
  finishQueuedAlignments,
  loadSourceChannels,
  planEpgPasses,
  portalEpgPass,
  recordSourceTimeShift,
  syncAdditionalEpgUrls,
  syncM3uEpg,
  syncOwnFeed,
  syncXtreamEpg,
  waitForAlignmentQueue,
} from './sourcePasses';
export {
  alignOverriddenChannelPrograms,
  alignmentMaxMs,
  logFeedLockedLink,
  snapshotFeedLockedForLink,
  snapshotFeedLockedForSource,
  takeAlignmentMaxMs,
} from './alignment';
export {
  keepUnchangedLists,
  readPrograms,
  useAllPrograms,
  useCurrentProgram,
  useNextProgram,
  useProgramsInWindow,
  useProgramRefreshTick,
  type ProgramMap,
  type ProgramRow,
} from './programQueries';
export { decodeDescription, pickCurrentProgram, toTimeMs } from './programText';
export { pruneGlobalEpgLinks } from './pruneGlobalEpgLinks';
export { cleanupGlobalEpgCache, clearEpgCacheOnly } from './reset';
export { MatchedChannelsViewer } from './MatchedChannelsViewer';
