// The "Recent" category of the VOD page: the titles to continue, newest first.
import { useTranslation } from 'react-i18next';
import type { VodItem } from './browse';
import type { ContinueEntry } from './continueWatching';
import { MediaCard } from './MediaCard';
import { useContinueWatchingMovies, useContinueWatchingSeries } from './useVodHistory';
import { VirtualGrid } from './VirtualGrid';
import { removeFromRecentlyWatched } from '../data/watchHistory';

export interface RecentlyWatchedGridProps {
  type: 'movie' | 'series';
  onItemClick(item: VodItem): void;
  /** Continues the entry where the user stopped. */
  onPlayEntry?(entry: ContinueEntry<VodItem>): void;
  sourceNames?: ReadonlyMap<string, string>;
}

export function RecentlyWatchedGrid({ type, onItemClick, onPlayEntry, sourceNames }: RecentlyWatchedGridProps) {
  const { t } = useTranslation();
  const movies = useContinueWatchingMovies();
  const series = useContinueWatchingSeries();
  const { entries, loading } = type === 'movie' ? movies : series;
  if (loading) {
    return (
      <div className="vod-grid-state" role="status">
        <span className="vod-spinner" aria-hidden="true" />
        {t('vod:loadingRecent')}
      </div>
    );
  }
  if (entries.length === 0) {
    return (
      <div className="vod-grid-state">
        <h3>{t('vod:noRecentItems')}</h3>
        <p>{t('vod:noRecentItemsHint')}</p>
      </div>
    );
  }
  return (
    <div className="vod-recent-grid">
      <VirtualGrid
        items={entries as ContinueEntry<VodItem>[]}
        minColumnWidth={164}
        gapX={8}
        gapY={12}
        estimateRowHeight={276}
        overscan={4}
        surface="vod-recent"
        getKey={(entry) => entry.history.media_id}
        renderItem={(entry, index) => {
          const episode = 'episode' in entry ? (entry.episode as { season: number; number: number } | null) : null;
          return (
            <MediaCard
              item={entry.item}
              index={index}
              type={type}
              onClick={onItemClick}
              onPlayDirect={onPlayEntry === undefined ? undefined : () => onPlayEntry(entry)}
              progressPercent={entry.percent}
              isRecentlyWatched
              seasonNum={episode?.season}
              episodeNum={episode?.number}
              sourceName={sourceNames?.get(entry.history.source_id)}
              onRemove={() => void removeFromRecentlyWatched(entry.history.media_id, type).catch(() => undefined)}
            />
          );
        }}
      />
    </div>
  );
}
