// The category strip at the left of the Live TV page: the fixed entries, then
// the sources, each opening to its categories. Choosing a row tells the page
// which channel list to show. The context menus belong to their own module:
// the strip hands a right-click on any row to `onContextMenu`.
import {
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
  type MouseEvent as ReactMouseEvent,
} from 'react';
import { useTranslation } from 'react-i18next';
import { useDbQuery } from '../data/useDbQuery';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { SourcesVersionContext } from '../common/SourcesVersionContext';
import { readStoredText, writeStoredText } from '../common/storage';
import { useCategorySortOrder, useIncludeAllChannelsToPlaylist } from '../common/uiStore';
import {
  buildSidebarRows,
  EMPTY_SIDEBAR,
  fixedEntries,
  type FixedEntry,
  loadSidebarData,
  PINS_CHANGED_EVENT,
  rowMatchesSelection,
  selectionOf,
  type SidebarContextTarget,
  type SidebarRow,
} from '../live';
import { VirtualList } from '../common/VirtualList';

export const EXPANDED_SOURCES_KEY = 'zelmo:expandedSources';
export const EXPANDED_PLAYLISTS_KEY = 'zelmo:expandedPlaylists';
const PINNED_KEY = 'zelmo:pinnedCategories';
const CUSTOMIZED_KEY = 'zelmo:customizedCategorySortOrders';
const WIDTH_KEY = 'categoryStripContentWidth';
const DEFAULT_WIDTH = 240;
const MIN_WIDTH = 180;
const MAX_WIDTH = 500;
const ROW_HEIGHT = 38;
const SOURCE_HEIGHT = 40;
const SIDEBAR_TABLES = ['custom_playlists', 'playlist_category_links', 'playlist_individual_channels', 'categories', 'channels', 'channel_categories', 'custom_groups', 'custom_group_channels', 'watchlist'];

function readJson<T>(key: string, fallback: T): T {
  try {
    const value = JSON.parse(readStoredText(key) ?? 'null') as unknown;
    return (value ?? fallback) as T;
  } catch {
    return fallback;
  }
}

let collapsedThisLoad = false;
const settingsCollapse = () => useSettingsStore.getState().collapseSourceCategoriesOnStartup === true;


export interface CategorySidebarProps {
  selectedKey: string | null;
  onSelect(key: string | null): void;
  visible: boolean;
  onClose(): void;
  /** A right-click on an entry; the menus are drawn by their owner. */
  onContextMenu?: (target: SidebarContextTarget, at: { x: number; y: number }) => void;
  /** The header's "+": create a custom group or playlist. */
  onCreate?: () => void;
}

