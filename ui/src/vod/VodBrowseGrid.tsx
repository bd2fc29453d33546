// One category (or all of them) as a poster grid: the toolbar with the sort
// and poster size, the alphabet rail, and the grid itself.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { readStoredInteger, readStoredText, writeStoredText } from '../common/storage';
import { chooseSort, itemIdOf, SORT_DEFAULT_DIRECTION, sortVodItems, type SortDirection, type VodItem, type VodSortKey } from './browse';
import { firstIndexByLetter, gridGeometry, nearestPreset, POSTER_SIZES, RAIL_LETTERS, railCountLabel, railLetter } from './gridLayout';
import { toggleFavorite, useVodFavoritesStore } from './favorites';
import { MediaCard } from './MediaCard';
import { SortControls } from './SortControls';
import { useLastWatchedMap } from './useVodHistory';
import { gridScrollKey, useScrollRestore } from './useScrollRestore';
import { useStalkerCategorySync } from './useStalkerCategorySync';
import { useMovieBrowseQuery, useSeriesBrowseQuery } from './useVodBrowse';
import { VirtualGrid, type VirtualGridHandle } from './VirtualGrid';
import { ALL_ID } from './VodCategorySidebar';

export const SEARCH_DELAY_MS = 300;
const SORT_KEYS: readonly VodSortKey[] = ['added', 'name', 'year', 'rating', 'lastWatched'];
const POSTER_LABELS = ['XS', 'S', 'M', 'L', 'XL', '2XL', '3XL'];

function storedSort(): { key: VodSortKey; direction: SortDirection } {
  const key = readStoredText('vodSortBy');
  const chosen: VodSortKey = SORT_KEYS.includes(key as VodSortKey) ? (key as VodSortKey) : 'name';
  const direction = readStoredText('vodSortDir');
  return { key: chosen, direction: direction === 'asc' || direction === 'desc' ? direction : SORT_DEFAULT_DIRECTION[chosen] };
}

export interface VodBrowseGridProps {
  type: 'movies' | 'series';
  categoryId: string | null;
  categoryName: string;
  search: string;
  onItemClick(item: VodItem): void;
  sourceNames: ReadonlyMap<string, string>;
}

