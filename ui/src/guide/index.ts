// The Live TV page, the top of the Live TV wing, and the logo cache's start.
export { guideCategory, LiveTvPage, selectGuideCategory } from './LiveTvPage';
export { pruneLogoCacheAtStart } from '../epg';
export { usePreviewGeometry } from './usePreviewGeometry';
