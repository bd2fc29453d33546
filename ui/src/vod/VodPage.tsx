// The movies or series screen: the category column, the grid of the chosen
// category (or the titles to continue), and the detail page of the chosen
// title above them. What is chosen lives in the interface store, so leaving
// the screen for the player and coming back finds it as it was.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { VodRequest } from '../player';
import { SourceContextMenu } from '../live';
import { readStoredText, writeStoredText } from '../common/storage';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { useVodUI } from './uiSlice';
import { categoryDisplayName, itemIdOf, type VodItem, type VodKind } from './browse';
import { startContinueWatching, type ContinueEntry } from './continueWatching';
import { getTmdbApiKey } from './metadataService';
import { MovieDetail } from './MovieDetail';
import { offeredMode, type PlayerMode } from './PlayerModeMenu';
import { focusOpener } from './openerFocus';
import { RecentlyWatchedGrid } from './RecentlyWatchedGrid';
import { SeriesDetail } from './SeriesDetail';
import { SidebarShowButton } from './SidebarShowButton';
import { useScrollRestore } from './useScrollRestore';
import { useVodCategories } from './useVodBrowse';
import { useSourceNames } from './useVodDetail';
import { VodBrowseGrid } from './VodBrowseGrid';
import { ALL_ID, PLAYLISTS_ID, RECENT_ID, SERVER_SEARCH_ID, VodCategorySidebar } from './VodCategorySidebar';
import { PlaylistsView } from './PlaylistsView';
import { startPlaylistItem } from './playlistEntries';
import { PortalServerSearchView } from './PortalServerSearchView';
import { usePortalSources } from './portalSearchStore';
import { VodCategoryManager } from './VodCategoryManager';
import './browse.css';

export interface VodPageProps {
  type: VodKind;
  /** Plays a title in the given player mode. */
  onPlay(request: VodRequest, mode: PlayerMode): void;
  onClose(): void;
}

function useVodSelection(type: VodKind) {
  const ui = useVodUI();
  return type === 'movie'
    ? {
        category: ui.moviesSelectedCategory as string | null,
        setCategory: ui.setMoviesSelectedCategory,
        item: ui.moviesSelectedItem as VodItem | null,
        setItem: ui.setMoviesSelectedItem,
        search: ui.moviesSearchQuery,
        setSearch: ui.setMoviesSearchQuery,
      }
    : {
        category: ui.seriesSelectedCategory as string | null,
        setCategory: ui.setSeriesSelectedCategory,
        item: ui.seriesSelectedItem as VodItem | null,
        setItem: ui.setSeriesSelectedItem,
        search: ui.seriesSearchQuery,
        setSearch: ui.setSeriesSearchQuery,
      };
}

export const SIDEBAR_VISIBLE_PREFIX = 'zelmo:vodSidebarVisible:';

interface SourceTarget {
  sourceId: string;
  sourceName: string;
}

/** Whether the page's category column shows; saved per page type on every change. */
function useSidebarVisible(type: VodKind): [boolean, (visible: boolean) => void] {
  const key = SIDEBAR_VISIBLE_PREFIX + type;
  const [visible, setVisible] = useState(() => readStoredText(key) !== 'false');
  const change = (next: boolean) => {
    setVisible(next);
    writeStoredText(key, next ? 'true' : 'false');
  };
  return [visible, change];
}

