// The playlist sources: the sync and its schedule, the provider clients the
// player and the movie screens reach a provider through, what a play request
// becomes, and the sources editor the settings overlay shows.
export { startAutoSync } from './autoSync';
export { useSyncUI } from './uiSlice';
export { loadCatchupUrlChunk } from './catchup';
export { SourcesEditor } from './editor/SourcesEditor';
export {
  type CatchupChannel,
  rememberSources,
  resolveChannelCatchup,
  type ResolvedPlayUrl,
  type ResolveOptions,
  resolvePlayUrl,
  resolvePlayUrlAtOnce,
} from './playUrl';
export { fetchProviderCategoryOrder } from './providerCategoryOrder';
export { refreshSource } from './sharedSync';
export { syncStalkerCategory, type PortalVodKind } from './portalVod';
export { desktopFetch, playableUrl, type ProviderFetch } from './providerHttp';
export { fetchVodProviderInfo, fetchVodProviderTmdbId, isTmdbMatchStale, providerTrailerInfo, syncSeriesEpisodes, vodSyncHooks } from './vodSync';
export { XtreamClient } from './xtreamClient';
export { StalkerClient } from './stalkerClient';
export {
  listPortalSources,
  portalRowKey,
  searchPortal,
  type PortalMatchKind,
  type PortalSearchResult,
  type PortalSearchStep,
  type PortalSource,
} from './portalSearch';
