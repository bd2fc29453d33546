// The guide data of the Live TV wing, for the screens and passes that use it:
// the desktop client, the passes of one source, the alignment queue, the
// programme reads and texts, the guide reset, the global guide links, the
// matched-channels viewer, the channel matching, overrides and programme
// edits, the channel logo tile, and the EPG and logo editors themselves.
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
export { servesShortGuide, stalkerShortGuide, type ShortGuideChannel, type ShortGuideRun } from './shortGuide';
export { clearChannelSyncCache, forgetLoadedChannelSyncCache, syncStalkerEpg, syncStalkerShortEpg, type PortalGuideClient } from './stalkerEpg';
export {
  channelsServedByFeed,
  loadAliasNames,
  loadEpgIdOverrides,
  loadFeedPins,
  loadFilledStreamIds,
  isGlobalEpgSourceId,
  isServableEpgPin,
  loadServableFeedPins,
  matchNameForChannel,
  splitServablePins,
  GLOBAL_EPG_PREFIX,
  type KnownFeeds,
  type ServablePins,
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
export {
  applyGlobalEpgToSource,
  forgetGlobalLinkSyncStamps,
  globalEpgSourceId,
  globalLinkSourcesInScope,
  isGlobalLinkStale,
  isGlobalLinkStaleForSource,
  orderGlobalEpgLinks,
  readGlobalEpgLinks,
  recordGlobalLinkSyncResult,
  syncAllStaleGlobalEpgLinks,
  syncGlobalEpgLinkStandalone,
  GLOBAL_EPG_RESYNC_MS,
  type GlobalEpgLink,
  type GlobalEpgSyncResult,
} from './globalLinks';
export {
  dropLinkSourceIds,
  keepLinkSourceIds,
  pruneGlobalEpgLinks,
  pruneLinkSourceIds,
  type PrunedLinks,
} from './pruneGlobalEpgLinks';
export { cleanupGlobalEpgCache, clearEpgCacheOnly } from './reset';
export { MatchedChannelsViewer } from './MatchedChannelsViewer';
export {
  bestCandidate,
  buildCandidateIndex,
  cleanChannelName,
  cleanNameKey,
  extractCountryTags,
  matchChannelToEpg,
  nameSimilarity,
  parseTagList,
  rankCandidates,
  tagListChanged,
  type CandidateIndex,
  type CandidateMatch,
  type CandidateMode,
  type EpgCandidate,
  type MatchResult,
  type MatchVia,
} from './channelMatching';
export { listEpgCandidates, searchEpgChannels, suggestEpgChannels } from './epgCandidates';
export {
  getEpgOverride,
  listEpgOverrides,
  overrideChannelCategories,
  readOverrideFields,
  restoreOverrideRecord,
  saveEpgOverride,
  saveLogoStyleOverrides,
  type EpgOverrideRecord,
  type LogoStyleChange,
  type OverrideFields,
  type OverrideListEntry,
} from './overrides';
export { clearFeedPin, clearFeedPinsForChannels, clearFeedPinsForSource, clearFeedPinsToFeed, countFeedPins } from './feedPinClearing';
export {
  applyEpgMappingPrograms,
  copyProgramsFromChannel,
  resetChannelEpg,
  resolveEpgOrigin,
  undoEpgMapping,
  undoEpgMappings,
  type EpgOrigin,
  type UndoOutcome,
  type UndoRequest,
} from './epgMatches';
export {
  deleteProgramOverride,
  loadEditablePrograms,
  previewEpgChannelPrograms,
  restoreDeletedProgram,
  saveProgramOverride,
  type EditableProgram,
  type ProgramOverrideRecord,
} from './programEdits';
export { ChannelLogo } from './logos/ChannelLogo';
export { prefetchLogos } from './logos/logoPrefetch';
export { clearLogoCache, getLogoCacheStats, pruneLogoCache, pruneLogoCacheAtStart, type LogoCacheStats } from './logos/logoCache';
export { resetLogoVerdicts, VERDICT_RESET_EVENT } from './logos/logoVerdict';
export { EpgEditor, type EpgEditorProps } from './editor/EpgEditor';
export { LogoEditor, type LogoEditorProps } from './editor/LogoEditor';
