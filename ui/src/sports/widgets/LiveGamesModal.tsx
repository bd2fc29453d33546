// The live games as a centred dialog, for the controller: the focus goes to
// the first card as soon as one exists, so the user can move through the
// games and their channels with the stick alone.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../common/Dialog';
import type { Channel } from '../../live';
import { focusElement } from '../../spatial';
import type { SportsEvent } from '../data/types';
import { LiveCount, LiveDot, LiveGamesList } from './LiveGamesList';

export const FOCUS_RETRY_MS = 100;
export const FOCUS_TRIES = 20;

export interface LiveGamesModalProps {
  open: boolean;
  onClose(): void;
  events: readonly SportsEvent[];
  loading: boolean;
  onPlay(channel: Channel): void;
  playingChannel: Channel | null;
}

export function LiveGamesModal({ open, onClose, events, loading, onPlay, playingChannel }: LiveGamesModalProps) {
  const { t } = useTranslation();
  const [league, setLeague] = useState<string | null>(null);

  useEffect(() => {
    if (!open) return;
    setLeague(null);
    let tries = 0;
    const timer = setInterval(() => {
      tries += 1;
      const card = document.querySelector<HTMLElement>('.live-games-modal .lgm-card');
      if (card !== null) focusElement(card);
      if (card !== null || tries >= FOCUS_TRIES) clearInterval(timer);
    }, FOCUS_RETRY_MS);
    return () => clearInterval(timer);
  }, [open]);

  if (!open) return null;
  return (
    <Dialog
      title={t('sports:liveGames')}
      onClose={onClose}
      className="live-games-modal"
      backdrop
      titleClassName="lgm-title"
      icon={<LiveDot count={events.length} />}
      headerContent={<LiveCount count={events.length} />}
      // The focus goes to the first card once it exists, not to the close button.
      onOpenAutoFocus={(event) => event.preventDefault()}
    >
      <LiveGamesList
        events={events}
        loading={loading}
        league={league}
        onLeague={setLeague}
        onPlay={onPlay}
        playingStreamId={playingChannel?.stream_id ?? null}
        cardClassName="lgm-card"
      />
    </Dialog>
  );
}
