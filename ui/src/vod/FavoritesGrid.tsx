// The "Favorites" category of the VOD page: the favourite titles of the
// page's kind, sortable, with their source on request. The star on a card
// takes the title out of the favourites.
import { useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { readStoredText, writeStoredText } from '../common/storage';
import { useDbQuery } from '../data/useDbQuery';
import { chooseSort, itemIdOf, SORT_DEFAULT_DIRECTION, sortVodItems, type SortDirection, type VodItem, type VodKind, type VodSortKey } from './browse';
import { loadFavoriteRows, toggleFavorite, useVodFavoritesStore } from './favorites';
import { MediaCard } from './MediaCard';
import { SortControls } from './SortControls';
import { useScrollRestore } from './useScrollRestore';
import { useLastWatchedMap } from './useVodHistory';
import { VirtualGrid } from './VirtualGrid';

const SORT_KEYS: readonly VodSortKey[] = ['default', 'name', 'year', 'rating', 'lastWatched'];

function storedSort(): { key: VodSortKey; direction: SortDirection } {
  const key = readStoredText('vodFavoritesSortBy');
  const chosen: VodSortKey = SORT_KEYS.includes(key as VodSortKey) ? (key as VodSortKey) : 'default';
  const direction = readStoredText('vodFavoritesSortDir');
  return { key: chosen, direction: direction === 'asc' || direction === 'desc' ? direction : SORT_DEFAULT_DIRECTION[chosen] };
}

/** The library rows of the favourites of a kind, re-read when the list or the library changes. */
export function useFavoriteItems(type: VodKind): { items: VodItem[]; loading: boolean } {
  const favorites = useVodFavoritesStore((s) => s.favorites);
  const rows = useDbQuery(() => loadFavoriteRows(type, favorites).catch(() => []), [type, favorites], undefined, 0, [
    type === 'movie' ? 'vodMovies' : 'vodSeries',
    'sources',
  ]);
  return { items: rows ?? [], loading: rows === undefined };
}

export interface FavoritesGridProps {
  type: VodKind;
  items: readonly VodItem[];
  loading: boolean;
  onItemClick(item: VodItem): void;
  sourceNames?: ReadonlyMap<string, string>;
}

export function FavoritesGrid({ type, items, loading, onItemClick, sourceNames }: FavoritesGridProps) {
  const { t } = useTranslation();
  const favorites = useVodFavoritesStore((s) => s.favorites);
  const [sort, setSort] = useState(storedSort);
  const [showSource, setShowSource] = useState(() => readStoredText('vodFavoritesShowSourceBadge') === 'true');
  const lastWatched = useLastWatchedMap(type);
  const addedAt = useMemo(() => new Map(favorites.filter((f) => f.type === type).map((f) => [f.id, f.addedAt])), [favorites, type]);
  const sorted = useMemo(() => sortVodItems(items, type, sort.key, sort.direction, addedAt, lastWatched), [items, type, sort, addedAt, lastWatched]);
  const scrollRef = useRef<HTMLDivElement>(null);
  const onScroll = useScrollRestore(`vod:${type}:list:favorites`, scrollRef, !loading && sorted.length > 0);

  const choose = (key: VodSortKey) => {
    const next = chooseSort(sort, key);
    setSort(next);
    writeStoredText('vodFavoritesSortBy', next.key);
    writeStoredText('vodFavoritesSortDir', next.direction);
  };
  const flipSource = () => {
    setShowSource(!showSource);
    writeStoredText('vodFavoritesShowSourceBadge', showSource ? 'false' : 'true');
  };

  let body;
  if (loading) {
    body = (
      <div className="vod-grid-state" role="status">
        <span className="vod-spinner" aria-hidden="true" />
        {t('vod:loadingFavorites')}
      </div>
    );
  } else if (sorted.length === 0) {
    body = (
      <div className="vod-grid-state">
        <h3>{t('vod:noFavorites')}</h3>
        <p>{t('vod:noFavoritesHint', { type: type === 'movie' ? t('vod:movie') : t('vod:series') })}</p>
      </div>
    );
  } else {
    body = (
      <VirtualGrid
        items={sorted}
        scrollRef={scrollRef}
        minColumnWidth={164}
        gapX={8}
        gapY={12}
        estimateRowHeight={276}
        overscan={4}
        surface="vod-favorites"
        getKey={(item) => itemIdOf(item)}
        renderItem={(item, index) => (
          <MediaCard
            item={item}
            index={index}
            type={type}
            onClick={onItemClick}
            isFavorited
            onToggleFavorite={(row) => toggleFavorite(row, type)}
            sourceName={showSource ? sourceNames?.get(String(item.source_id ?? '')) : undefined}
          />
        )}
      />
    );
  }

  return (
    <section className="vod-browse vod-favorites" aria-label={t('vod:favorites')}>
      <header className="vod-browse-toolbar">
        <div className="vod-browse-heading">
          <h2>{t('vod:favorites')}</h2>
          <span className="vod-browse-count">{t('vod:itemCount', { count: sorted.length })}</span>
        </div>
        <SortControls keys={SORT_KEYS} sort={sort} nameLabel={t('vod:nameAZ')} onChoose={choose} />
        <button type="button" className="vod-browse-direction" aria-pressed={showSource} title={t('vod:toggleSourceBadge')} onClick={flipSource}>
          {showSource ? t('vod:hideSourceBadge') : t('vod:showSourceBadge')}
        </button>
      </header>
      <div className="vod-browse-body">
        <div className="vod-browse-scroll" ref={scrollRef} onScroll={onScroll}>
          {body}
        </div>
      </div>
    </section>
  );
}
