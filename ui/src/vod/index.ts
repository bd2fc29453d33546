// The movie and series pages and their state.
export { useVodUI } from './uiSlice';
export { refreshPlaylistItems } from './playlistEntries';
export { VodPage } from './VodPage';
export { edgeState, useEdgeState, type EdgeState } from './SidebarShowButton';
export { enrichSourceMetadata } from './trendingMatch';
export { validateTmdbKey } from './metadataService';
export { METADATA_LANGUAGES, STREAMING_SERVICES } from './streamingServices';
export { rpdbBackdropsAllowed, rpdbTier, validateRpdbKey } from './ratingPosters';
export { TitleDetailsHost } from './details/TitleDetailsHost';
