// The live-games drawer at the edge of the player: a tab that opens it when
// pointed at or clicked, the live games with their channels, and the link of
// the playing channel to a team. Its stream prefetch waits for the player to
// settle and for channel syncs to end.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { Channel } from '../../live';
import type { SportsEvent } from '../data/types';
import { useTeamChannelLinksStore } from '../links/linksStore';
import { useSportsPrefsStore } from '../preferences/sportsPrefsStore';
import { LinkChannelToTeamDialog } from './LinkChannelToTeamDialog';
import { LiveGamesList, LiveHeading } from './LiveGamesList';
import { prefetchGameList, whenPrefetchMayStart } from './streamPrefetch';
import { WidgetGameCentre, type GameCentreActions } from './WidgetGameCentre';

export const CLOSE_DELAY_MS = 200;

export interface LiveGamesSidebarProps {
  events: readonly SportsEvent[];
  loading: boolean;
  open: boolean;
  onOpenChange(open: boolean): void;
  onPlay(channel: Channel): void;
  playingChannel: Channel | null;
  /** The channel actions of a game opened from a card. */
  centre: GameCentreActions;
}

export function LiveGamesSidebar({ events, loading, open, onOpenChange, onPlay, playingChannel, centre }: LiveGamesSidebarProps) {
  const { t } = useTranslation();
  const [league, setLeague] = useState<string | null>(null);
  const [linking, setLinking] = useState(false);
  const [prefetching, setPrefetching] = useState(false);
  const [game, setGame] = useState<SportsEvent | null>(null);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // The pointer leaves the drawer for a game's centre; the drawer waits behind it for the user's return.
  const gameOpen = useRef(false);
  gameOpen.current = game !== null;

  useEffect(() => {
    void useTeamChannelLinksStore.getState().ensureLoaded();
    if (!useSportsPrefsStore.getState().loaded) void useSportsPrefsStore.getState().loadSettings().catch(() => undefined);
    return whenPrefetchMayStart(() => setPrefetching(true));
  }, []);
  useEffect(() => {
    if (prefetching) prefetchGameList(events);
  }, [prefetching, events]);

  const cancelClose = useCallback(() => {
    if (closeTimer.current !== null) clearTimeout(closeTimer.current);
    closeTimer.current = null;
  }, []);
  const closeSoon = useCallback(() => {
    cancelClose();
    closeTimer.current = setTimeout(() => gameOpen.current || onOpenChange(false), CLOSE_DELAY_MS);
  }, [cancelClose, onOpenChange]);
  useEffect(() => cancelClose, [cancelClose]);

  useEffect(() => {
    // An open dialog over the drawer takes Escape for itself.
    if (!open || linking || game !== null) return;
    const escape = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      onOpenChange(false);
    };
    window.addEventListener('keydown', escape);
    return () => window.removeEventListener('keydown', escape);
  }, [open, linking, game, onOpenChange]);

  const count = events.length;
  const channelLabel = playingChannel === null ? '' : playingChannel.alias || playingChannel.name;
  return (
    <>
      <div className={open ? 'live-games-sidebar open' : 'live-games-sidebar'}>
        {open && <div className="lgs-backdrop" onClick={() => onOpenChange(false)} />}
        <button
          type="button"
          className="lgs-tab"
          title={t('sports:liveGamesSidebar')}
          aria-expanded={open}
          onMouseEnter={() => {
            cancelClose();
            onOpenChange(true);
          }}
          onMouseLeave={closeSoon}
          onClick={() => onOpenChange(!open)}
        >
          <LiveHeading count={count} />
        </button>
        <aside className="lgs-drawer" aria-label={t('sports:liveGamesSidebar')} aria-hidden={!open} onMouseEnter={cancelClose} onMouseLeave={closeSoon}>
          <header className="lgs-header">
            <LiveHeading count={count} />
            <button type="button" className="lgs-close" title={t('sports:close')} aria-label={t('sports:close')} onClick={() => onOpenChange(false)}>
              ✕
            </button>
          </header>
          {playingChannel !== null && (
            <div className="lgs-link-bar">
              <button type="button" className="lgs-link" onClick={() => setLinking(true)}>
                {t('sports:linkCurrentChannelToTeam')}
              </button>
              <span className="lgs-channel" title={channelLabel}>
                {channelLabel}
              </span>
            </div>
          )}
          {open && <LiveGamesList events={events} loading={loading} league={league} onLeague={setLeague} onPlay={onPlay} onOpenGame={setGame} playingStreamId={playingChannel?.stream_id ?? null} />}
        </aside>
        {linking && playingChannel !== null && <LinkChannelToTeamDialog channel={playingChannel} onClose={() => setLinking(false)} />}
      </div>
      {/* Outside the sidebar's layer, so the centre stands over the whole player. */}
      {game !== null && <WidgetGameCentre event={game} onClose={() => setGame(null)} actions={centre} />}
    </>
  );
}
