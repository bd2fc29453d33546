// The menu of a guide programme (right-click on it in the grid, a search
// result, the schedule pane or the list of all programmes): record it once
// or on repeat, download it from the archive when it has been on, put it on
// the watchlist with its options or take it off again, or track the show it
// belongs to.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { emitAppEvent } from '../common/pageEvents';
import { useProgramRecording } from '../dvr';
import { addToast } from '../common/toastStore';
import { ContextMenu, getChannel, type ChannelRow, type MenuItem, type MenuPoint } from '../live';
import {
  addToWatchlist,
  findWatchlistRow,
  removeFromWatchlist,
  TrackShowModal,
  WATCHLIST_UPDATED_EVENT,
  WatchlistOptionsModal,
  type WatchlistItem,
  type WatchlistOptions,
} from '../watchlist';
import type { GuideProgram } from './ProgramBlock';
import { hasCatchup } from './programBlock';

export interface ProgramMenuTarget {
  channel: ChannelRow;
  program: GuideProgram;
  at: MenuPoint;
}

type Open = { kind: 'menu' } | { kind: 'options'; channel: ChannelRow } | { kind: 'track' };

export function ProgramMenu({ target, onClose }: { target: ProgramMenuTarget; onClose(): void }) {
  const { t } = useTranslation();
  const { program } = target;
  const [open, setOpen] = useState<Open>({ kind: 'menu' });
  const [listed, setListed] = useState<WatchlistItem | null | undefined>(undefined);
  const [adding, setAdding] = useState(false);
  const recording = useProgramRecording(
    {
      program,
      sourceId: String(target.channel.source_id ?? ''),
      channelId: target.channel.stream_id,
      channelName: String(target.channel.name ?? ''),
      catchupAvailable: hasCatchup(target.channel),
    },
    onClose,
  );
  useEffect(() => {
    let gone = false;
    void findWatchlistRow(program.id).then((row) => !gone && setListed(row));
    return () => {
      gone = true;
    };
  }, [program.id]);

  const title = program.title ?? '';
  const openOptions = async () => {
    setAdding(true);
    // The stored channel, not the list's copy: its name and source go into the row.
    const channel = await getChannel(target.channel.stream_id).catch(() => null);
    setAdding(false);
    if (channel === null) {
      addToast(t('common:channelNotFound'), 'error');
      onClose();
      return;
    }
    setOpen({ kind: 'options', channel: channel as unknown as ChannelRow });
  };

  const confirm = async (channel: ChannelRow, options: WatchlistOptions) => {
    onClose();
    const added = await addToWatchlist(program, channel, options);
    if (added) {
      const detail = !options.reminder_enabled
        ? title
        : options.reminder_minutes > 0
          ? t('common:addedWithReminder', { title, minutes: options.reminder_minutes })
          : t('common:addedWithReminderAtStart', { title });
      addToast(`${t('common:addedToWatchlist')}: ${detail}`, 'success');
      emitAppEvent(WATCHLIST_UPDATED_EVENT);
    } else if (await findWatchlistRow(program.id)) {
      addToast(`${t('common:alreadyInWatchlist')}: ${t('common:alreadyInWatchlistMsg', { title })}`, 'error');
    } else {
      addToast(t('common:failedToAddToWatchlist'), 'error');
    }
  };

  if (open.kind === 'options') {
    return (
      <WatchlistOptionsModal
        isOpen
        program={program}
        channel={open.channel}
        onConfirm={(options) => void confirm(open.channel, options)}
        onCancel={onClose}
      />
    );
  }
  if (open.kind === 'track') {
    return <TrackShowModal programTitle={title} channelName={target.channel.name} channelId={target.channel.stream_id} onClose={onClose} />;
  }

  if (recording.hidden) return recording.view;

  const items: MenuItem[] = [...recording.entries];
  if (listed === null) {
    items.push({ key: 'watchlist-add', icon: '⭐', label: adding ? t('tvShows:adding') : t('common:addToWatchlist'), busy: adding, keepOpen: true, onSelect: openOptions });
  } else if (listed !== undefined) {
    items.push({
      key: 'watchlist-remove',
      icon: '⭐',
      label: t('common:removeFromWatchlist'),
      onSelect: async () => {
        await removeFromWatchlist(listed.id);
        emitAppEvent(WATCHLIST_UPDATED_EVENT);
      },
    });
  }
  items.push({ key: 'track-show', icon: '📺', label: t('tvShows:trackShow'), keepOpen: true, onSelect: () => setOpen({ kind: 'track' }) });
  items.push({ key: 'cancel', label: t('common:cancel'), onSelect: onClose });
  // A press anywhere outside closes it, in a dialog too: opened from the list of all programmes it lies inside one.
  return <ContextMenu position={target.at} onClose={onClose} header={title} items={items} closeOnDialogPress className="program-context-menu" />;
}
