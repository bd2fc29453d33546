// The movies or series screen: the category column, the home view or the grid
// of the chosen category (or the favourites, or the titles to continue), and
// the detail and person pages above them. What is chosen lives in the interface store, so leaving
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
import { ALL_ID, FAVORITES_ID, PLAYLISTS_ID, RECENT_ID, SERVER_SEARCH_ID, VodCategorySidebar } from './VodCategorySidebar';
import { PlaylistsView } from './PlaylistsView';
import { startPlaylistItem } from './playlistEntries';
import { isCatalogueItem } from './cinemeta';
import { emitAppEvent } from '../common/pageEvents';
import { FavoritesGrid, useFavoriteItems } from './FavoritesGrid';
import { PersonPage } from './PersonPage';
import { StreamingServiceView } from './StreamingServiceView';
import { VodHome } from './VodHome';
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
        person: ui.moviesSelectedPerson,
        setPerson: ui.setMoviesSelectedPerson,
      }
    : {
        category: ui.seriesSelectedCategory as string | null,
        setCategory: ui.setSeriesSelectedCategory,
        item: ui.seriesSelectedItem as VodItem | null,
        setItem: ui.setSeriesSelectedItem,
        search: ui.seriesSearchQuery,
        setSearch: ui.setSeriesSearchQuery,
        person: ui.seriesSelectedPerson,
        setPerson: ui.setSeriesSelectedPerson,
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
  // The category and service a search started from, to go back to when the search is cleared.
  const beforeSearch = useRef<{ category: string | null; service: string | null } | null>(null);
  const [service, setService] = useState<string | null>(null);
  const favorites = useFavoriteItems(type);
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

  // No category is the home view.
  const categoryId = selection.category;
  const allName = type === 'movie' ? t('vod:allMovies') : t('vod:allSeries');
  const categoryName =
    categoryId === ALL_ID ? allName : categoryId === RECENT_ID ? t('vod:recent') : categoryId === null ? t('vod:home') : (categoryNames.get(categoryId) ?? '');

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

  // A search leaves the views that show no search: it lists every title.
  const searchesAll = (id: string | null) => id === null || id === RECENT_ID || id === SERVER_SEARCH_ID || id === FAVORITES_ID || id === PLAYLISTS_ID;
  const changeSearch = (value: string) => {
    if (selection.search.trim() === '' && value.trim() !== '') beforeSearch.current = { category: categoryId, service };
    selection.setSearch(value);
    if (value.trim() !== '' && searchesAll(categoryId)) selection.setCategory(ALL_ID);
  };
  // A catalogue title is no library title: the library is searched for it.
  const searchLibraryFor = (title: string) => {
    if (title.trim() === '') return;
    if (beforeSearch.current === null) beforeSearch.current = { category: categoryId, service };
    selection.setSearch(title);
    selection.setCategory(ALL_ID);
    selection.setItem(null);
    selection.setPerson(null);
    if (type === 'series') setSeriesSeason(undefined);
    setService(null);
  };
  const back = () => {
    if (selection.person !== null) return selection.setPerson(null);
    if (selection.item !== null) return closeItem();
    if (service !== null) return setService(null);
    if (selection.search !== '') {
      selection.setSearch('');
      if (beforeSearch.current !== null) {
        selection.setCategory(beforeSearch.current.category);
        setService(beforeSearch.current.service);
      }
      beforeSearch.current = null;
      return;
    }
    onClose();
  };
  const chooseItem = (item: VodItem) => (isCatalogueItem(item) ? searchLibraryFor(String(item.title || item.name || '')) : openItem(item));
  const openRecent = (entry: ContinueEntry<VodItem>) => {
    const episode = (entry as { episode?: { season: number } | null }).episode;
    if (type === 'series' && episode) setSeriesSeason(episode.season);
    openItem(entry.item);
  };
  // A credit of the other kind is searched on the other kind's page.
  const chooseCredit = (credit: { title: string; type: VodKind }) => {
    if (credit.type === type) return searchLibraryFor(credit.title);
    selection.setPerson(null);
    emitAppEvent('zelmo:search-vod', { type: credit.type, title: credit.title });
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
  } else if (service !== null) {
    content = (
      <StreamingServiceView service={service} type={type} onBack={() => setService(null)} onItemClick={(found) => searchLibraryFor(found.name)} />
    );
  } else if (categoryId === null) {
    content = (
      <div className="vod-browse-scroll vod-home-scroll">
        <VodHome
          type={type}
          onItemClick={chooseItem}
          onOpenRecent={openRecent}
          onPlayEntry={playEntry}
          onOpenService={setService}
          sourceNames={sourceNames}
        />
      </div>
    );
  } else if (categoryId === FAVORITES_ID) {
    content = <FavoritesGrid type={type} items={favorites.items} loading={favorites.loading} onItemClick={openItem} sourceNames={sourceNames} />;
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
          setService(null);
        }}
        type={type}
        onBack={back}
        searchQuery={selection.search}
        onSearchChange={changeSearch}
        onSearchSubmit={() => {
          if (selection.search.trim() !== '' && searchesAll(categoryId)) selection.setCategory(ALL_ID);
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
            onCastClick={selection.setPerson}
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
            onCastClick={selection.setPerson}
          />
        ))}
      {selection.person !== null && (
        <div className="vod-person-layer">
          <PersonPage key={String(selection.person)} personId={selection.person} onBack={() => selection.setPerson(null)} onItemClick={chooseCredit} />
        </div>
      )}
    </div>
  );
}