export function VodBrowseGrid(props: VodBrowseGridProps) {
  const { t } = useTranslation();
  const kind = props.type === 'movies' ? 'movie' : 'series';
  const [sort, setSort] = useState(storedSort);
  const [posterSize, setPosterSize] = useState(() => nearestPreset(readStoredInteger('vodPosterSize', 160)));
  const [search, setSearch] = useState(props.search);
  useEffect(() => {
    const timer = setTimeout(() => setSearch(props.search), SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [props.search]);
  const querySort = sort.key === 'added' ? 'added' : 'name';
  // The kind of a mounted grid never changes (the page keys it by kind), so one hook runs.
  const useBrowse = kind === 'movie' ? useMovieBrowseQuery : useSeriesBrowseQuery;
  const categoryId = props.categoryId === ALL_ID ? null : props.categoryId;
  const sync = useStalkerCategorySync(props.type, categoryId, props.categoryName);
  const result = useBrowse(categoryId, search, querySort, sync.reads);
  const lastWatched = useLastWatchedMap(kind);
  const items = useMemo(
    () => sortVodItems(result.items, kind, sort.key, sort.direction, undefined, lastWatched),
    [result.items, kind, sort, lastWatched],
  );
  const favorites = useVodFavoritesStore((s) => s.favorites);
  const favoriteIds = useMemo(() => new Set(favorites.filter((f) => f.type === kind).map((f) => f.id)), [favorites, kind]);
  const showBadge = useSettingsStore((s) => s.vodShowSourceBadge) === true;
  const badgeInSearch = useSettingsStore((s) => s.includeSourceInVodSearch) === true && search.trim() !== '';
  const geometry = gridGeometry(posterSize);
  const gridHandle = useRef<VirtualGridHandle>(null);
  const scrollRef = useRef<HTMLDivElement>(null);
  const [firstVisible, setFirstVisible] = useState(0);
  const onScroll = useScrollRestore(gridScrollKey(kind, categoryId, search), scrollRef, !result.loading && items.length > 0, () => {
    if (scrollRef.current !== null) scrollRef.current.scrollTop = 0;
  });

  const choose = (key: VodSortKey) => {
    const next = chooseSort(sort, key);
    setSort(next);
    writeStoredText('vodSortBy', next.key);
    writeStoredText('vodSortDir', next.direction);
  };
  const resize = (size: number) => {
    const snapped = nearestPreset(size);
    setPosterSize(snapped);
    writeStoredText('vodPosterSize', snapped);
  };
  const sizeIndex = POSTER_SIZES.indexOf(posterSize as (typeof POSTER_SIZES)[number]);
  const names = useMemo(() => items.map((item) => String(item.title || item.name || '')), [items]);
  const letters = useMemo(() => firstIndexByLetter(names), [names]);
  const currentLetter = names.length === 0 ? 'A' : railLetter(names[Math.min(firstVisible, names.length - 1)] ?? '');
  const typeLabel = kind === 'movie' ? t('vod:movies').toLowerCase() : t('vod:series').toLowerCase();

  let body;
  if (sync.syncing && !sync.hasCache) {
    body = (
      <div className="vod-grid-state vod-category-sync" role="status">
        <span className="vod-spinner" aria-hidden="true" />
        <span>{t('vod:loading')}</span>
        {sync.message !== '' && <span className="vod-category-sync-message">{sync.message}</span>}
        <div
          className="vod-category-sync-bar"
          role="progressbar"
          aria-label={t('vod:categorySyncProgress')}
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={sync.progress}
        >
          <span style={{ width: `${sync.progress}%` }} />
        </div>
      </div>
    );
  } else if (result.loading) {
    body = (
      <div className="vod-grid-state" role="status">
        <span className="vod-spinner" aria-hidden="true" />
        {t('vod:loading')}
      </div>
    );
  } else if (items.length === 0) {
    body = (
      <div className="vod-grid-state">
        <h3>{t('vod:noItemsFound', { type: typeLabel })}</h3>
        <p>
          {search.trim() !== ''
            ? t('vod:noResultsInCategory', { search, category: props.categoryName })
            : t('vod:noItemsInCategory', { type: typeLabel, category: props.categoryName })}
        </p>
      </div>
    );
  } else {
    body = (
      <VirtualGrid
        ref={gridHandle}
        items={items}
        scrollRef={scrollRef}
        estimateRowHeight={geometry.itemHeight}
        minColumnWidth={geometry.itemWidth}
        gapX={8}
        gapY={12}
        overscan={4}
        getKey={(item, index) => `${itemIdOf(item)}:${index}`}
        onRangeChange={(start) => setFirstVisible(start)}
        renderItem={(item, index) => (
          <MediaCard
            item={item}
            index={index}
            type={kind}
            size={geometry.sizeClass}
            onClick={props.onItemClick}
            isFavorited={favoriteIds.has(itemIdOf(item))}
            onToggleFavorite={(row) => toggleFavorite(row, kind)}
            sourceName={
              showBadge || badgeInSearch ? props.sourceNames.get(String(item.source_id ?? '')) : undefined
            }
          />
        )}
      />
    );
  }

  return (
    <section className="vod-browse" aria-label={props.categoryName}>
      <header className="vod-browse-toolbar">
        <div className="vod-browse-heading">
          <h2>{props.categoryName}</h2>
          <span className="vod-browse-count">{t('vod:itemCount', { count: items.length })}</span>
          {sync.syncing && sync.hasCache && (
            <span className="vod-browse-sync-line" role="status">
              {t('vod:categorySyncing', { progress: sync.progress })}
            </span>
          )}
        </div>
        <SortControls keys={SORT_KEYS} sort={sort} nameLabel={t('vod:sortName')} onChoose={choose} />
        <div className="vod-poster-size" role="group" aria-label={t('vod:posterSize')}>
          <button
            type="button"
            aria-label={t('vod:posterSizeDecrease')}
            title={t('vod:posterSizeSmaller')}
            disabled={sizeIndex <= 0}
            onClick={() => resize(POSTER_SIZES[Math.max(0, sizeIndex - 1)])}
          >
            −
          </button>
          <span className="vod-poster-size-label">{POSTER_LABELS[sizeIndex] ?? ''}</span>
          <button
            type="button"
            aria-label={t('vod:posterSizeIncrease')}
            title={t('vod:posterSizeLarger')}
            disabled={sizeIndex >= POSTER_SIZES.length - 1}
            onClick={() => resize(POSTER_SIZES[Math.min(POSTER_SIZES.length - 1, sizeIndex + 1)])}
          >
            +
          </button>
        </div>
      </header>
      <div className="vod-browse-body">
        <div className="vod-browse-scroll" ref={scrollRef} onScroll={onScroll}>
          {body}
        </div>
        {sort.key === 'name' && items.length > 0 && (
          <div className="vod-alphabet-rail" role="group">
            {RAIL_LETTERS.map((letter) => {
              const index = letters.get(letter);
              return (
                <button
                  key={letter}
                  type="button"
                  className={letter === currentLetter ? 'active' : undefined}
                  disabled={index === undefined}
                  aria-label={letter === '#' ? t('vod:jumpToNumbers') : t('vod:jumpToLetterName', { letter })}
                  onClick={() => index !== undefined && gridHandle.current?.scrollToIndex(index, 'start')}
                >
                  {letter}
                </button>
              );
            })}
            <span className="vod-alphabet-count">{railCountLabel(items.length)}</span>
          </div>
        )}
      </div>
    </section>
  );
}
