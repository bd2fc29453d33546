// The category strip at the left of the Live TV page: the fixed entries, then
// the sources and playlists, each opening to its categories, linked
// categories and folders. Choosing a row tells the page which channel list to
// show. The context menus belong to their own module: the strip hands a
// right-click on any row to `onContextMenu`. With the drag modifier held,
// sources and playlists move among themselves and categories within their
// owner; with auto-hide the strip closes when the pointer leaves it.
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
import { addToast } from '../common/toastStore';
import { useCategorySortOrder, useIncludeAllChannelsToPlaylist, useUIStore } from '../common/uiStore';
import { useHotkeyDrag } from '../common/useRowReorder';
import {
  applySidebarMove,
  buildSidebarRows,
  getCustomizedCategorySortSources,
  PINNED_CATEGORIES_KEY,
  PINNED_FOLDERS_KEY,
  planSidebarMove,
  PLAYLIST_LINK_PREFIX,
  readPins,
  SORT_OVERRIDES_EVENT,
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
import { SidebarTree } from './SidebarTree';
import './liveTv.css';
import './categoryStrip.css';
import { useOverflowingNames } from './useOverflowingNames';

export const EXPANDED_SOURCES_KEY = 'zelmo:expandedSources';
export const EXPANDED_PLAYLISTS_KEY = 'zelmo:expandedPlaylists';
const WIDTH_KEY = 'categoryStripContentWidth';
const DEFAULT_WIDTH = 240;
const MIN_WIDTH = 180;
const MAX_WIDTH = 500;
/** With auto-hide, how long after the pointer leaves the strip it closes, and the edge band that keeps it open. */
export const AUTOHIDE_DELAY_MS = 500;
const AUTOHIDE_EDGE_PX = 12;
const SIDEBAR_TABLES = ['prefs', 'category_folders', 'custom_playlists', 'playlist_category_links', 'playlist_individual_channels', 'categories', 'channels', 'channel_categories', 'custom_groups', 'custom_group_channels', 'watchlist'];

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
  /** The setting `categorySidebarAutohide`: leaving the strip closes it. */
  autohide?: boolean;
  /** An empty playlist's "Edit Playlist". */
  onEditPlaylist?: (playlistId: string, name: string) => void;
  /** The playlist open in the editor: it is expanded, so its new contents show as they are made. */
  editedPlaylistId?: string | null;
}

