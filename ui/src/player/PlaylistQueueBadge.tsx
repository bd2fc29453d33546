// The now-playing bar's mark of a playing playlist: its name and the item's
// place, opening the queue dialog; and whether the queue has an item before
// and after the one playing, for the bar's previous and next. A Jellyfin item
// with a queue of its own gets the same mark for the queue the client handed over.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { JellyfinQueueDialog, type JellyfinPlayItem, type JellyfinTarget } from '../jellyfin';
import { PlayQueueDialog, playInfoMatchesQueueItem, usePlayQueueStore, type PlaylistPlayInfo } from '../vodPlaylists';
import type { VodRequest } from './playbackItems';

export interface PlaylistPlace {
  inPlaylist: boolean;
  hasPrevious: boolean;
  hasNext: boolean;
}

/** Where the playing item stands in the active playlist queue. */
export function usePlaylistPlace(vodInfo: VodRequest | null): PlaylistPlace {
  const { items, currentIndex, activePlaylistId } = usePlayQueueStore();
  const current = activePlaylistId === null ? undefined : items[currentIndex];
  const inPlaylist = vodInfo !== null && current !== undefined && playInfoMatchesQueueItem(vodInfo as Partial<PlaylistPlayInfo>, current);
  return { inPlaylist, hasPrevious: inPlaylist && currentIndex > 0, hasNext: inPlaylist && currentIndex < items.length - 1 };
}

export function PlaylistQueueBadge({ onPlayItem }: { onPlayItem(index: number): void }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const { activePlaylistName, items, currentIndex } = usePlayQueueStore();
  const label = activePlaylistName || t('player:playlistQueue');
  return (
    <>
      <button type="button" className="now-playing-playlist" title={t('player:playlistQueue')} onClick={() => setOpen(true)}>
        <span aria-hidden="true">☰</span> <span className="now-playing-playlist-name">{label}</span>{' '}
        <span className="now-playing-playlist-place">{t('player:playingXofY', { current: currentIndex + 1, total: items.length })}</span>
      </button>
      <PlayQueueDialog
        isOpen={open}
        onClose={() => setOpen(false)}
        onPlayItem={(index) => {
          setOpen(false);
          onPlayItem(index);
        }}
      />
    </>
  );
}

/** The queue of a Jellyfin item, when it has more than one entry. */
export function jellyfinQueueLength(vodInfo: VodRequest | null): number {
  return vodInfo?.source_id === 'jellyfin' && Array.isArray(vodInfo.jellyfinQueue) ? vodInfo.jellyfinQueue.length : 0;
}

export function JellyfinQueueBadge({ vodInfo, onPlayItem }: { vodInfo: VodRequest; onPlayItem(target: JellyfinTarget): void }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const name = typeof vodInfo.jellyfinQueueName === 'string' && vodInfo.jellyfinQueueName !== '' ? vodInfo.jellyfinQueueName : t('player:playlistQueue');
  return (
    <>
      <button type="button" className="now-playing-playlist" title={t('player:playlistQueue')} onClick={() => setOpen(true)}>
        <span aria-hidden="true">☰</span> <span className="now-playing-playlist-name">{name}</span>
      </button>
      <JellyfinQueueDialog
        isOpen={open}
        onClose={() => setOpen(false)}
        vodInfo={vodInfo as JellyfinPlayItem}
        onPlayItem={(target) => {
          setOpen(false);
          onPlayItem(target);
        }}
      />
    </>
  );
}
