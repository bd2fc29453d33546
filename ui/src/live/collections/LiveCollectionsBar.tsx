// The Live TV page's strip of the user's collections: create a group or a
// playlist, Recently Viewed, Favorites, the custom groups, the playlists and
// their folders, each with its context menu. The category sidebar takes these
// entries over when it comes; the editors and menus here are its own.
import { useState, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { db } from '../../data/database';
import { useDbQuery } from '../../data/useDbQuery';
import { useModalDialog } from '../../settings/panel/useModalDialog';
import { createCategoryFolder, createPlaylist, deletePlaylist, renamePlaylist } from '../playlists';
import { clearRecentChannels } from '../recentChannels';
import {
  FavoritesContextMenu, FolderContextMenu, PlaylistContextMenu, RecentContextMenu, type MenuPoint,
} from './ContextMenus';
import { CreateCustomOptionModal } from './CreateCustomOptionModal';
import { CustomGroupManager } from './CustomGroupManager';
import { createCustomGroup, deleteCustomGroup, listCustomGroups, type CustomGroup } from './customGroups';
import { FavoriteManager } from './FavoriteManager';
import { isPinned, PINNED_FOLDERS_KEY, togglePin } from './pins';
import './collections.css';

interface Playlist {
  playlist_id: string;
  name: string;
}

interface Folder {
  folder_id: string;
  playlist_id: string;
  name: string;
}

type Menu =
  | { kind: 'recent' | 'favorites'; point: MenuPoint }
  | { kind: 'playlist'; point: MenuPoint; playlist: Playlist }
  | { kind: 'folder'; point: MenuPoint; folder: Folder };

const NO_GROUPS: CustomGroup[] = [];
const NO_PLAYLISTS: Playlist[] = [];
const NO_FOLDERS: Folder[] = [];

export function LiveCollectionsBar() {
  const { t } = useTranslation();
  const modal = useModalDialog();
  const groups = useDbQuery(() => listCustomGroups(), [], NO_GROUPS, 0, 'custom_groups') ?? NO_GROUPS;
  const playlists = useDbQuery(
    () => db.query<Playlist>('SELECT playlist_id, name FROM custom_playlists ORDER BY display_order, rowid'), [], NO_PLAYLISTS, 0, 'custom_playlists',
  ) ?? NO_PLAYLISTS;
  const folders = useDbQuery(
    () => db.query<Folder>('SELECT folder_id, playlist_id, name FROM category_folders ORDER BY display_order, rowid'), [], NO_FOLDERS, 0, 'category_folders',
  ) ?? NO_FOLDERS;
  const [creating, setCreating] = useState(false);
  const [editing, setEditing] = useState<CustomGroup | null>(null);
  const [favoritesOpen, setFavoritesOpen] = useState(false);
  const [menu, setMenu] = useState<Menu | null>(null);

  const at = (event: MouseEvent) => {
    event.preventDefault();
    return { x: event.clientX, y: event.clientY };
  };
  const closeMenu = () => setMenu(null);

  const confirmDeleteGroup = (group: CustomGroup) =>
    modal.showConfirm(t('live:deleteGroupTitle'), t('live:deleteGroupMsg'), () => deleteCustomGroup(group.group_id), undefined, t('common:delete'));

  return (
    <nav className="live-collections-bar" aria-label={t('live:categories')}>
      <button type="button" className="live-collections-chip" title={t('live:createGroupPlaylist')} aria-label={t('live:createGroupPlaylist')}
        onClick={() => setCreating(true)}>
        +
      </button>
      <button type="button" className="live-collections-chip" onContextMenu={(event) => setMenu({ kind: 'recent', point: at(event) })}>
        🕐 {t('live:recentlyViewed')}
      </button>
      <button type="button" className="live-collections-chip" onClick={() => setFavoritesOpen(true)}
        onContextMenu={(event) => setMenu({ kind: 'favorites', point: at(event) })}>
        ⭐ {t('live:favorites')}
      </button>
      {groups.map((group) => (
        <span key={group.group_id} className="live-collections-chip" data-group-id={group.group_id}>
          <button type="button" className="live-collections-chip-main" onClick={() => setEditing(group)}>📂 {group.name}</button>
          <button type="button" className="chip-remove" title={t('live:deleteGroupTitle')} aria-label={`${t('live:deleteGroupTitle')}: ${group.name}`}
            onClick={() => confirmDeleteGroup(group)}>
            ✕
          </button>
        </span>
      ))}
      {playlists.map((playlist) => (
        <button key={playlist.playlist_id} type="button" className="live-collections-chip"
          onContextMenu={(event) => setMenu({ kind: 'playlist', point: at(event), playlist })}>
          📋 {playlist.name}
        </button>
      ))}
      {folders.map((folder) => (
        <button key={folder.folder_id} type="button" className="live-collections-chip"
          onContextMenu={(event) => setMenu({ kind: 'folder', point: at(event), folder })}>
          📁 {folder.name}
        </button>
      ))}

      <CreateCustomOptionModal
        isOpen={creating}
        onClose={() => setCreating(false)}
        onCreateGroup={(name) => void createCustomGroup(name)}
        onCreatePlaylist={(name) => void createPlaylist(name)}
      />
      {editing !== null && <CustomGroupManager groupId={editing.group_id} groupName={editing.name} onClose={() => setEditing(null)} />}
      {favoritesOpen && <FavoriteManager onClose={() => setFavoritesOpen(false)} />}
      {menu?.kind === 'recent' && (
        <RecentContextMenu position={menu.point} onClose={closeMenu}
          onClearRecent={() => modal.showConfirm(t('live:clearRecentTitle'), t('live:clearRecentMsg'), () => clearRecentChannels())} />
      )}
      {menu?.kind === 'favorites' && (
        <FavoritesContextMenu position={menu.point} onClose={closeMenu} onManageFavorites={() => setFavoritesOpen(true)} />
      )}
      {menu?.kind === 'playlist' && (
        <PlaylistContextMenu
          position={menu.point}
          playlistName={menu.playlist.name}
          onClose={closeMenu}
          onCreateFolder={() => modal.showPrompt('Create category folder', undefined, (text) => {
            if (text.trim() !== '') void createCategoryFolder(menu.playlist.playlist_id, text.trim());
          })}
          onRename={() => modal.showPrompt(t('live:renamePlaylist'), t('live:enterNewName'), (text) => {
            if (text.trim() !== '') void renamePlaylist(menu.playlist.playlist_id, text.trim());
          }, undefined, t('live:newNamePlaceholder'), menu.playlist.name)}
          onDelete={() => modal.showConfirm(t('live:deletePlaylistTitle'), t('live:deletePlaylistMsg'),
            () => deletePlaylist(menu.playlist.playlist_id), undefined, t('common:delete'))}
        />
      )}
      {menu?.kind === 'folder' && (
        <FolderContextMenu
          position={menu.point}
          folderName={menu.folder.name}
          isPinned={isPinned(PINNED_FOLDERS_KEY, `${menu.folder.playlist_id}:${menu.folder.folder_id}`)}
          onClose={closeMenu}
          onTogglePin={() => togglePin(PINNED_FOLDERS_KEY, `${menu.folder.playlist_id}:${menu.folder.folder_id}`)}
        />
      )}
      <modal.ModalComponent />
    </nav>
  );
}