export function VodPage({ type, onPlay, onClose }: VodPageProps) {
  const { t } = useTranslation();
  const selection = useVodSelection(type);
  const [sidebarVisible, setSidebarVisible] = useSidebarVisible(type);
  const [menu, setMenu] = useState<(SourceTarget & { x: number; y: number }) | null>(null);
  const [managing, setManaging] = useState<SourceTarget | null>(null);
  const recentScroll = useRef<HTMLDivElement>(null);
  const onRecentScroll = useScrollRestore(`vod:${type}:list:recent`, recentScroll, selection.category === RECENT_ID);
  const { categories } = useVodCategories(type);
  const sourceNames = useSourceNames();
  const showBadge = useSettingsStore((s) => s.vodShowSourceBadge) === true;
  const tmdbApiKey = useSettingsStore((s) => s.tmdbApiKey);
  const vodPlayerMode = offeredMode(useSettingsStore((s) => s.vodPlayerMode));
  const selectVodPlayerMode = (mode: PlayerMode) => useSettingsStore.getState().setVodPlayerMode(mode);
  const metadataKey = tmdbApiKey === undefined ? undefined : getTmdbApiKey();
  const seriesSeason = useVodUI((s) => s.seriesSelectedSeason);
  const setSeriesSeason = useVodUI((s) => s.setSeriesSelectedSeason);
  // The category a search started from, to go back to when the search is cleared.
  const beforeSearch = useRef<string | null>(null);
  const categoryNames = useMemo(
    () => new Map(categories.map((c) => [c.category_id, categoryDisplayName(c.name ?? '')])),
    [categories],
  );

  // The server search is offered while it is switched on and a portal exists;
  // a stored choice of it falls back to the start when it is not.
  const serverSearchOn = useSettingsStore((s) => s.stalkerServerSearchEnabled) === true;
  const portals = usePortalSources();
  const showServerSearch = serverSearchOn && (portals?.length ?? 0) > 0;
  const serverSearchGone = selection.category === SERVER_SEARCH_ID && (!serverSearchOn || (portals !== null && portals.length === 0));
  const setCategory = selection.setCategory;
  useEffect(() => {
    if (serverSearchGone) setCategory(null);
  }, [serverSearchGone, setCategory]);

  // The home rows are not part of this screen: it opens on every title.
  const categoryId = selection.category ?? ALL_ID;
  const allName = type === 'movie' ? t('vod:allMovies') : t('vod:allSeries');
  const categoryName = categoryId === ALL_ID ? allName : categoryId === RECENT_ID ? t('vod:recent') : (categoryNames.get(categoryId) ?? '');

  // What had the focus when a detail page opened (its card), and the title to
  // give it back to when that page closes.
  const page = useRef<HTMLDivElement>(null);
  const opener = useRef<HTMLElement | null>(null);
  const returnTo = useRef<string | null>(null);
  const openItem = (item: VodItem) => {
    opener.current = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    selection.setItem(item);
  };
  const closeItem = () => {
    returnTo.current = selection.item === null ? null : itemIdOf(selection.item);
    selection.setItem(null);
  };
  useLayoutEffect(() => {
    if (selection.item !== null || returnTo.current === null) return;
    focusOpener(page.current, opener.current, returnTo.current);
    opener.current = null;
    returnTo.current = null;
  }, [selection.item]);

  const changeSearch = (value: string) => {
    if (selection.search.trim() === '' && value.trim() !== '') beforeSearch.current = categoryId;
    selection.setSearch(value);
    if (value.trim() !== '' && (categoryId === RECENT_ID || categoryId === SERVER_SEARCH_ID || categoryId === PLAYLISTS_ID)) selection.setCategory(ALL_ID);
  };
  const back = () => {
    if (selection.item !== null) return closeItem();
    if (selection.search !== '') {
      selection.setSearch('');
      if (beforeSearch.current !== null) selection.setCategory(beforeSearch.current);
      beforeSearch.current = null;
      return;
    }
    onClose();
  };
  const playEntry = (entry: ContinueEntry<VodItem>) => {
    void startContinueWatching(type, entry.history, entry.item).then((action) => {
      if ('play' in action) onPlay(action.play, vodPlayerMode);
      else openItem(entry.item);
    });
  };

  let content;
  if (categoryId === PLAYLISTS_ID) {
    content = (
      <PlaylistsView
        sourceNames={sourceNames}
        onPlayPlaylistItem={(start, playlist, shuffle) =>
          void startPlaylistItem(start, playlist, shuffle).then((request) => request !== null && onPlay(request, vodPlayerMode))
        }
      />
    );
  } else if (categoryId === SERVER_SEARCH_ID) {
    content = serverSearchGone ? null : <PortalServerSearchView kind={type} onOpenItem={openItem} />;
  } else if (categoryId === RECENT_ID) {
    content = (
      <section className="vod-browse" aria-label={t('vod:recent')}>
        <header className="vod-browse-toolbar">
          <div className="vod-browse-heading">
            <h2>{t('vod:recentlyWatched')}</h2>
          </div>
        </header>
        <div className="vod-browse-body">
          <div className="vod-browse-scroll" ref={recentScroll} onScroll={onRecentScroll}>
            <RecentlyWatchedGrid
              type={type}
              onItemClick={openItem}
              onPlayEntry={playEntry}
              sourceNames={showBadge ? sourceNames : undefined}
            />
          </div>
        </div>
      </section>
    );
  } else {
    content = (
      <VodBrowseGrid
        key={type}
        type={type === 'movie' ? 'movies' : 'series'}
        categoryId={categoryId}
        categoryName={categoryName}
        search={selection.search}
        onItemClick={openItem}
        sourceNames={sourceNames}
      />
    );
  }

  const item = selection.item;
  return (
    <div ref={page} className={`vod-page vod-page-${type}`} data-vod-type={type}>
      {sidebarVisible ? (
      <VodCategorySidebar
        categories={categories}
        selectedId={categoryId}
        onSelect={(id) => {
          selection.setCategory(id);
          selection.setItem(null);
        }}
        type={type}
        onBack={back}
        searchQuery={selection.search}
        onSearchChange={changeSearch}
        onSearchSubmit={() => {
          if (selection.search.trim() !== '' && (categoryId === RECENT_ID || categoryId === SERVER_SEARCH_ID)) selection.setCategory(ALL_ID);
        }}
        sourceNames={sourceNames}
        onContextMenu={(event, sourceId, sourceName) => setMenu({ sourceId, sourceName, x: event.clientX, y: event.clientY })}
        onClose={() => setSidebarVisible(false)}
        showServerSearch={showServerSearch}
      />
      ) : (
        <SidebarShowButton onShow={() => setSidebarVisible(true)} />
      )}
      <main className="vod-page-content">{content}</main>
      {menu !== null && (
        <SourceContextMenu
          position={menu}
          sourceName={menu.sourceName || t('vod:unknownSource')}
          onClose={() => setMenu(null)}
          onManageVodCategories={() => setManaging({ sourceId: menu.sourceId, sourceName: menu.sourceName })}
        />
      )}
      {managing !== null && (
        <VodCategoryManager sourceId={managing.sourceId} sourceName={managing.sourceName} onClose={() => setManaging(null)} />
      )}
      {item !== null &&
        (type === 'movie' ? (
          <MovieDetail
            key={String(item.stream_id)}
            row={item}
            onClose={closeItem}
            onPlay={onPlay}
            metadataKey={metadataKey}
            vodPlayerMode={vodPlayerMode}
            onSelectVodPlayerMode={selectVodPlayerMode}
          />
        ) : (
          <SeriesDetail
            key={String(item.series_id)}
            row={item}
            onClose={closeItem}
            onPlayEpisode={onPlay}
            metadataKey={metadataKey}
            initialSeason={seriesSeason}
            vodPlayerMode={vodPlayerMode}
            onSelectVodPlayerMode={selectVodPlayerMode}
            onSeasonChange={setSeriesSeason}
          />
        ))}
    </div>
  );
}
