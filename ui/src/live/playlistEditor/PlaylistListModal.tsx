// "Custom Playlists": every enabled source and custom playlist, in the
// sidebar's order. Creates, renames, deletes, reverts, exports and orders
// them, and opens the editor on one.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../common/Dialog';
import type { Source } from '../../common/settings/source';
import { useModalDialog } from '../../common/useModalDialog';
import { useRowReorder } from '../../common/useRowReorder';
import { useAnsweredQuery } from '../../data/useAnsweredQuery';
import { localizeNativeError } from '../../i18n';
import { createPlaylist, deletePlaylist, renamePlaylist, revertRealSourceToDefault } from '../playlists';
import { canExport, loadPlaylistList, savePlaylistListOrder, type ListEntry } from './editorData';
import { exportPlaylistFile } from './exportLoader';
import { PlaylistEditor } from './PlaylistEditor';
import '../collections/collections.css';
import './playlistEditor.css';

export interface PlaylistListModalProps {
  onClose(): void;
  /** The full sync of a source that "Revert" runs after clearing the user's additions. */
  resyncSource(sourceId: string): Promise<{ success: boolean; error?: string }>;
}

const NO_SOURCES: Source[] = [];
const readSources = async () => ((await window.storage?.getSources())?.data ?? []) as Source[];

function NameField({ initial, placeholder, onSave, onCancel }: { initial: string; placeholder: string; onSave(name: string): void; onCancel(): void }) {
  const [text, setText] = useState(initial);
  const save = () => (text.trim() === '' ? onCancel() : onSave(text.trim()));
  return (
    <span className="playlist-name-field">
      <input className="collections-input" autoFocus value={text} placeholder={placeholder} aria-label={placeholder}
        onChange={(event) => setText(event.target.value)} onBlur={save}
        onKeyDown={(event) => {
          if (event.key === 'Enter') save();
          else if (event.key === 'Escape') {
            event.stopPropagation();
            onCancel();
          }
        }} />
    </span>
  );
}

