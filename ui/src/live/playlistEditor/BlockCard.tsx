// One category block of the editor's right panel: its name (renamed in
// place), the target mark, folder picker, eye and remove, and, expanded, its
// channels in the owner's order. Dragging a channel stores the whole list.
import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useAnsweredQuery } from '../../data/useAnsweredQuery';
import { updateCategoryEnabled } from '../../data/operations';
import { useRowReorder } from '../../common/useRowReorder';
import { displayName, isEnabled } from '../channelOrder';
import { assignCategoryToFolder, removeCategoryFromPlaylist, removeChannelFromCategory } from '../playlists';
import { ChannelLogo, innerRow } from './ChannelLogo';
import { loadBlockChannels, renameBlock, saveBlockChannelOrder, setChannelEnabled, type Block, type BlockChannel, type Folder } from './editorData';

export interface BlockCardProps {
  ownerId: string;
  block: Block;
  folders: readonly Folder[];
  showHidden: boolean;
  sourceName: string | null;
  isTarget: boolean;
  onTarget(): void;
  /** The card's own drag-and-key reorder props. */
  dragProps: Record<string, unknown>;
}

const NO_CHANNELS: BlockChannel[] = [];

export function BlockCard({ ownerId, block, folders, showHidden, sourceName, isTarget, onTarget, dragProps }: BlockCardProps) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [renaming, setRenaming] = useState<string | null>(null);
  const { value: channels } = useAnsweredQuery(() => loadBlockChannels(ownerId, block), [ownerId, block], NO_CHANNELS, 0,
    ['channels', 'playlist_individual_channels']);
  const shown = showHidden ? channels : channels.filter((entry) => isEnabled(entry.channel));
  const reorder = useRowReorder(shown, (next) => {
    // Hidden channels keep their places after the shown ones.
    const ids = [...next, ...channels.filter((entry) => !shown.includes(entry))].map((entry) => entry.channel.stream_id);
    void saveBlockChannelOrder(ownerId, block.key, ids).catch(() => undefined);
  });
  const save = () => {
    if (renaming !== null) void renameBlock(block, renaming).catch(() => undefined);
    setRenaming(null);
  };
  const subLine: ReactNode = block.kind === 'link'
    ? t('playlist:sourceChannelsLine', { source: block.sourceId === 'custom' ? t('playlist:customCategory') : sourceName ?? t('playlist:source'), count: t('playlist:channelsCount', { count: shown.length }) })
    : t('playlist:channelsCount', { count: shown.length });

  return (
    <li {...dragProps} className={`${String(dragProps.className ?? '')} playlist-block${isTarget ? ' target' : ''}${block.enabled ? '' : ' hidden-entry'}`}
      aria-label={block.name} data-block={block.key}>
      <div className="playlist-block-head">
        <span className="collections-handle" aria-hidden="true">⋮⋮</span>
        <button type="button" className="collections-icon-button" aria-expanded={open} aria-label={block.name} onClick={() => setOpen((v) => !v)}>
          {open ? '▼' : '▶'}
        </button>
        <span className="playlist-block-title">
          {renaming === null ? (
            <button type="button" className="playlist-rename" title={t('playlist:clickToRename')} onClick={() => setRenaming(block.name)}>
              <span aria-hidden="true">📁 </span>{block.name} <span aria-hidden="true">✎</span>
            </button>
          ) : (
            <input
              className="collections-input playlist-rename-input"
              autoFocus
              value={renaming}
              aria-label={t('playlist:renameCategoryTooltip')}
              onChange={(event) => setRenaming(event.target.value)}
              onBlur={save}
              onKeyDown={(event) => {
                if (event.key === 'Enter') save();
                else if (event.key === 'Escape') {
                  event.stopPropagation();
                  setRenaming(null);
                }
              }}
            />
          )}
          {block.original !== null && <span className="collections-path">{t('playlist:originalName', { name: block.original })}</span>}
          <span className="collections-path">{subLine}</span>
        </span>
        {block.kind === 'native' && (
          <button type="button" className="collections-icon-button" title={block.enabled ? t('playlist:hideCategory') : t('playlist:showCategory')}
            aria-pressed={!block.enabled} onClick={() => void updateCategoryEnabled(block.categoryId, !block.enabled)}>
            {block.enabled ? '👁' : '🚫'}
          </button>
        )}
        {folders.length > 0 && (
          <select className="collections-input playlist-folder-pick" aria-label={t('playlist:assignToFolder')} value={block.folderId ?? ''}
            onChange={(event) => void assignCategoryToFolder(block.linkId !== null, block.linkId ?? block.categoryId, event.target.value || null).catch(() => undefined)}>
            <option value="">📁 {t('playlist:rootLevel')}</option>
            {folders.map((folder) => <option key={folder.id} value={folder.id}>{folder.name}</option>)}
          </select>
        )}
        <button type="button" className={`collections-button playlist-target${isTarget ? ' primary' : ''}`} aria-pressed={isTarget}
          title={isTarget ? t('playlist:targetActiveTooltip') : t('playlist:markTargetTooltip')} onClick={onTarget}>
          {isTarget ? t('playlist:targetActive') : t('playlist:target')}
        </button>
        {block.linkId !== null && (
          <button type="button" className="collections-icon-button remove" title={t('playlist:removeCategoryLink')} aria-label={`${t('playlist:removeCategoryLink')} ${block.name}`}
            onClick={() => void removeCategoryFromPlaylist(block.linkId!)}>✕</button>
        )}
      </div>
      {open && (shown.length === 0 ? (
        <p className="collections-empty">{t('playlist:categoryEmptyHint')}</p>
      ) : (
        <ol className="collections-list playlist-block-channels">
          {shown.map((entry, index) => (
            <li key={entry.channel.stream_id} {...innerRow(reorder.rowProps(index))} aria-label={displayName(entry.channel)}>
              <span className="collections-handle" aria-hidden="true">⋮⋮</span>
              <ChannelLogo channel={entry.channel} />
              <span className="collections-member-text"><span className="collections-name">{displayName(entry.channel)}</span></span>
              <button type="button" className="collections-icon-button" title={isEnabled(entry.channel) ? t('playlist:hideChannel') : t('playlist:showChannel')}
                onClick={() => void setChannelEnabled(entry.channel.stream_id, !isEnabled(entry.channel))}>
                {isEnabled(entry.channel) ? '👁' : '🚫'}
              </button>
              {entry.dynamic ? (
                <>
                  <span className="playlist-badge">{t('playlist:dynamic')}</span>
                  <span className="playlist-lock" title={t('playlist:dynamicReadOnly')} aria-label={t('playlist:dynamicReadOnly')}>🔒</span>
                </>
              ) : (
                <button type="button" className="collections-icon-button remove" title={t('playlist:removeChannel')}
                  onClick={() => void removeChannelFromCategory(ownerId, block.key, entry.channel.stream_id)}>✕</button>
              )}
            </li>
          ))}
        </ol>
      ))}
    </li>
  );
}
