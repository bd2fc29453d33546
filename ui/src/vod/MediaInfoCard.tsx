// The media information of a detail page: a row of pills, and the lookup of
// a movie's provider media data, kept for the interface's life per movie.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { resolvePlayUrl } from '../sources';
import type { Source } from '../common/settings/source';
import type { VodItem } from './browse';
import type { EpisodeRow } from '../data/watchHistory';
import { probeFileSize } from './fileSizeProbe';
import { buildMediaInfo, formatFileSize, hasMediaInfo, type MediaInfo } from './mediaInfo';
import { cachedProviderInfo, providerTitleOf, type ProviderInfo } from './providerInfo';

// Per movie: what its provider answered, or null when it had nothing, so a
// title without data is not asked again. Errors are not remembered.
const movieCache = new Map<string, MediaInfo | null>();

export function clearMediaInfoCache(): void {
  movieCache.clear();
}

type ProviderData = (source: Source, streamId: string) => Promise<ProviderInfo>;
const cachedMovieInfo: ProviderData = (source, streamId) => cachedProviderInfo(source, 'movie', streamId);
type SizeOf = (sourceId: string | undefined, url: string) => Promise<number | undefined>;

/** The size of a movie's file: its address resolved as for playing, then probed. */
async function probeMovieSize(sourceId: string | undefined, url: string): Promise<number | undefined> {
  const resolved = await resolvePlayUrl(sourceId, url);
  return probeFileSize(resolved.url, resolved.userAgent);
}

/** A movie's media information: the provider's data for Xtream sources, else what the row itself tells. */
export function useMovieMediaInfo(
  row: VodItem,
  providerData: ProviderData = cachedMovieInfo,
  sizeOf: SizeOf = probeMovieSize,
): { mediaInfo: MediaInfo | null; loading: boolean } {
  const rowRef = useRef(row);
  rowRef.current = row;
  const streamId = row.stream_id;
  const fromRow = () => {
    const r = rowRef.current;
    return buildMediaInfo(r.info, r.container_extension, undefined, typeof r.direct_url === 'string' ? r.direct_url : undefined, String(r.title || r.name || ''));
  };
  const [state, setState] = useState<{ mediaInfo: MediaInfo | null; loading: boolean }>(() => ({ mediaInfo: fromRow(), loading: false }));
  useEffect(() => {
    let active = true;
    const own = fromRow();
    if (streamId === undefined) {
      setState({ mediaInfo: own, loading: false });
      return;
    }
    const cached = movieCache.get(streamId);
    if (cached !== undefined) {
      setState({ mediaInfo: cached ?? own, loading: false });
      return;
    }
    setState({ mediaInfo: own, loading: true });
    const run = async (): Promise<MediaInfo> => {
      const current = rowRef.current;
      const url = typeof current.direct_url === 'string' && current.direct_url !== '' ? current.direct_url : undefined;
      const sourceId = typeof current.source_id === 'string' ? current.source_id : undefined;
      let found = own;
      let failed = false;
      try {
        const title = await providerTitleOf('movie', current);
        const data = title === undefined ? null : await providerData(title.source, title.ownId);
        if (data !== null) {
          const provided = buildMediaInfo(data.info, data.containerExtension ?? current.container_extension, undefined, url, String(current.title || current.name || ''));
          if (hasMediaInfo(provided)) found = provided;
        }
      } catch {
        failed = true;
      }
      if (found.fileSizeBytes === undefined && url !== undefined) {
        const bytes = await sizeOf(sourceId, url).catch(() => undefined);
        if (bytes !== undefined) found = { ...found, fileSizeBytes: bytes, fileSize: formatFileSize(bytes) };
      }
      // A lookup that failed is tried again on the next visit; one that found nothing is not.
      if (!failed) movieCache.set(streamId, hasMediaInfo(found) ? found : null);
      return found;
    };
    run()
      .then((mediaInfo) => active && setState({ mediaInfo, loading: false }))
      .catch(() => active && setState({ mediaInfo: own, loading: false }));
    return () => {
      active = false;
    };
    // The row's own fields are read through the reference: a live update of the row does not ask again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [streamId, providerData, sizeOf]);
  return state;
}

/** An episode's media information from its own media data, address and title. */
export function episodeMediaInfo(episode: EpisodeRow): MediaInfo {
  const url = typeof episode.direct_url === 'string' ? episode.direct_url : undefined;
  return buildMediaInfo(episode.info, episode.container_extension, undefined, url, String(episode.title ?? ''));
}

/**
 * A series' media information: the first episode of the shown season, else
 * of season 1, else of any; without episodes the series' own address and
 * name, when they tell a quality, codec or container.
 */
export function seriesMediaInfo(seasons: ReadonlyMap<number, readonly EpisodeRow[]>, shownSeason: number, row: VodItem): MediaInfo | null {
  const first = seasons.get(shownSeason)?.[0] ?? seasons.get(1)?.[0] ?? [...seasons.values()].find((list) => list.length > 0)?.[0];
  if (first !== undefined) return episodeMediaInfo(first);
  const own = buildMediaInfo(undefined, undefined, undefined, typeof row.direct_url === 'string' ? row.direct_url : undefined, String(row.title || row.name || ''));
  return own.qualityLabel || own.videoCodec || own.container ? own : null;
}

export function MediaInfoCard({ mediaInfo, loading, compact }: { mediaInfo: MediaInfo | null; loading?: boolean; compact?: boolean }) {
  const { t } = useTranslation();
  if (!hasMediaInfo(mediaInfo)) {
    return loading && !compact ? (
      <ul className="vod-media-info" aria-busy="true">
        <li className="vod-media-pill vod-media-pill-loading">…</li>
      </ul>
    ) : null;
  }
  const audio = [mediaInfo.audioCodec, mediaInfo.audioChannels].filter(Boolean).join(' ');
  const pills: { key: string; text: string; title?: string; accent?: boolean }[] = [];
  if (mediaInfo.qualityLabel) pills.push({ key: 'quality', text: mediaInfo.qualityLabel, title: mediaInfo.resolution, accent: true });
  if (mediaInfo.videoCodec) pills.push({ key: 'video', text: mediaInfo.videoCodec });
  if (!compact && mediaInfo.videoBitrate) pills.push({ key: 'bitrate', text: mediaInfo.videoBitrate });
  if (audio) pills.push({ key: 'audio', text: audio });
  if (mediaInfo.container) pills.push({ key: 'container', text: mediaInfo.container });
  if (mediaInfo.fileSize) pills.push({ key: 'size', text: mediaInfo.fileSize, title: t('vod:estimatedFileSize') });
  return (
    <ul className={`vod-media-info${compact ? ' vod-media-info-compact' : ''}`}>
      {pills.map((pill) => (
        <li key={pill.key} className={pill.accent ? 'vod-media-pill vod-media-pill-accent' : 'vod-media-pill'} title={pill.title}>
          {pill.text}
        </li>
      ))}
    </ul>
  );
}
