// The live games as a centred dialog, for the controller: the focus goes to
// the first card as soon as one exists, so the user can move through the
// games and their channels with the stick alone. A game opened from a card
// gives the focus back to that card when its centre closes.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from '../../common/Dialog';
import type { Channel } from '../../live';
import { focusElement } from '../../spatial';
import type { SportsEvent } from '../data/types';
import { LiveCount, LiveDot, LiveGamesList } from './LiveGamesList';
import { WidgetGameCentre, type GameCentreActions } from './WidgetGameCentre';

export const FOCUS_RETRY_MS = 100;
export const FOCUS_TRIES = 20;

export interface LiveGamesModalProps {
  open: boolean;
  onClose(): void;
  events: readonly SportsEvent[];
  loading: boolean;
  onPlay(channel: Channel): void;
  playingChannel: Channel | null;
  /** The channel actions of a game opened from a card. */
  centre: GameCentreActions;
}

const cardOf = (eventId: string) =>
  [...document.querySelectorAll<HTMLElement>('.live-games-modal .lgm-card')].find((card) => card.dataset.eventId === eventId) ?? null;

export function LiveGamesModal({ open, onClose, events, loading, onPlay, playingChannel, centre }: LiveGamesModalProps) {
  const { t } = useTranslation();
  const [league, setLeague] = useState<string | null>(null);
  const [game, setGame] = useState<SportsEvent | null>(null);
  // The card the open game came from, until the focus is back on it.
  const openedFrom = useRef<string | null>(null);

  useEffect(() => {
    if (!open) return;
    setLeague(null);
    setGame(null);
    openedFrom.current = null;
    let tries = 0;
    const timer = setInterval(() => {
      tries += 1;
      const card = document.querySelector<HTMLElement>('.live-games-modal .lgm-card');
      if (card !== null) focusElement(card);
      if (card !== null || tries >= FOCUS_TRIES) clearInterval(timer);
    }, FOCUS_RETRY_MS);
    return () => clearInterval(timer);
  }, [open]);

  useEffect(() => {
    const from = openedFrom.current;
    if (game !== null || from === null) return;
    openedFrom.current = null;
    // After the closing centre has handed the focus back to whatever opened it.
    const timer = setTimeout(() => {
      const card = cardOf(from);
      if (card !== null) focusElement(card);
    }, 0);
    return () => clearTimeout(timer);
  }, [game]);

  if (!open) return null;
  return (
    <>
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
          onOpenGame={(event) => {
            openedFrom.current = event.id;
            setGame(event);
          }}
          playingStreamId={playingChannel?.stream_id ?? null}
          cardClassName="lgm-card"
        />
      </Dialog>
      {/* Beside the list, not in it: the list's glass would hold the centre inside its own box. */}
      {game !== null && <WidgetGameCentre event={game} onClose={() => setGame(null)} actions={centre} />}
    </>
  );
}