export function CategorySidebar({ selectedKey, onSelect, visible, onClose, onContextMenu, onCreate, onEditPlaylist, editedPlaylistId, autohide = false }: CategorySidebarProps) {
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
  // Pins and hand-arranged owners are stored by the menus and managers; the rows follow at once.
  const [pinsVersion, setPinsVersion] = useState(0);
  useEffect(() => {
    const changed = () => setPinsVersion((v) => v + 1);
    window.addEventListener(PINS_CHANGED_EVENT, changed);
    window.addEventListener(SORT_OVERRIDES_EVENT, changed);
    return () => {
      window.removeEventListener(PINS_CHANGED_EVENT, changed);
      window.removeEventListener(SORT_OVERRIDES_EVENT, changed);
    };
  }, []);
  // Folder expansion lasts as long as the strip is mounted.
  const [expandedFolders, setExpandedFolders] = useState<Record<string, boolean>>({});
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
        pinnedKeys: new Set(readPins(PINNED_CATEGORIES_KEY)),
        customizedOwners: new Set(getCustomizedCategorySortSources()),
        sourcesOrder: data.sourcesOrder,
        favoritesMode: String(settings.favoritesMode ?? 'global'),
        includeAllChannels: includeAll === true,
        pinnedFolderKeys: new Set(readPins(PINNED_FOLDERS_KEY)),
        expandedFolders,
      }),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the pins are re-read when they change
    [data.sources, data.playlists, data.sourcesOrder, expandedPlaylists, expanded, expandedFolders, settings.collapseSourceCategoriesOnStartup, settings.favoritesMode, search, sortOrder, includeAll, pinsVersion],
  );

  // A drop is planned on the rows shown; one that crosses owners does nothing.
  const hotkey = useUIStore((s) => s.sidebarDragHotkey);
  const rowsRef = useRef(rows);
  rowsRef.current = rows;
  const { itemProps } = useHotkeyDrag(hotkey, (scope, from, step) => {
    // A key press asks for the next row; in the tree that is the next row of the same kind and owner.
    const shown = rowsRef.current;
    let to = step;
    const direction = Math.sign(step - from);
    while (to >= 0 && to < shown.length && dragScope(shown[to]) !== scope) to += direction;
    const move = planSidebarMove(shown, from, to);
    if (move === null) return;
    applySidebarMove(move).catch(() => addToast(t('live:sidebarOrderNotSaved'), 'error'));
  });
  const dragScope = (row: SidebarRow) =>
    row.kind === 'source' || row.kind === 'playlist' ? 'owners' : row.kind === 'category' ? `items:${row.sourceId}` : row.kind === 'link' ? `items:${row.playlistId}` : null;
  const dragProps = (row: SidebarRow, index: number) => {
    const scope = dragScope(row);
    return scope === null ? {} : itemProps(scope, index);
  };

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
  useEffect(() => {
    if (editedPlaylistId) togglePlaylist(editedPlaylistId, true);
  }, [editedPlaylistId, togglePlaylist]);

  // The selected row's source opens when the strip shows.
  useEffect(() => {
    if (!visible || selectedKey === null || selectedKey === '') return;
    const owner = data.sources.find((s) => s.categories.some((c) => c.id === selectedKey) || selectedKey.endsWith(`_${s.id}`));
    if (owner !== undefined && expanded[owner.id] === false) toggle(owner.id, true);
    // And the folder that holds it.
    const linkId = selectedKey.startsWith(PLAYLIST_LINK_PREFIX) ? selectedKey.slice(PLAYLIST_LINK_PREFIX.length) : null;
    for (const holder of [...data.sources, ...data.playlists]) {
      const item = linkId === null
        ? (holder as { categories?: { id: string; folderId?: string | null }[] }).categories?.find((c) => c.id === selectedKey)
        : holder.links?.find((l) => l.id === linkId);
      if (item?.folderId) setExpandedFolders((current) => ({ ...current, [`${holder.id}:${item.folderId}`]: true }));
    }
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

  const renderRow = (row: SidebarRow, index: number, placeholder: boolean) => {
    // The row's copy is drawn pinned at the top; the list keeps its place.
    if (placeholder) return <div className={`sidebar-row-spacer sidebar-spacer-${row.kind}`} aria-hidden="true" />;
    if (row.kind === 'folder') {
      return (
        <button
          type="button"
          className={`sidebar-row sidebar-folder${row.pinned ? ' pinned' : ''}`}
          aria-expanded={row.expanded}
          data-folder-id={row.folderId}
          onClick={() => setExpandedFolders((current) => ({ ...current, [row.key]: !row.expanded }))}
          onContextMenu={menu({ kind: 'row', row })}
        >
          <span className="sidebar-chevron" aria-hidden="true">{row.expanded ? '▾' : '▸'}</span>
          <span className="sidebar-name">{row.name}</span>
          <span className="sidebar-count">{row.count}</span>
        </button>
      );
    }
    if (row.kind === 'playlist') {
      return (
        <button
          type="button"
          className="sidebar-row sidebar-source sidebar-playlist"
          aria-expanded={row.expanded}
          onClick={() => togglePlaylist(row.playlistId, !row.expanded)}
          onContextMenu={menu({ kind: 'row', row })}
          {...dragProps(row, index)}
        >
          <span className="sidebar-chevron" aria-hidden="true">{row.expanded ? '▾' : '▸'}</span>
          <span className="sidebar-name">{row.name}</span>
          <span className="sidebar-count">{row.count}</span>
        </button>
      );
    }
    if (row.kind === 'special' && row.special === 'empty') {
      const owner = rows.find((r) => r.kind === 'playlist' && r.playlistId === row.ownerId);
      return (
        <div className="sidebar-row sidebar-empty-playlist">
          {t('live:emptyPlaylist')}
          {onEditPlaylist !== undefined && (
            <button type="button" className="sidebar-empty-edit" onClick={() => onEditPlaylist(row.ownerId, owner?.kind === 'playlist' ? owner.name : row.ownerId)}>
              {t('playlist:editPlaylist')}
            </button>
          )}
        </div>
      );
    }
    if (row.kind === 'source') {
      return (
        <button
          type="button"
          className="sidebar-row sidebar-source"
          aria-expanded={row.expanded}
          onClick={() => toggle(row.sourceId, !row.expanded)}
          onContextMenu={menu({ kind: 'row', row })}
          {...dragProps(row, index)}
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
        className={`sidebar-row sidebar-category${selected ? ' selected' : ''}${(row.kind === 'category' || row.kind === 'link') && row.pinned ? ' pinned' : ''}${row.kind !== 'special' && row.folderChild ? ' folder-child' : ''}`}
        aria-current={selected ? 'true' : undefined}
        data-category-id={selectionOf(row) ?? row.key}
        onClick={() => onSelect(selectionOf(row))}
        onContextMenu={menu({ kind: 'row', row })}
        {...dragProps(row, index)}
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

  // Auto-hide: leaving closes the strip after a moment, unless the pointer went to the window's edge; coming back stays.
  const leaveTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(leaveTimer.current), []);
  const onLeave = (event: ReactMouseEvent) => {
    if (!autohide || event.clientX <= AUTOHIDE_EDGE_PX) return;
    clearTimeout(leaveTimer.current);
    leaveTimer.current = setTimeout(onClose, AUTOHIDE_DELAY_MS);
  };

  const strip = useRef<HTMLElement | null>(null);
  useOverflowingNames(strip, visible, rows);

  const empty = data.sources.length === 0 && data.groups.length === 0 && data.playlists.length === 0;
  return (
    <aside
      ref={strip}
      className="category-strip category-sidebar"
      aria-label={t('live:categories')}
      style={{ ['--category-strip-content-width' as string]: `${width}px` }}
      onMouseLeave={onLeave}
      onMouseEnter={() => clearTimeout(leaveTimer.current)}
    >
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
      {empty ? (
        <div className="sidebar-tree">
          <div className="sidebar-empty">
            <p className="sidebar-empty-title">{t('live:noCategoriesYet')}</p>
            <p>{t('live:addSourceSettings')}</p>
          </div>
        </div>
      ) : (
        <SidebarTree rows={rows} renderRow={renderRow} />
      )}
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
