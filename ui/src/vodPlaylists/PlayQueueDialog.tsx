// The queue of the playing playlist, opened from the now-playing bar: every
// item in playing order with the current and the next one marked. A click
// jumps to an item; dragging reorders the queue and the playlist alike;
// removing an item (not the current one) takes it out of both.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../common/Dialog';
import { useVodPlaylistsStore } from './playlistsStore';
import { usePlayQueueStore } from './playQueueStore';
import { PlaylistItemRow } from './PlaylistItemRow';
import { usePlaylistItemProgress } from './useItemProgress';
import './playQueue.css';

export interface PlayQueueDialogProps {
  isOpen: boolean;
  onClose(): void;
  onPlayItem(index: number): void;
}

export function PlayQueueDialog({ isOpen, onClose, onPlayItem }: PlayQueueDialogProps) {
  const { t } = useTranslation();
  const queue = usePlayQueueStore();
  const playlist = useVodPlaylistsStore((s) => s.playlists.find((p) => p.id === queue.activePlaylistId) ?? null);
  const progress = usePlaylistItemProgress(queue.items);
  const [dragging, setDragging] = useState<number | null>(null);
  if (!isOpen) return null;

  const move = (from: number, to: number) => {
    if (from === to) return;
    const moved = queue.items[from];
    const target = queue.items[to];
    queue.moveItem(from, to);
    // The playlist follows: the moved item goes where the one it was dropped on stood.
    if (playlist !== null && moved !== undefined && target !== undefined) {
      const index = (id: string) => playlist.items.findIndex((item) => item.id === id);
      const a = index(moved.id);
      const b = index(target.id);
      if (a >= 0 && b >= 0) useVodPlaylistsStore.getState().reorderPlaylistItems(playlist.id, a, b);
    }
  };
  const remove = (index: number) => {
    const item = queue.items[index];
    if (item === undefined || index === queue.currentIndex) return;
    queue.removeItem(index);
    if (playlist !== null) useVodPlaylistsStore.getState().removeItemFromPlaylist(playlist.id, item.id);
  };

  const total = queue.items.length;
  return (
    <Dialog
      title={queue.activePlaylistName || t('player:playlistQueue')}
      onClose={onClose}
      className="play-queue-dialog"
      backdrop
      headerContent={
        <span className="play-queue-summary">
          {queue.isShuffle && <span className="play-queue-shuffle">🔀 {t('player:shuffle')}</span>}
          {queue.currentIndex >= 0 && <span>{t('player:playingXofY', { current: queue.currentIndex + 1, total })}</span>}
        </span>
      }
    >
      {total === 0 ? (
        <p className="play-queue-empty">{t('vod:noContent')}</p>
      ) : (
        <ol className="playlist-items play-queue-items">
          {queue.items.map((item, index) => {
            const current = index === queue.currentIndex;
            const next = queue.currentIndex >= 0 && index === queue.currentIndex + 1;
            return (
              <PlaylistItemRow
                key={item.id}
                item={item}
                progress={progress.get(item.id)}
                sourceName={playlist?.showSourceName === false ? undefined : item.sourceName}
                className={`${current ? 'current' : ''}${dragging === index ? ' dragging' : ''}`}
                badge={
                  <span className="playlist-item-number">
                    {current ? t('player:currentlyPlaying') : next ? t('player:nextUp') : index + 1}
                  </span>
                }
                rowProps={{
                  draggable: true,
                  'aria-current': current ? 'true' : undefined,
                  onDragStart: () => setDragging(index),
                  onDragEnd: () => setDragging(null),
                  onDragOver: (event: DragEvent) => event.preventDefault(),
                  onDrop: () => {
                    if (dragging !== null) move(dragging, index);
                    setDragging(null);
                  },
                }}
              >
                {!current && (
                  <button type="button" className="playlist-item-play" title={t('player:jumpToItem')} onClick={() => onPlayItem(index)}>
                    {t('player:play')}
                  </button>
                )}
                {!current && (
                  <button type="button" className="playlist-item-remove" title={t('player:removeFromQueue')} aria-label={t('player:removeFromQueue')} onClick={() => remove(index)}>
                    ×
                  </button>
                )}
              </PlaylistItemRow>
            );
          })}
        </ol>
      )}
    </Dialog>
  );
}
