// The context menus of the category sidebar's entries: sources, categories,
// folders, favourites, recently viewed and playlists. Each is a standalone
// component given a screen point and its actions; an item shows only when its
// action is given, except the items every menu of its kind always has.
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { PlaylistTarget } from '../playlists';
import './collections.css';

declare global {
  interface Window {
    /** Installed by the app shell while mounted: opens the probe manager on a source, category or channel list. */
    openChannelProbe?: (sourceId?: string, categoryId?: string, channels?: unknown[]) => void;
  }
}

export const MENU_EDGE_PX = 10;

export interface MenuPoint {
  x: number;
  y: number;
}

/**
 * Where a menu of the given size goes for a press at `point`: at the point,
 * opening upwards in the lower half of the window, then kept 10 px inside
 * every window edge.
 */
export function placeMenu(point: MenuPoint, size: { width: number; height: number }, view: { width: number; height: number }): MenuPoint {
  let left = point.x;
  let top = point.y > view.height / 2 ? point.y - size.height : point.y;
  left = Math.min(left, view.width - MENU_EDGE_PX - size.width);
  top = Math.min(top, view.height - MENU_EDGE_PX - size.height);
  return { x: Math.max(MENU_EDGE_PX, left), y: Math.max(MENU_EDGE_PX, top) };
}

export interface MenuItem {
  key: string;
  label: string;
  icon?: string;
  onSelect?: () => void | Promise<void>;
  /** Keeps the menu open after the action (a sub-view of the menu). */
  keepOpen?: boolean;
  danger?: boolean;
  busy?: boolean;
  badge?: string;
}

interface ContextMenuProps {
  position: MenuPoint;
  onClose(): void;
  header: ReactNode;
  items: readonly MenuItem[];
  /** A press inside an open dialog closes this menu too. */
  closeOnDialogPress?: boolean;
  /** A line after the header, for a list that turned out empty. */
  empty?: string;
  className?: string;
}

/**
 * A floating menu's placement and closing: measured where it was first put
 * (at the point, hidden) and moved inside the window whenever one of
 * `relayout` changes; a press outside it (unless in a dialog, when
 * `closeOnDialogPress` is off) and Escape close it. A field marked
 * `data-own-escape` keeps Escape for itself. Nothing listens while inactive.
 */
export function useFloatingMenu(position: MenuPoint, onClose: () => void, relayout: readonly unknown[], closeOnDialogPress = false, active = true) {
  const menu = useRef<HTMLDivElement>(null);
  const [placed, setPlaced] = useState<MenuPoint | null>(null);
  const close = useRef(onClose);
  close.current = onClose;

  // A dialog around the menu may move what "fixed" is relative to, so the
  // window place is turned into the menu's own coordinates by the offset seen there.
  useLayoutEffect(() => {
    const element = menu.current;
    if (element === null) return;
    const box = element.getBoundingClientRect();
    const left = Number.parseFloat(element.style.left) || 0;
    const top = Number.parseFloat(element.style.top) || 0;
    const target = placeMenu(position, { width: box.width, height: box.height }, { width: window.innerWidth, height: window.innerHeight });
    setPlaced({ x: target.x - (box.left - left), y: target.y - (box.top - top) });
  }, [position, active, ...relayout]);

  useEffect(() => {
    if (!active) return;
    const onPress = (event: MouseEvent) => {
      const target = event.target as Element | null;
      if (target === null || menu.current?.contains(target)) return;
      if (!closeOnDialogPress && target.closest?.('[role="dialog"], [role="alertdialog"], .modal-root')) return;
      close.current();
    };
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key !== 'Escape' || (event.target as Element | null)?.closest?.('[data-own-escape]')) return;
      event.stopPropagation();
      close.current();
    };
    document.addEventListener('mousedown', onPress, true);
    // On the window, ahead of the document: a dialog the menu lies in hears Escape on the document and would close too.
    window.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('mousedown', onPress, true);
      window.removeEventListener('keydown', onKey, true);
    };
  }, [closeOnDialogPress, active]);

  return { menu, placed, close };
}

/** Moves the focus between a menu's enabled items with the arrow keys. */
export function stepMenuFocus(event: KeyboardEvent<HTMLDivElement>, menu: HTMLElement | null) {
  if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
  const entries = [...(menu?.querySelectorAll<HTMLElement>('[role="menuitem"]:not([disabled])') ?? [])];
  const at = entries.indexOf(document.activeElement as HTMLElement);
  // In a field of the menu the arrows belong to the field.
  if (at < 0 && (document.activeElement as HTMLElement | null)?.matches?.('input, select, textarea')) return;
  event.preventDefault();
  const step = event.key === 'ArrowDown' ? 1 : -1;
  entries[(at + step + entries.length) % entries.length]?.focus();
}

