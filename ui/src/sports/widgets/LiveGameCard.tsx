// One live game in the sidebar and the live-games dialog: league and status,
// both teams with their scores and linked channels, and the game's stream
// search with its results inline.
import { memo, useEffect, useRef, useState, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import type { Channel } from '../../live';
import { liveStatusLabel } from '../data/eventHelpers';
import type { SportsEvent, SportsParticipant } from '../data/types';
import { useTeamLinks, type TeamChannelLink } from '../links/linksStore';
import { channelForTeamLink } from './teamLinkChannel';
import { TeamPlayControl } from './TeamPlayControl';
import { useCardStreams } from './useCardStreams';
import { nameColor, nameInitials, winningSide } from './widgetRules';

const CARD_CONTROLS = 'button, a, input, [role="menu"]';

export interface LiveGameCardProps {
  event: SportsEvent;
  onPlay(channel: Channel): void;
  /** Opens the game's centre. */
  onOpen(event: SportsEvent): void;
  playingStreamId: string | null;
  className?: string;
}

function TeamLogo({ team }: { team: SportsParticipant }) {
  const [failed, setFailed] = useState(false);
  useEffect(() => setFailed(false), [team.logo]);
  if (team.logo && !failed) return <img className="lgc-logo" src={team.logo} alt="" onError={() => setFailed(true)} />;
  return (
    <span className="lgc-logo lgc-placeholder" style={{ background: nameColor(team.name) }} aria-hidden="true">
      {nameInitials(team.name)}
    </span>
  );
}

function TeamRow({ event, side, onPlayLink, onSearch, playingStreamId }: {
  event: SportsEvent;
  side: 'home' | 'away';
  onPlayLink(link: TeamChannelLink): void;
  onSearch(): void;
  playingStreamId: string | null;
}) {
  const team = side === 'home' ? event.homeTeam : event.awayTeam;
  const score = (side === 'home' ? event.homeScore : event.awayScore) ?? 0;
  const links = useTeamLinks(event.league.id, team.id);
  const winning = winningSide(event) === side;
  return (
    <div className={winning ? 'lgc-team winning' : 'lgc-team'}>
      <TeamLogo team={team} />
      <span className="lgc-team-name" title={team.name}>
        {team.shortName || team.name}
      </span>
      <TeamPlayControl teamName={team.name} links={links} onPlayLink={onPlayLink} onSearch={onSearch} playingStreamId={playingStreamId} />
      <span className="lgc-score">{score}</span>
    </div>
  );
}

export const LiveGameCard = memo(function LiveGameCard({ event, onPlay, onOpen, playingStreamId, className }: LiveGameCardProps) {
  const { t } = useTranslation();
  const streams = useCardStreams(event);
  const firstStream = useRef<HTMLButtonElement>(null);
  const status = liveStatusLabel(event);
  const shown = streams.results !== null;

  // A remote or controller user lands on the first result.
  useEffect(() => {
    if (streams.results !== null && streams.results.length > 0 && document.body.classList.contains('tv-nav-active')) firstStream.current?.focus();
  }, [streams.results]);

  const playLink = (link: TeamChannelLink) => void channelForTeamLink(link).then(onPlay, () => undefined);
  // The card's own controls (and the menus they open) do their own thing; anywhere else opens the game.
  const openUnlessControl = (e: MouseEvent<HTMLElement>) => {
    if (e.target instanceof Element && e.target.closest(CARD_CONTROLS) !== null) return;
    onOpen(event);
  };
  const findTitle = shown ? t('sports:hideSearchResults') : t('sports:findStreams');

  return (
    <article className={['live-game-card', className].filter(Boolean).join(' ')} data-event-id={event.id} tabIndex={0} onClick={openUnlessControl} aria-label={`${event.awayTeam.name} ${t('sports:vs')} ${event.homeTeam.name}`}>
      <header className="lgc-header">
        <span className="lgc-league">{event.league.name}</span>
        <button type="button" className="lgc-find" title={findTitle} aria-label={findTitle} onClick={streams.toggle}>
          {streams.searching ? <span className="lgc-spin">⟳</span> : shown ? t('sports:hide') : t('sports:findStreams')}
        </button>
        <span className="lgc-status">
          {status !== '' ? (
            <>
              <span className="lgc-live-dot" aria-hidden="true" />
              {status}
            </>
          ) : (
            t('sports:live')
          )}
        </span>
      </header>
      <TeamRow event={event} side="away" onPlayLink={playLink} onSearch={streams.toggle} playingStreamId={playingStreamId} />
      <TeamRow event={event} side="home" onPlayLink={playLink} onSearch={streams.toggle} playingStreamId={playingStreamId} />
      {(shown || streams.searching) && (
        <div className="lgc-streams">
          <div className="lgc-streams-head">
            <span>{t('sports:availableStreams')}:</span>
            <button type="button" className="lgc-streams-close" title={t('sports:hide')} aria-label={t('sports:hide')} onClick={streams.hide}>
              ✕
            </button>
          </div>
          {streams.results !== null && streams.results.length > 0 ? (
            streams.results.map((channel, index) => (
              <button
                key={channel.stream_id}
                ref={index === 0 ? firstStream : undefined}
                type="button"
                className={channel.stream_id === playingStreamId ? 'lgc-stream active' : 'lgc-stream'}
                onClick={() => onPlay(channel as unknown as Channel)}
              >
                <span aria-hidden="true">📺</span>
                <span className="lgc-stream-name">{channel.alias || channel.name}</span>
                {channel.stream_id === playingStreamId && <span aria-hidden="true">●</span>}
              </button>
            ))
          ) : (
            <div className="lgc-streams-empty">{streams.searching ? `⟳ ${t('sports:searchingStreams')}` : t('sports:noStreamsFound')}</div>
          )}
        </div>
      )}
    </article>
  );
});
