// The play queue the Jellyfin client handed over, opened from the now-playing
// bar: every entry with its poster, title and episode line, the current one
// marked. Entries that came without a name are named from the saved server.
// Names come from the server: rendered as text only.
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../common/Dialog';
import { ItemPoster } from '../vodPlaylists';
import { queuePosition, type JellyfinPlayItem, type JellyfinTarget } from './items';
import { serverBase } from './login';
import {
  entriesToLookUp,
  mergedEntry,
  queueEntriesOf,
  queueEntrySubtitle,
  queueEntryTitle,
  queueKey,
  queuePosterUrl,
  type LookedUpEntry,
} from './queueEntries';
import { fetchQueueEntryNames } from './serverRequests';
import { onServerOrigin, savedServerUrl } from './useJellyfinPlayback';

export interface JellyfinQueueDialogProps {
  isOpen: boolean;
  onClose(): void;
  vodInfo: JellyfinPlayItem;
  onPlayItem(target: JellyfinTarget): void;
}

const text = (value: unknown) => (typeof value === 'string' && value.trim() !== '' ? value.trim() : undefined);

export function JellyfinQueueDialog({ isOpen, onClose, vodInfo, onPlayItem }: JellyfinQueueDialogProps) {
  const { t } = useTranslation();
  const entries = useMemo(() => queueEntriesOf(vodInfo.jellyfinQueue), [vodInfo.jellyfinQueue]);
  const rawServer = text(vodInfo.jellyfinServerUrl);
  const server = rawServer === undefined ? undefined : serverBase(rawServer);
  const [looked, setLooked] = useState<Map<string, LookedUpEntry>>(new Map());
  useEffect(() => {
    const token = text(vodInfo.jellyfinApiKey);
    const userId = text(vodInfo.jellyfinUserId);
    const wanted = entriesToLookUp(entries);
    if (!isOpen || server === undefined || token === undefined || userId === undefined || wanted.length === 0) return;
    let live = true;
    void (async () => {
      // The key goes to the server the user saved, and nowhere else.
      if (!onServerOrigin(server, await savedServerUrl())) return;
      const found = await fetchQueueEntryNames(server, userId, token, wanted);
      if (live) setLooked(found);
    })();
    return () => {
      live = false;
    };
  }, [isOpen, entries, server, vodInfo.jellyfinApiKey, vodInfo.jellyfinUserId]);
  if (!isOpen) return null;

  const itemId = text(vodInfo.jellyfinItemId);
  const given = typeof vodInfo.jellyfinQueueIndex === 'number' ? vodInfo.jellyfinQueueIndex : undefined;
  const currentIndex = given ?? (itemId === undefined ? -1 : queuePosition(vodInfo, { id: itemId }));
  const name = text(vodInfo.jellyfinQueueName);
  return (
    <Dialog title={name ?? t('player:playlistQueue')} onClose={onClose} className="play-queue-dialog jellyfin-queue-dialog" backdrop>
      {entries.length === 0 ? (
        <p className="play-queue-empty">{t('vod:noContent')}</p>
      ) : (
        <ol className="playlist-items">
          {entries.map((raw, index) => {
            const entry = mergedEntry(raw, looked.get(queueKey(raw.id)));
            const current = index === currentIndex;
            return (
              <li key={`${entry.id}-${index}`} className={`playlist-item${current ? ' current' : ''}`} aria-current={current ? 'true' : undefined}>
                <ItemPoster src={server === undefined ? undefined : queuePosterUrl(server, entry)} episode={entry.indexNumber !== undefined} />
                <div className="playlist-item-text">
                  <div className="playlist-item-title-row">
                    <span className="playlist-item-number">{current ? t('player:currentlyPlaying') : index + 1}</span>
                    <span className="playlist-item-title">{queueEntryTitle(entry, t('player:loading'))}</span>
                  </div>
                  <div className="playlist-item-meta">{queueEntrySubtitle(entry)}</div>
                </div>
                <div className="playlist-item-actions">
                  {!current && (
                    <button
                      type="button"
                      title={t('player:jumpToItem')}
                      onClick={() =>
                        onPlayItem({
                          id: entry.id,
                          type: entry.type,
                          name: entry.name,
                          seriesName: entry.seriesName,
                          indexNumber: entry.indexNumber,
                          parentIndexNumber: entry.parentIndexNumber,
                          queueIndex: index,
                        })
                      }
                    >
                      {t('player:play')}
                    </button>
                  )}
                </div>
              </li>
            );
          })}
        </ol>
      )}
    </Dialog>
  );
}