/** The one menu frame: placement, outside press and Escape, arrow keys. */
export function ContextMenu({ position, onClose, header, items, closeOnDialogPress = false, empty, className }: ContextMenuProps) {
  const { menu, placed, close } = useFloatingMenu(position, onClose, [items.length, header], closeOnDialogPress);

  // The first item takes the focus once the menu is placed, and again when it shows another list.
  const ready = placed !== null;
  useEffect(() => {
    if (ready) menu.current?.querySelector<HTMLElement>('[role="menuitem"]:not([disabled])')?.focus();
  }, [ready, header]);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => stepMenuFocus(event, menu.current);

  const select = async (item: MenuItem) => {
    await item.onSelect?.();
    if (!item.keepOpen) close.current();
  };

  return (
    <div
      ref={menu}
      className={['sidebar-context-menu', className].filter(Boolean).join(' ')}
      role="menu"
      style={{ left: placed?.x ?? position.x, top: placed?.y ?? position.y, visibility: placed === null ? 'hidden' : 'visible' }}
      onKeyDown={onKeyDown}
      onContextMenu={(event) => event.preventDefault()}
    >
      <div className="sidebar-context-menu-header">{header}</div>
      {empty !== undefined && <div className="sidebar-context-menu-empty">{empty}</div>}
      {items.map((item) => (
        <button
          key={item.key}
          type="button"
          role="menuitem"
          className={['sidebar-context-menu-item', item.danger ? 'danger' : ''].filter(Boolean).join(' ')}
          disabled={item.onSelect === undefined || item.busy}
          onClick={() => void select(item)}
        >
          {item.icon !== undefined && <span className="sidebar-context-menu-icon" aria-hidden="true">{item.busy ? '⏳' : item.icon}</span>}
          <span className="sidebar-context-menu-label">{item.label}</span>
          {item.badge !== undefined && <span className="sidebar-context-menu-badge">{item.badge}</span>}
        </button>
      ))}
    </div>
  );
}

type Action = (() => void | Promise<void>) | undefined;

function shown(key: string, label: string, action: Action, icon?: string): MenuItem[] {
  return action === undefined ? [] : [{ key, label, onSelect: action, icon }];
}

interface BaseMenuProps {
  position: MenuPoint;
  onClose(): void;
}

export interface SourceContextMenuProps extends BaseMenuProps {
  sourceName: string;
  onManageCategories?: () => void;
  onCreateFolder?: () => void;
  onManageVodCategories?: () => void;
  onEditSource?: () => void;
  onEditEpg?: () => void;
}

export function SourceContextMenu({ sourceName, position, onClose, ...on }: SourceContextMenuProps) {
  const { t } = useTranslation();
  const items = [
    ...shown('manage-categories', t('settings:sources.manageCategories'), on.onManageCategories),
    ...shown('create-folder', t('live:sidebarMenu.createCategoryFolder'), on.onCreateFolder),
    ...shown('manage-vod', t('live:sidebarMenu.manageVodCategories'), on.onManageVodCategories),
    ...shown('edit-source', t('settings:sources.editSource'), on.onEditSource),
    ...shown('edit-epg', t('common:contextMenu.editEpg'), on.onEditEpg),
  ];
  return <ContextMenu position={position} onClose={onClose} header={sourceName} items={items} className="source-context-menu" />;
}

export type { PlaylistTarget };

export interface CategoryContextMenuProps extends BaseMenuProps {
  categoryName: string;
  sourceId?: string;
  categoryId?: string;
  isPinned?: boolean;
  onTogglePin?: () => void;
  onRename?: () => void;
  onManageCategories?: () => void;
  onHide?: () => void;
  onLogoEditor?: () => void;
  /** The page's channel-probe opener. */
  onProbe?: (sourceId?: string, categoryId?: string) => void;
  /** The custom playlists and enabled sources a category can be added to. */
  loadTargets?: () => Promise<PlaylistTarget[]>;
  onAddToPlaylist?: (targetId: string) => Promise<unknown>;
}

