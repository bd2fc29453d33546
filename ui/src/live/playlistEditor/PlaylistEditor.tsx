// The playlist editor: one owner (a custom playlist, or a real source the
// user extends) with the sources to take from on the left and its contents on
// the right. Every action writes at once; there is no save step.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../common/Dialog';
import type { Source } from '../../common/settings/source';
import { useModalDialog } from '../../common/useModalDialog';
import { useAnsweredQuery } from '../../data/useAnsweredQuery';
import type { ChannelRow } from '../channelOrder';
import { addCategoryToPlaylist, addChannelToCategory, addMultipleIndividualChannelsToPlaylist, listCustomPlaylists, renamePlaylist } from '../playlists';
import { ownerIdOf } from '../managers/managerData';
import { INDIVIDUAL_KEY_PREFIX } from './channelMerge';
import { EditorBrowse, type BrowseActions } from './EditorBrowse';
import { EditorContents } from './EditorContents';
import { canExport, combineIntoTarget, loadBlocks, loadBrowseChannels, loadEditorOwner, loadFolders, loadLooseChannels, type BrowseCategory } from './editorData';
import { exportPlaylistFile } from './exportLoader';
import '../collections/collections.css';
import './playlistEditor.css';

export interface PlaylistEditorProps {
  playlistId: string;
  playlistName: string;
  onClose(): void;
}

const NO_SOURCES: Source[] = [];

async function readSources(): Promise<Source[]> {
  return ((await window.storage?.getSources())?.data ?? []) as Source[];
}

export function PlaylistEditor({ playlistId, playlistName, onClose }: PlaylistEditorProps) {
  const { t } = useTranslation();
  const modal = useModalDialog();
  const [name, setName] = useState(playlistName);
  const [draft, setDraft] = useState<string | null>(null);
  const [showHidden, setShowHidden] = useState(false);
  const [target, setTarget] = useState<string | null>(null);
  const { value: sources } = useAnsweredQuery(readSources, [], NO_SOURCES, 0, 'sourcesMeta');
  const { value: owner } = useAnsweredQuery(() => loadEditorOwner(playlistId, sources), [playlistId, sources], null, 0, 'custom_playlists');
  const isPlaylist = owner?.isPlaylist ?? false;
  const { value: blocks } = useAnsweredQuery(() => (owner === null ? null : loadBlocks(playlistId, isPlaylist)), [playlistId, owner, isPlaylist], null, 0,
    ['categories', 'playlist_category_links']);
  const { value: folders } = useAnsweredQuery(() => loadFolders(playlistId), [playlistId], [], 0, 'category_folders');
  const { value: loose } = useAnsweredQuery(() => loadLooseChannels(playlistId), [playlistId], [] as ChannelRow[], 0, ['channels', 'playlist_individual_channels']);
  const { value: playlists } = useAnsweredQuery(() => listCustomPlaylists(), [], [], 0, 'custom_playlists');
  const listedSources = sources.filter((s) => s.enabled !== false).map((s) => ({ id: s.id, name: s.name ?? s.id }));
  const sourceNames = new Map(listedSources.map((s) => [s.id, s.name]));
  const targetBlock = blocks?.find((b) => b.key === target) ?? null;

  const combineReport = (promise: Promise<number>) => promise.then(
    (count) => (count === 0
      ? modal.showInfo(t('playlist:noChannels'), t('playlist:noChannelsMsg'))
      : modal.showSuccess(t('playlist:categoryCombined'), t('playlist:combinedMsg', { count }))),
    () => modal.showError(t('playlist:combineError'), t('playlist:combineErrorMsg')),
  );
  const actions: BrowseActions = {
    hasTarget: targetBlock !== null,
    addCategory: (ownerKey: string, category: BrowseCategory) => {
      const write = category.key.startsWith(INDIVIDUAL_KEY_PREFIX)
        ? loadBrowseChannels(ownerKey, category).then((channels) => addMultipleIndividualChannelsToPlaylist(playlistId, channels.map((c) => c.stream_id)))
        : addCategoryToPlaylist(playlistId, category.sourceId, category.categoryId);
      void write.catch(() => undefined);
    },
    combine: (ownerKey, category, channels) => {
      if (targetBlock === null) return;
      if (channels.length === 0) {
        modal.showInfo(t('playlist:noChannels'), t('playlist:noChannelsMsg'));
        return;
      }
      const individual = category.key.startsWith(INDIVIDUAL_KEY_PREFIX);
      void combineReport(combineIntoTarget(playlistId, targetBlock, { ownerKey: ownerIdOf(ownerKey), parentKey: category.key, channels, ordered: individual }));
    },
    addChannel: (channel) => {
      if (targetBlock === null) {
        modal.showInfo(t('playlist:targetCategoryRequired'), t('playlist:selectTargetFirst'));
        return;
      }
      void addChannelToCategory(playlistId, targetBlock.key, channel.stream_id).catch(() => undefined);
    },
  };

  const saveName = () => {
    const next = draft?.trim() ?? '';
    setDraft(null);
    if (next === '' || next === name) return;
    void renamePlaylist(playlistId, next).then(() => setName(next), () => undefined);
  };
  const exportFile = () => void exportPlaylistFile(playlistId, name, sources).then((outcome) => {
    if (outcome.kind === 'saved') modal.showSuccess(t('playlist:exportPlaylist'), t('playlist:playlistExported'));
    else if (outcome.kind === 'failed') modal.showError(t('playlist:exportPlaylist'), t('playlist:exportFailed', { error: outcome.error }));
  });

  const title = (
    <div className="playlist-editor-tools">
      {draft !== null ? (
        <input className="collections-input collections-title-edit" autoFocus value={draft} aria-label={t('playlist:rename')}
          onChange={(event) => setDraft(event.target.value)} onBlur={saveName}
          onKeyDown={(event) => {
            if (event.key === 'Enter') saveName();
            else if (event.key === 'Escape') {
              event.stopPropagation();
              setDraft(null);
            }
          }} />
      ) : isPlaylist ? (
        <button type="button" className="collections-icon-button" title={t('playlist:clickToRename')} aria-label={t('playlist:rename')} onClick={() => setDraft(name)}>
          ✎
        </button>
      ) : null}
      <label className="collections-check">
        <input type="checkbox" checked={showHidden} onChange={(event) => setShowHidden(event.target.checked)} />
        {t('playlist:showHidden')}
      </label>
      {owner !== null && canExport(owner) && (
        <button type="button" className="collections-button" onClick={exportFile}>{t('playlist:exportM3uButton')}</button>
      )}
    </div>
  );

  return (
    <Dialog title={name} icon={isPlaylist ? '📋' : '📡'} onClose={onClose} className="playlist-editor" backdrop headerContent={title}
      onEscapeKeyDown={(event) => {
        if (draft !== null) event.preventDefault();
      }}>
      <div className="playlist-editor-body">
        <EditorBrowse sources={listedSources} playlists={playlists.filter((p) => p.id !== playlistId)} showHidden={showHidden} actions={actions} />
        <EditorContents ownerId={playlistId} blocks={blocks} folders={folders} loose={loose} showHidden={showHidden} sourceNames={sourceNames}
          target={target} onTarget={(key) => setTarget((current) => (current === key ? null : key))} modal={modal} />
      </div>
      <footer className="collections-footer">
        <button type="button" className="collections-button primary" onClick={onClose}>{t('common:close')}</button>
      </footer>
      <modal.ModalComponent />
    </Dialog>
  );
}