export function PlaylistListModal({ onClose, resyncSource }: PlaylistListModalProps) {
  const { t } = useTranslation();
  const modal = useModalDialog();
  const { value: sources } = useAnsweredQuery(readSources, [], NO_SOURCES, 0, 'sourcesMeta');
  const { value: entries, answered } = useAnsweredQuery(() => loadPlaylistList(sources), [sources], [] as ListEntry[], 0,
    ['custom_playlists', 'playlist_category_links', 'playlist_individual_channels', 'prefs']);
  const [creating, setCreating] = useState(false);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [deleting, setDeleting] = useState<string | null>(null);
  const [reverting, setReverting] = useState<string | null>(null);
  const [editing, setEditing] = useState<{ id: string; name: string } | null>(null);
  const reorder = useRowReorder(entries, (next) => void savePlaylistListOrder(next).catch(() => undefined));

  const create = (name: string) => {
    setCreating(false);
    void createPlaylist(name).then((id) => setEditing({ id, name }), () => undefined);
  };
  const exportEntry = (entry: ListEntry) => void exportPlaylistFile(entry.ownerId, entry.name, sources).then((outcome) => {
    if (outcome.kind === 'saved') modal.showSuccess(t('playlist:exportPlaylist'), t('playlist:playlistExported'));
    else if (outcome.kind === 'failed') modal.showError(t('playlist:exportPlaylist'), t('playlist:exportFailed', { error: outcome.error }));
  });
  const revert = (entry: ListEntry) => modal.showConfirm(t('playlist:revertSource'), t('playlist:revertSourceMsg', { name: entry.name }), async () => {
    setReverting(entry.ownerId);
    try {
      await revertRealSourceToDefault(entry.ownerId);
      const result = await resyncSource(entry.ownerId);
      if (!result.success) throw new Error(result.error ?? '');
      modal.showSuccess(t('playlist:revertSource'), t('playlist:revertSourceSuccess', { name: entry.name }));
    } catch (error) {
      modal.showError(t('playlist:revertSource'), t('playlist:revertSourceFailed', { error: localizeNativeError(error instanceof Error ? error.message : String(error)) }));
    } finally {
      setReverting(null);
    }
  }, undefined, t('playlist:revert'));

  const counts = (entry: ListEntry) => (
    <span className="collections-path">
      {t('playlist:linksAndChannels', { count: entry.links })} · {t('playlist:individualChannelsCount', { count: entry.channels })}
    </span>
  );

  return (
    <Dialog title={t('playlist:customPlaylists')} icon="📋" onClose={onClose} className="playlist-list" backdrop
      onEscapeKeyDown={(event) => {
        if (creating || renaming !== null || editing !== null) event.preventDefault();
      }}>
      <div className="playlist-list-create">
        {creating ? (
          <>
            <NameField initial="" placeholder={t('playlist:playlistNamePlaceholder')} onSave={create} onCancel={() => setCreating(false)} />
            <button type="button" className="collections-button primary" onMouseDown={(event) => event.preventDefault()}
              onClick={() => (document.activeElement as HTMLElement | null)?.blur()}>{t('common:create')}</button>
            <button type="button" className="collections-button" onMouseDown={(event) => event.preventDefault()} onClick={() => setCreating(false)}>{t('common:cancel')}</button>
          </>
        ) : (
          <button type="button" className="collections-button primary" onClick={() => setCreating(true)}>＋ {t('playlist:createNewPlaylist')}</button>
        )}
      </div>
      <div className="playlist-list-scroll">
        {!answered ? (
          <p className="collections-empty">{t('playlist:loading')}</p>
        ) : entries.length === 0 ? (
          <p className="collections-empty">{t('playlist:noPlaylistsFound')}</p>
        ) : (
          <ol className="collections-list">
            {entries.map((entry, index) => (
              <li key={entry.key} {...reorder.rowProps(index)} aria-label={entry.name} className={`${reorder.rowProps(index).className} playlist-list-row`}>
                <span className="collections-handle" aria-hidden="true">⋮⋮</span>
                <span aria-hidden="true">{entry.isPlaylist ? '📋' : '📡'}</span>
                <span className="collections-member-text">
                  {renaming === entry.key ? (
                    <NameField initial={entry.name} placeholder={t('playlist:playlistNamePlaceholder')} onCancel={() => setRenaming(null)}
                      onSave={(name) => {
                        setRenaming(null);
                        if (name !== entry.name) void renamePlaylist(entry.ownerId, name).catch(() => undefined);
                      }} />
                  ) : (
                    <span className="collections-name">{entry.name}</span>
                  )}
                  {entry.isPlaylist ? counts(entry) : reverting === entry.ownerId ? (
                    <span className="collections-path playlist-busy" role="status">{t('playlist:reverting')}</span>
                  ) : entry.links + entry.channels > 0 ? (
                    <span className="collections-path">
                      +{t('playlist:linksAndChannels', { count: entry.links })} · +{t('playlist:individualChannelsCount', { count: entry.channels })}
                    </span>
                  ) : (
                    <span className="collections-path">{t('playlist:mediaSource')}</span>
                  )}
                </span>
                <button type="button" className="collections-button playlist-small" onClick={() => setEditing({ id: entry.ownerId, name: entry.name })}>{t('playlist:content')}</button>
                {entry.isPlaylist && renaming !== entry.key && (
                  <button type="button" className="collections-button playlist-small" onClick={() => setRenaming(entry.key)}>{t('playlist:rename')}</button>
                )}
                {!entry.isPlaylist && (
                  <button type="button" className="collections-button playlist-small" disabled={reverting !== null} onClick={() => revert(entry)}>{t('playlist:revert')}</button>
                )}
                {canExport({ isPlaylist: entry.isPlaylist, sourceType: entry.sourceType }) && (
                  <button type="button" className="collections-button playlist-small" onClick={() => exportEntry(entry)}>{t('playlist:export')}</button>
                )}
                {entry.isPlaylist && (deleting === entry.key ? (
                  <>
                    <button type="button" className="collections-icon-button remove" aria-label={t('playlist:confirmDelete')} title={t('playlist:confirmDelete')}
                      onClick={() => {
                        setDeleting(null);
                        void deletePlaylist(entry.ownerId).catch(() => undefined);
                      }}>✓</button>
                    <button type="button" className="collections-icon-button" aria-label={t('common:cancel')} title={t('common:cancel')} onClick={() => setDeleting(null)}>✕</button>
                  </>
                ) : (
                  <button type="button" className="collections-icon-button remove" aria-label={t('common:delete')} title={t('common:delete')} onClick={() => setDeleting(entry.key)}>🗑</button>
                ))}
              </li>
            ))}
          </ol>
        )}
      </div>
      <footer className="collections-footer">
        <span className="collections-hint">{t('playlist:footerHint')}</span>
        <button type="button" className="collections-button primary" onClick={onClose}>{t('common:done')}</button>
      </footer>
      {editing !== null && <PlaylistEditor playlistId={editing.id} playlistName={editing.name} onClose={() => setEditing(null)} />}
      <modal.ModalComponent />
    </Dialog>
  );
}
