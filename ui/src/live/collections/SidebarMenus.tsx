// What the category sidebar's entries open: the context menu of the entry
// right-clicked (fixed entries, sources, playlists, folders, categories and
// linked categories), the create dialog of its "+" button, and the group and
// favourites editors those lead to. The sidebar only reports the entry.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { emitAppEvent } from '../../common/pageEvents';
import { updateCategoryAlias, updateCategoryEnabled } from '../../data/operations';
import { EpgEditor, LogoEditor } from '../../epg';
import type { SidebarContextTarget } from '../sidebarRows';
import { useModalDialog } from '../../common/useModalDialog';
import { persistSettings, useSettingsStore } from '../../common/settings/useSettingsStore';
import {
  addCategoryToPlaylist, createCategoryFolder, createPlaylist, deletePlaylist, listCustomPlaylists, listPlaylistTargets, renameCategoryLink, renamePlaylist,
} from '../playlists';
import { ALL_OF_PLAYLIST_PREFIX, categoryChannelsForLogos, INDIVIDUAL_PREFIX } from '../channelLists';
import { clearRecentChannels } from '../recentChannels';
import { enabledSearchSources } from '../search/useSearch';
import {
  CategoryContextMenu, ContextMenu, FavoritesContextMenu, FolderContextMenu, PlaylistContextMenu, RecentContextMenu, SourceContextMenu,
  type MenuPoint, type PlaylistTarget,
} from './ContextMenus';
import { CreateCustomOptionModal } from './CreateCustomOptionModal';
import { CustomGroupManager } from './CustomGroupManager';
import { createCustomGroup, deleteCustomGroup } from './customGroups';
import { FavoriteManager } from './FavoriteManager';
import { CategoryManager, type CategoryManagerProps } from '../managers/CategoryManager';
import { isPinned, PINNED_CATEGORIES_KEY, PINNED_FOLDERS_KEY, togglePin } from './pins';
import { exportPlaylistFile } from '../playlistEditor/exportLoader';
import { addToast } from '../../common/toastStore';
import './collections.css';

export interface SidebarMenu {
  target: SidebarContextTarget;
  at: MenuPoint;
}

export interface SidebarMenusProps {
  menu: SidebarMenu | null;
  onCloseMenu(): void;
  creating: boolean;
  onCloseCreate(): void;
  /** A hidden or deleted entry that was the selection gives way to All Channels. */
  selectedKey: string | null;
  onSelect(key: string | null): void;
  /** Asks a provider for its category order ("Server Order" of the category manager). */
  fetchServerOrder?: CategoryManagerProps['fetchServerOrder'];
  /** Opens the playlist editor on a playlist ("Edit contents", and a playlist just made with "+"). */
  onEditPlaylist?: (playlistId: string, name: string) => void;
}

interface ManagedOwner {
  ownerId: string;
  name: string;
  /** Opens that folder's editor at once. */
  folderId?: string;
}

/** The shown name of a source or playlist id. */
async function ownerName(ownerId: string): Promise<string> {
  const [sources, playlists] = await Promise.all([enabledSearchSources().catch(() => []), listCustomPlaylists().catch(() => [])]);
  return sources.find((s) => s.id === ownerId)?.name ?? playlists.find((p) => p.id === ownerId)?.name ?? ownerId;
}

/** The custom playlists and the enabled sources a category can be added to. */
async function playlistTargets(): Promise<PlaylistTarget[]> {
  return listPlaylistTargets(await enabledSearchSources());
}

function hideSetting(key: 'showAllChannels' | 'showFavorites' | 'showWatchlist' | 'showRecentlyViewed') {
  const patch = { [key]: false };
  useSettingsStore.setState(patch);
  void persistSettings(patch);
}