export function CategorySidebar({ selectedKey, onSelect, visible, onClose, onContextMenu, onCreate }: CategorySidebarProps) {
  const { t } = useTranslation();
  const { version } = useContext(SourcesVersionContext);
  const data = useDbQuery(() => (visible ? loadSidebarData() : EMPTY_SIDEBAR), [version, visible], EMPTY_SIDEBAR, 5_000, SIDEBAR_TABLES) ?? EMPTY_SIDEBAR;
  const settings = {
    showAllChannels: useSettingsStore((s) => s.showAllChannels),
    showFavorites: useSettingsStore((s) => s.showFavorites),
    showWatchlist: useSettingsStore((s) => s.showWatchlist),
    showRecentlyViewed: useSettingsStore((s) => s.showRecentlyViewed),
    favoritesMode: useSettingsStore((s) => s.favoritesMode),
    collapseSourceCategoriesOnStartup: useSettingsStore((s) => s.collapseSourceCategoriesOnStartup),
  };
  const sortOrder = useCategorySortOrder();
  const includeAll = useIncludeAllChannelsToPlaylist();
  const [search, setSearch] = useState('');
  // With the setting on, every source and playlist starts closed once per page load.
  const [collapseNow] = useState(() => {
    if (!settingsCollapse() || collapsedThisLoad) return false;
    collapsedThisLoad = true;
    writeStoredText(EXPANDED_SOURCES_KEY, '{}');
    writeStoredText(EXPANDED_PLAYLISTS_KEY, '{}');
    return true;
  });
  const [expanded, setExpanded] = useState<Record<string, boolean>>(() => (collapseNow ? {} : readJson(EXPANDED_SOURCES_KEY, {})));
  const [expandedPlaylists, setExpandedPlaylists] = useState<Record<string, boolean>>(() => (collapseNow ? {} : readJson(EXPANDED_PLAYLISTS_KEY, {})));
  const [width, setWidth] = useState(() => {
    const stored = Number(readStoredText(WIDTH_KEY));
    return Number.isFinite(stored) && stored >= MIN_WIDTH && stored <= MAX_WIDTH ? stored : DEFAULT_WIDTH;
  });

  const fixed = fixedEntries({
    showAllChannels: settings.showAllChannels !== false,
    showFavorites: settings.showFavorites !== false,
    showWatchlist: settings.showWatchlist !== false,
    showRecentlyViewed: settings.showRecentlyViewed !== false,
    favoritesMode: String(settings.favoritesMode ?? 'global'),
    allCount: data.allCount,
    favoriteCount: data.favoriteCount,
    watchlistCount: data.watchlistCount,
    recentCount: data.recentCount,
    groups: data.groups,
  });
  // Pins are stored by the context menus; the rows follow at once.
  const [pinsVersion, setPinsVersion] = useState(0);
  useEffect(() => {
    const changed = () => setPinsVersion((v) => v + 1);
    window.addEventListener(PINS_CHANGED_EVENT, changed);
    return () => window.removeEventListener(PINS_CHANGED_EVENT, changed);
  }, []);
  const rows = useMemo(
    () =>
      buildSidebarRows({
        sources: data.sources,
        playlists: data.playlists,
        expandedPlaylists,
        expanded,
        collapsedByDefault: settings.collapseSourceCategoriesOnStartup === true,
        search,
        sortOrder: String(sortOrder ?? 'default'),
        pinnedKeys: new Set(readJson<string[]>(PINNED_KEY, [])),
        customizedOwners: new Set(readJson<string[]>(CUSTOMIZED_KEY, [])),
        sourcesOrder: null,
        favoritesMode: String(settings.favoritesMode ?? 'global'),
        includeAllChannels: includeAll === true,
      }),
    [data.sources, data.playlists, expandedPlaylists, expanded, settings.collapseSourceCategoriesOnStartup, settings.favoritesMode, search, sortOrder, includeAll, pinsVersion],
  );

  const toggle = useCallback((sourceId: string, open: boolean) => {
    setExpanded((current) => {
      const next = { ...current, [sourceId]: open };
      writeStoredText(EXPANDED_SOURCES_KEY, JSON.stringify(next));
      return next;
    });
  }, []);

  const togglePlaylist = useCallback((playlistId: string, open: boolean) => {
    setExpandedPlaylists((current) => {
      const next = { ...current, [playlistId]: open };
      writeStoredText(EXPANDED_PLAYLISTS_KEY, JSON.stringify(next));
      return next;
    });
  }, []);

  // The selected row's source opens when the strip shows.
  useEffect(() => {
    if (!visible || selectedKey === null || selectedKey === '') return;
    const owner = data.sources.find((s) => s.categories.some((c) => c.id === selectedKey) || selectedKey.endsWith(`_${s.id}`));
    if (owner !== undefined && expanded[owner.id] === false) toggle(owner.id, true);
    // Only a new selection or a new strip opens a source.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [visible, selectedKey, data.sources]);

  const menu = (target: SidebarContextTarget) =>
    onContextMenu &&
    ((event: ReactMouseEvent) => {
      event.preventDefault();
      onContextMenu(target, { x: event.clientX, y: event.clientY });
    });

  const fixedLabel = (entry: FixedEntry) => (entry.label === 'group' ? entry.name ?? '' : entry.label === 'allChannels' ? t('live:allChannels') : entry.label === 'favorites' ? t('live:favorites') : entry.label === 'watchlist' ? t('live:watchlist') : t('live:recentlyViewed'));
  const selectedFixed = selectedKey ?? '';

  const renderRow = (row: SidebarRow) => {
    if (row.kind === 'playlist') {
      return (
        <button
          type="button"
          className="sidebar-row sidebar-source sidebar-playlist"
          aria-expanded={row.expanded}
          onClick={() => togglePlaylist(row.playlistId, !row.expanded)}
          onContextMenu={menu({ kind: 'row', row })}
        >
          <span className="sidebar-chevron" aria-hidden="true">{row.expanded ? '▾' : '▸'}</span>
          <span className="sidebar-name">{row.name}</span>
          <span className="sidebar-count">{row.count}</span>
        </button>
      );
    }
    if (row.kind === 'special' && row.special === 'empty') {
      return <div className="sidebar-row sidebar-empty-playlist">{t('live:emptyPlaylist')}</div>;
    }
    if (row.kind === 'source') {
      return (
        <button
          type="button"
          className="sidebar-row sidebar-source"
          aria-expanded={row.expanded}
          onClick={() => toggle(row.sourceId, !row.expanded)}
          onContextMenu={menu({ kind: 'row', row })}
        >
          <span className="sidebar-chevron" aria-hidden="true">{row.expanded ? '▾' : '▸'}</span>
          <span className="sidebar-name">{row.name}</span>
          <span className="sidebar-count">{row.count}</span>
        </button>
      );
    }
    const selected = rowMatchesSelection(row, selectedKey);
    const name =
      row.kind === 'category' || row.kind === 'link'
        ? row.name
        : row.special === 'allChannels'
          ? t('live:allChannels')
          : row.special === 'individual'
            ? t('live:individualChannels')
            : t('live:favorites');
    return (
      <button
        type="button"
        className={`sidebar-row sidebar-category${selected ? ' selected' : ''}${(row.kind === 'category' || row.kind === 'link') && row.pinned ? ' pinned' : ''}`}
        aria-current={selected ? 'true' : undefined}
        data-category-id={selectionOf(row) ?? row.key}
        onClick={() => onSelect(selectionOf(row))}
        onContextMenu={menu({ kind: 'row', row })}
      >
        <span className="sidebar-name">{name}</span>
        <span className="sidebar-count">{row.count}</span>
      </button>
    );
  };

  const dragStart = useRef<{ x: number; width: number } | null>(null);
  const onResizeDown = (event: ReactMouseEvent) => {
    if (event.button !== 0) return;
    event.preventDefault();
    dragStart.current = { x: event.clientX, width };
    let latest = width;
    const move = (e: MouseEvent) => {
      const start = dragStart.current;
      if (start === null) return;
      latest = Math.min(MAX_WIDTH, Math.max(MIN_WIDTH, start.width + e.clientX - start.x));
      setWidth(latest);
    };
    const up = () => {
      dragStart.current = null;
      writeStoredText(WIDTH_KEY, latest);
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
    };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
  };

  const empty = data.sources.length === 0 && data.groups.length === 0 && data.playlists.length === 0;
  return (
    <aside className="category-strip category-sidebar" aria-label={t('live:categories')} style={{ ['--category-strip-content-width' as string]: `${width}px` }}>
      <div className="sidebar-header">
        <h3 className="sidebar-title">{t('live:categories')}</h3>
        {onCreate && (
          <button type="button" className="sidebar-icon-button sidebar-create" onClick={onCreate} title={t('live:createGroupPlaylist')} aria-label={t('live:createGroupPlaylist')}>
            +
          </button>
        )}
        <button type="button" className="sidebar-icon-button" onClick={onClose} title={t('live:hideSidebar')} aria-label={t('live:hideSidebar')}>
          ‹
        </button>
      </div>
      <input
        className="sidebar-search"
        type="search"
        value={search}
        placeholder={t('live:searchCategoriesPlaceholder')}
        aria-label={t('live:searchCategoriesPlaceholder')}
        onChange={(event) => setSearch(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === 'Escape') setSearch('');
        }}
      />
      <nav className="sidebar-fixed">
        {fixed.map((entry) => (
          <button
            key={`fixed:${entry.key}`}
            type="button"
            className={`sidebar-row sidebar-fixed-entry${selectedFixed === entry.key ? ' selected' : ''}`}
            aria-current={selectedFixed === entry.key ? 'true' : undefined}
            data-category-id={entry.key}
            onClick={() => onSelect(entry.key === '' ? null : entry.key)}
            onContextMenu={menu({ kind: 'fixed', entry })}
          >
            <span className="sidebar-name">{fixedLabel(entry)}</span>
            <span className="sidebar-count">{entry.count}</span>
          </button>
        ))}
      </nav>
      <div className="sidebar-tree">
        {empty ? (
          <div className="sidebar-empty">
            <p className="sidebar-empty-title">{t('live:noCategoriesYet')}</p>
            <p>{t('live:addSourceSettings')}</p>
          </div>
        ) : (
          <VirtualList
            items={rows}
            estimateItemHeight={(index) => (rows[index]?.kind === 'source' || rows[index]?.kind === 'playlist' ? SOURCE_HEIGHT : ROW_HEIGHT)}
            overscan={8}
            getKey={(row) => row.key}
            renderItem={renderRow}
          />
        )}
      </div>
      <div
        className="sidebar-resizer"
        role="separator"
        aria-orientation="vertical"
        title={t('live:dragResizeSidebar')}
        onMouseDown={onResizeDown}
        onContextMenu={(event) => {
          event.preventDefault();
          setWidth(DEFAULT_WIDTH);
          writeStoredText(WIDTH_KEY, DEFAULT_WIDTH);
        }}
      />
    </aside>
  );
}
