// The subtitle dialog of on-demand titles and recordings, and what it is reached by.
import type { VodRequest } from '../playbackItems';
import type { SubtitleItem } from './useSubtitleSearch';

export { SubtitleSearchModal, type SubtitleSearchModalProps } from './SubtitleSearchModal';
export { SubtitleDiagnosticsModal } from './SubtitleDiagnosticsModal';
export { addonRequestOf, useAddonSubtitles, type AddonsOf, type AddonSource, type AddonSubtitles } from './useAddonSubtitles';

const textOf = (value: unknown) => (typeof value === 'string' ? value : typeof value === 'number' ? String(value) : null);
const numberOf = (value: unknown) => (Number.isFinite(Number(value)) && Number(value) > 0 ? Number(value) : null);

/** What the subtitle services are asked about for a playing item. */
export function subtitleItemOf(request: VodRequest): SubtitleItem {
  return {
    title: request.title ?? '',
    year: textOf(request.year ?? request.releaseYear),
    seasonNum: numberOf(request.seasonNum),
    episodeNum: numberOf(request.episodeNum),
    tmdbId: textOf(request.tmdbId ?? request.tmdb_id),
    imdbId: textOf(request.imdbId ?? request.imdb_id),
    mediaId: request.mediaId ?? null,
    sourceId: request.source_id ?? null,
  };
}