export function SidebarMenus({ menu, onCloseMenu, creating, onCloseCreate, selectedKey, onSelect, fetchServerOrder, onEditPlaylist }: SidebarMenusProps) {
  const { t } = useTranslation();
  const modal = useModalDialog();
  const [editingGroup, setEditingGroup] = useState<{ id: string; name: string } | null>(null);
  const [favoritesOpen, setFavoritesOpen] = useState(false);
  const [epgSource, setEpgSource] = useState<{ id: string; name: string } | null>(null);
  const [logoCategory, setLogoCategory] = useState<{ id: string; name: string; sourceId: string | null } | null>(null);
  const [managing, setManaging] = useState<ManagedOwner | null>(null);
  const leaveIfSelected = (key: string) => {
    if (selectedKey === key) onSelect(null);
  };

  const prompt = (title: string, message: string | undefined, apply: (text: string) => unknown, current?: string, placeholder?: string) =>
    modal.showPrompt(title, message, (text) => {
      const value = text.trim();
      if (value !== '') void apply(value);
    }, undefined, placeholder, current);

  const renderMenu = ({ target, at }: SidebarMenu) => {
    if (target.kind === 'fixed') {
      const { entry } = target;
      if (entry.label === 'favorites') {
        return <FavoritesContextMenu position={at} onClose={onCloseMenu} onManageFavorites={() => setFavoritesOpen(true)} onHide={() => hideSetting('showFavorites')} />;
      }
      if (entry.label === 'recentlyViewed') {
        return (
          <RecentContextMenu
            position={at}
            onClose={onCloseMenu}
            onClearRecent={() => modal.showConfirm(t('live:clearRecentTitle'), t('live:clearRecentMsg'), () => clearRecentChannels())}
            onHide={() => hideSetting('showRecentlyViewed')}
          />
        );
      }
      if (entry.label === 'group') {
        const group = { id: entry.key, name: entry.name ?? entry.key };
        return (
          <ContextMenu
            position={at}
            onClose={onCloseMenu}
            header={`📂 ${group.name}`}
            className="group-context-menu"
            items={[
              { key: 'manage', label: t('live:sidebarMenu.manage'), icon: '⚙️', onSelect: () => setEditingGroup(group) },
              {
                key: 'delete',
                label: t('common:delete'),
                icon: '🗑️',
                danger: true,
                onSelect: () =>
                  modal.showConfirm(t('live:deleteGroupTitle'), t('live:deleteGroupMsg'), async () => {
                    await deleteCustomGroup(group.id);
                    leaveIfSelected(group.id);
                  }, undefined, t('common:delete')),
              },
            ]}
          />
        );
      }
      const setting = entry.label === 'allChannels' ? 'showAllChannels' : 'showWatchlist';
      return (
        <ContextMenu
          position={at}
          onClose={onCloseMenu}
          header={entry.label === 'allChannels' ? t('live:allChannels') : t('live:watchlist')}
          items={[{ key: 'hide', label: t('playlist:hideCategory'), icon: '🚫', onSelect: () => hideSetting(setting) }]}
        />
      );
    }
    const { row } = target;
    if (row.kind === 'source') {
      return (
        <SourceContextMenu
          position={at}
          sourceName={row.name}
          onClose={onCloseMenu}
          onCreateFolder={() => prompt(t('live:sidebarMenu.createCategoryFolder'), undefined, (name) => createCategoryFolder(row.sourceId, name))}
          onEditEpg={() => setEpgSource({ id: row.sourceId, name: row.name })}
          onManageCategories={() => setManaging({ ownerId: row.sourceId, name: row.name })}
          onEditSource={() => emitAppEvent('open-settings', { tab: 'sources', sourceId: row.sourceId })}
        />
      );
    }
    if (row.kind === 'playlist') {
      return (
        <PlaylistContextMenu
          position={at}
          playlistName={row.name}
          onClose={onCloseMenu}
          onEditContents={onEditPlaylist === undefined ? undefined : () => onEditPlaylist(row.playlistId, row.name)}
          onExportM3u={() => void exportPlaylistFile(row.playlistId, row.name).then((outcome) => {
            if (outcome.kind === 'saved') addToast(t('playlist:playlistExported'), 'success');
            else if (outcome.kind === 'failed') addToast(t('playlist:exportFailed', { error: outcome.error }), 'error');
          })}
          onCreateFolder={() => prompt(t('live:sidebarMenu.createCategoryFolder'), undefined, (name) => createCategoryFolder(row.playlistId, name))}
          onManageCategories={() => setManaging({ ownerId: row.playlistId, name: row.name })}
          onRename={() => prompt(t('live:renamePlaylist'), t('live:enterNewName'), (name) => renamePlaylist(row.playlistId, name), row.name, t('live:newNamePlaceholder'))}
          onDelete={() =>
            modal.showConfirm(t('live:deletePlaylistTitle'), t('live:deletePlaylistMsg'), async () => {
              await deletePlaylist(row.playlistId);
              leaveIfSelected(`${ALL_OF_PLAYLIST_PREFIX}${row.playlistId}`);
              leaveIfSelected(`${INDIVIDUAL_PREFIX}${row.playlistId}`);
            }, undefined, t('common:delete'))
          }
        />
      );
    }
    if (row.kind === 'folder') {
      const manage = (folderId?: string) => void ownerName(row.ownerId).then((name) => setManaging({ ownerId: row.ownerId, name, folderId }));
      return (
        <FolderContextMenu
          position={at}
          folderName={row.name}
          isPinned={isPinned(PINNED_FOLDERS_KEY, row.key)}
          onClose={onCloseMenu}
          onTogglePin={() => togglePin(PINNED_FOLDERS_KEY, row.key)}
          onManageFolder={() => manage(row.folderId)}
          onManageCategories={() => manage()}
        />
      );
    }
    if (row.kind === 'category') {
      const pin = `${row.sourceId}:${row.categoryId}`;
      return (
        <CategoryContextMenu
          position={at}
          categoryName={row.name}
          sourceId={row.sourceId}
          categoryId={row.categoryId}
          isPinned={isPinned(PINNED_CATEGORIES_KEY, pin)}
          onClose={onCloseMenu}
          onTogglePin={() => togglePin(PINNED_CATEGORIES_KEY, pin)}
          onManageCategories={() => void ownerName(row.sourceId).then((name) => setManaging({ ownerId: row.sourceId, name }))}
          onRename={() => prompt(t('live:renameCategoryTitle'), t('live:renameCategoryMsg'), (alias) => updateCategoryAlias(row.categoryId, alias), row.name, t('live:categoryNamePlaceholder'))}
          onHide={() => {
            void updateCategoryEnabled(row.categoryId, false).then(() => leaveIfSelected(row.categoryId));
          }}
          onLogoEditor={() => setLogoCategory({ id: row.categoryId, name: row.name, sourceId: row.sourceId })}
          onProbe={typeof window.openChannelProbe === 'function' ? (sourceId, categoryId) => window.openChannelProbe?.(sourceId, categoryId) : undefined}
          loadTargets={playlistTargets}
          onAddToPlaylist={(owner) => addCategoryToPlaylist(owner, row.sourceId, row.categoryId)}
        />
      );
    }
    if (row.kind === 'link') {
      const pin = `${row.playlistId}:link:${row.linkId}`;
      const pinned = isPinned(PINNED_CATEGORIES_KEY, pin);
      return (
        <ContextMenu
          position={at}
          onClose={onCloseMenu}
          header={row.name}
          className="category-context-menu"
          items={[
            { key: 'pin', label: pinned ? t('live:sidebarMenu.unpinCategory') : t('live:sidebarMenu.pinToTop'), icon: '📌', onSelect: () => togglePin(PINNED_CATEGORIES_KEY, pin) },
            {
              key: 'rename',
              label: t('playlist:renameCategoryTooltip'),
              onSelect: () => prompt(t('live:renameCategoryTitle'), t('live:renameCategoryMsg'), (name) => renameCategoryLink(Number(row.linkId), name), row.name, t('live:categoryNamePlaceholder')),
            },
            { key: 'logo-editor', label: t('live:sidebarMenu.logoEditor'), icon: '🖼️', onSelect: () => setLogoCategory({ id: `link:${row.linkId}`, name: row.name, sourceId: null }) },
          ]}
        />
      );
    }
    return null;
  };

  return (
    <>
      {menu !== null && renderMenu(menu)}
      <CreateCustomOptionModal
        isOpen={creating}
        onClose={onCloseCreate}
        onCreateGroup={(name) => void createCustomGroup(name)}
        onCreatePlaylist={(name) => void createPlaylist(name).then((id) => onEditPlaylist?.(id, name), () => undefined)}
      />
      {editingGroup !== null && <CustomGroupManager groupId={editingGroup.id} groupName={editingGroup.name} onClose={() => setEditingGroup(null)} />}
      {favoritesOpen && <FavoriteManager onClose={() => setFavoritesOpen(false)} />}
      {epgSource !== null && <EpgEditor sourceId={epgSource.id} sourceName={epgSource.name} onClose={() => setEpgSource(null)} />}
      {logoCategory !== null && (
        <LogoEditor
          categoryId={logoCategory.id}
          categoryName={logoCategory.name}
          sourceId={logoCategory.sourceId}
          loadChannels={categoryChannelsForLogos}
          onClose={() => setLogoCategory(null)}
        />
      )}
      {managing !== null && (
        <CategoryManager
          sourceId={managing.ownerId}
          sourceName={managing.name}
          initialBulkFolder={managing.folderId}
          fetchServerOrder={fetchServerOrder}
          onClose={() => setManaging(null)}
        />
      )}
      <modal.ModalComponent />
    </>
  );
}
