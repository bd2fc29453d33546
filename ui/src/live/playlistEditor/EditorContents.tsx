// The editor's right panel: the owner's folders with their blocks, the root
// blocks, and its loose channels. Block and channel orders are written at
// once; a failed order write leaves the old one and the screen re-reads it.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { EmptyState } from '../../common/EmptyState';
import type { useModalDialog } from '../../common/useModalDialog';
import { useRowReorder } from '../../common/useRowReorder';
import { displayName, isEnabled, type ChannelRow } from '../channelOrder';
import {
  addCustomCategoryToPlaylist, createCategoryFolder, deleteCategoryFolder, removeIndividualChannelFromPlaylist, renameCategoryFolder,
  reorderPlaylistIndividualChannels,
} from '../playlists';
import { BlockCard } from './BlockCard';
import { ChannelLogo } from './ChannelLogo';
import { saveBlockOrder, setChannelEnabled, type Block, type Folder } from './editorData';

export interface EditorContentsProps {
  ownerId: string;
  blocks: readonly Block[] | null;
  folders: readonly Folder[];
  loose: readonly ChannelRow[];
  showHidden: boolean;
  sourceNames: ReadonlyMap<string, string>;
  target: string | null;
  onTarget(key: string): void;
  modal: ReturnType<typeof useModalDialog>;
}

export function EditorContents({ ownerId, blocks, folders, loose, showHidden, sourceNames, target, onTarget, modal }: EditorContentsProps) {
  const { t } = useTranslation();
  const [closedFolders, setClosedFolders] = useState<ReadonlySet<string>>(new Set());
  const shownBlocks = (blocks ?? []).filter((b) => showHidden || b.enabled);
  const blockOrder = useRowReorder(shownBlocks, (next) => {
    void saveBlockOrder(ownerId, [...next, ...(blocks ?? []).filter((b) => !next.includes(b))]).catch(() => undefined);
  });
  const shownLoose = loose.filter((c) => showHidden || isEnabled(c));
  const looseOrder = useRowReorder(shownLoose, (next) => {
    void reorderPlaylistIndividualChannels(ownerId, next.map((c) => c.stream_id)).catch(() => undefined);
  });
  const ask = (title: string, message: string, placeholder: string, apply: (name: string) => Promise<unknown>, current = '') =>
    modal.showPrompt(title, message, (text) => {
      const name = text.trim();
      if (name !== '') void apply(name).catch(() => undefined);
    }, undefined, placeholder, current);

  const card = (block: Block) => (
    <BlockCard
      key={block.key}
      ownerId={ownerId}
      block={block}
      folders={folders}
      showHidden={showHidden}
      sourceName={sourceNames.get(block.sourceId) ?? null}
      isTarget={target === block.key}
      onTarget={() => onTarget(block.key)}
      dragProps={blockOrder.rowProps(shownBlocks.indexOf(block))}
    />
  );
  const folderIds = new Set(folders.map((f) => f.id));
  const root = shownBlocks.filter((b) => b.folderId === null || !folderIds.has(b.folderId));

  return (
    <section className="collections-pane playlist-contents" aria-label={t('playlist:playlistContents')}>
      <div className="collections-pane-head">
        <h3>{t('playlist:playlistContents')}</h3>
        <button type="button" className="collections-button"
          onClick={() => ask(t('playlist:createFolderTitle'), t('playlist:createFolderMsg'), t('playlist:folderNamePlaceholder'), (name) => createCategoryFolder(ownerId, name))}>
          {t('playlist:folderButton')}
        </button>
        <button type="button" className="collections-button"
          onClick={() => ask(t('playlist:createCustomCategoryTitle'), t('playlist:createCustomCategoryMsg'), t('playlist:categoryNamePlaceholder'), (name) => addCustomCategoryToPlaylist(ownerId, name))}>
          {t('playlist:customCategoryButton')}
        </button>
      </div>
      <p className="collections-hint">{t('playlist:dragHint')}</p>
      <div className="playlist-contents-scroll">
        {blocks === null ? (
          <p className="collections-empty">{t('playlist:loading')}</p>
        ) : shownBlocks.length === 0 && shownLoose.length === 0 ? (
          <EmptyState className="playlist-empty" title={t('playlist:playlistEmpty')} hint={t('playlist:playlistEmptyHint')} />
        ) : (
          <>
            {folders.map((folder) => {
              const inside = shownBlocks.filter((b) => b.folderId === folder.id);
              const open = !closedFolders.has(folder.id);
              return (
                <div key={folder.id} className="playlist-folder">
                  <div className="playlist-folder-head">
                    <button type="button" className="collections-tree-toggle" aria-expanded={open}
                      onClick={() => setClosedFolders((current) => {
                        const next = new Set(current);
                        if (!next.delete(folder.id)) next.add(folder.id);
                        return next;
                      })}>
                      <span aria-hidden="true">{open ? '▾' : '▸'} 📁</span> {folder.name}{' '}
                      <span className="collections-count-text">{t('playlist:categoriesCount', { count: inside.length })}</span>
                    </button>
                    <button type="button" className="collections-icon-button" title={t('playlist:renameFolderTooltip')}
                      onClick={() => ask(t('playlist:renameFolderTitle'), t('playlist:renameFolderMsg'), t('playlist:folderNamePlaceholder'), (name) => renameCategoryFolder(folder.id, name), folder.name)}>✎</button>
                    <button type="button" className="collections-icon-button remove" title={t('playlist:deleteFolderTooltip')}
                      onClick={() => modal.showConfirm(t('playlist:deleteFolderTitle'), t('playlist:deleteFolderMsg', { name: folder.name }),
                        () => void deleteCategoryFolder(folder.id).catch(() => undefined))}>🗑</button>
                  </div>
                  {open && (inside.length === 0
                    ? <p className="collections-empty">{t('playlist:folderEmptyHint')}</p>
                    : <ol className="collections-list">{inside.map(card)}</ol>)}
                </div>
              );
            })}
            {folders.length > 0 && root.length > 0 && <h4 className="playlist-section-title">{t('playlist:rootCategories')}</h4>}
            {root.length > 0 && <ol className="collections-list playlist-blocks">{root.map(card)}</ol>}
            {shownLoose.length > 0 && (
              <>
                <h4 className="playlist-section-title">{t('playlist:individualChannelsHeading', { count: shownLoose.length })}</h4>
                <ol className="collections-list playlist-loose">
                  {shownLoose.map((channel, index) => (
                    <li key={channel.stream_id} {...looseOrder.rowProps(index)} aria-label={displayName(channel)}>
                      <span className="collections-handle" aria-hidden="true">⋮⋮</span>
                      <ChannelLogo channel={channel} />
                      <span className="collections-member-text">
                        <span className="collections-name">{displayName(channel)}</span>
                        <span className="collections-path">{sourceNames.get(String(channel.source_id)) ?? t('playlist:source')}</span>
                      </span>
                      <button type="button" className="collections-icon-button" title={isEnabled(channel) ? t('playlist:hideChannel') : t('playlist:showChannel')}
                        onClick={() => void setChannelEnabled(channel.stream_id, !isEnabled(channel))}>{isEnabled(channel) ? '👁' : '🚫'}</button>
                      <button type="button" className="collections-icon-button remove" title={t('playlist:removeChannel')}
                        onClick={() => void removeIndividualChannelFromPlaylist(ownerId, channel.stream_id)}>✕</button>
                    </li>
                  ))}
                </ol>
              </>
            )}
          </>
        )}
      </div>
    </section>
  );
}