export function CategoryContextMenu({ categoryName, position, onClose, ...on }: CategoryContextMenuProps) {
  const { t } = useTranslation();
  const [picking, setPicking] = useState(false);
  const [targets, setTargets] = useState<PlaylistTarget[] | null>(null);
  const [adding, setAdding] = useState<string | null>(null);

  useEffect(() => {
    if (!picking) return undefined;
    let live = true;
    void (on.loadTargets?.() ?? Promise.resolve([])).then(
      (list) => live && setTargets([...list].sort((a, b) => a.name.localeCompare(b.name))),
      () => live && setTargets([]),
    );
    return () => {
      live = false;
    };
  }, [picking]);

  if (picking) {
    const back: MenuItem = { key: 'back', label: t('common:contextMenu.back'), icon: '←', onSelect: () => setPicking(false), keepOpen: true };
    const entries: MenuItem[] = (targets ?? []).map((target) => ({
      key: `target-${target.id}`,
      label: target.name,
      badge: target.isSource ? t('common:contextMenu.source') : undefined,
      icon: target.isSource ? '📡' : '📋',
      busy: adding === target.id,
      onSelect: async () => {
        setAdding(target.id);
        try {
          await on.onAddToPlaylist?.(target.id);
        } finally {
          setAdding(null);
        }
      },
    }));
    return (
      <ContextMenu
        position={position}
        onClose={onClose}
        header={t('live:sidebarMenu.addCategoryToPlaylist')}
        items={[back, ...entries]}
        empty={targets !== null && targets.length === 0 ? t('common:contextMenu.noPlaylistsYet') : undefined}
        className="category-context-menu picking"
      />
    );
  }
  const items: MenuItem[] = [
    ...shown('pin', on.isPinned ? t('live:sidebarMenu.unpinCategory') : t('live:sidebarMenu.pinToTop'), on.onTogglePin, '📌'),
    ...shown('rename', t('playlist:renameCategoryTooltip'), on.onRename),
    ...shown('manage-categories', t('settings:sources.manageCategories'), on.onManageCategories),
    ...shown('hide', t('playlist:hideCategory'), on.onHide),
    ...shown('logo-editor', t('live:sidebarMenu.logoEditor'), on.onLogoEditor, '🖼️'),
    {
      key: 'probe',
      label: `📡 ${t('live:sidebarMenu.probeCategoryStreams')}`,
      onSelect: on.onProbe === undefined ? undefined : () => on.onProbe?.(on.sourceId, on.categoryId),
    },
    { key: 'add-to-playlist', label: t('live:sidebarMenu.addToPlaylist'), badge: '→', keepOpen: true, onSelect: () => setPicking(true) },
  ];
  return <ContextMenu position={position} onClose={onClose} header={categoryName} items={items} className="category-context-menu" />;
}

export interface FolderContextMenuProps extends BaseMenuProps {
  folderName: string;
  isPinned?: boolean;
  onTogglePin?: () => void;
  onManageFolder?: () => void;
  onManageCategories?: () => void;
}

export function FolderContextMenu({ folderName, isPinned, position, onClose, ...on }: FolderContextMenuProps) {
  const { t } = useTranslation();
  const items = [
    ...shown('pin', isPinned ? t('live:sidebarMenu.unpinFolder') : t('live:sidebarMenu.pinFolderToTop'), on.onTogglePin, '📌'),
    ...shown('manage-folder', t('live:sidebarMenu.manageFolder'), on.onManageFolder, '📂'),
    ...shown('manage-categories', t('settings:sources.manageCategories'), on.onManageCategories, '⚙️'),
  ];
  return (
    <ContextMenu position={position} onClose={onClose} header={`📁 ${folderName}`} items={items} closeOnDialogPress className="folder-context-menu" />
  );
}

export interface FavoritesContextMenuProps extends BaseMenuProps {
  onManageFavorites?: () => void;
  onHide?: () => void;
}

export function FavoritesContextMenu({ position, onClose, onManageFavorites, onHide }: FavoritesContextMenuProps) {
  const { t } = useTranslation();
  const items: MenuItem[] = [
    { key: 'manage', label: t('live:sidebarMenu.manageFavorites'), icon: '⭐', onSelect: onManageFavorites },
    ...shown('hide', t('playlist:hideCategory'), onHide, '🚫'),
  ];
  return <ContextMenu position={position} onClose={onClose} header={t('live:favorites')} items={items} className="favorites-context-menu" />;
}

export interface RecentContextMenuProps extends BaseMenuProps {
  onClearRecent?: () => void;
  onHide?: () => void;
}

export function RecentContextMenu({ position, onClose, onClearRecent, onHide }: RecentContextMenuProps) {
  const { t } = useTranslation();
  const items: MenuItem[] = [
    { key: 'clear', label: t('live:sidebarMenu.clearRecentChannels'), icon: '🗑️', onSelect: onClearRecent },
    ...shown('hide', t('playlist:hideCategory'), onHide, '🚫'),
  ];
  return <ContextMenu position={position} onClose={onClose} header={t('live:recentlyViewed')} items={items} className="recent-context-menu" />;
}

export interface PlaylistContextMenuProps extends BaseMenuProps {
  playlistName: string;
  onEditContents?: () => void;
  onManageCategories?: () => void;
  onCreateFolder?: () => void;
  onExportM3u?: () => void;
  onRename?: () => void;
  onDelete?: () => void;
}

export function PlaylistContextMenu({ playlistName, position, onClose, ...on }: PlaylistContextMenuProps) {
  const { t } = useTranslation();
  const items: MenuItem[] = [
    { key: 'edit', label: t('live:sidebarMenu.editContents'), onSelect: on.onEditContents },
    ...shown('manage-categories', t('settings:sources.manageCategories'), on.onManageCategories),
    ...shown('create-folder', t('live:sidebarMenu.createCategoryFolder'), on.onCreateFolder),
    { key: 'export', label: t('common:contextMenu.exportM3u'), onSelect: on.onExportM3u },
    { key: 'rename', label: t('common:contextMenu.rename'), onSelect: on.onRename },
    { key: 'delete', label: t('common:delete'), onSelect: on.onDelete, danger: true },
  ];
  return <ContextMenu position={position} onClose={onClose} header={playlistName} items={items} className="playlist-context-menu" />;
}
