// The card every sports list shows for one event: league and status, a body
// by the event's shape, the broadcasters, and the ways to reach the game on
// the user's own channels (linked team channels, a search of the guide, the
// streams found in the playlists).
import { memo, useEffect, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useEpgClockFormat } from '../../../common/uiStore';
import { db } from '../../../data/database';
import type { Channel } from '../../../live';
import { buildGameSearchTerms, primaryGameSearchTerm } from '../../channels/gameSearchTerms';
import { searchGameStreams, type GameStreamChannel } from '../../channels/gameStreamSearch';
import { formatEventTime, isEventLive, type SportsEvent, type SportsParticipant } from '../../data';
import { useTeamChannelLinksStore, useTeamLinks, type TeamChannelLink } from '../../links/linksStore';
import { useSportsUI } from '../../uiSlice';
import { FightBody, GolfBody, RaceBody, ScoreCentre, TeamGameBody, TennisBody } from './cardBodies';
import { cardKind, eventSignature, gameStatusText, leadingSide } from './gameStatus';
import { TeamFace } from './TeamLogo';

export interface GameCardProps {
  event: SportsEvent;
  onClick?(event: SportsEvent): void;
  onChannelClick?(name: string): void;
  onSearchTeams?(text: string): void;
  onPlayChannel?(channel: Channel): void;
  /** Opens a team's page from its name or logo; the event's league stands in when the team names none. */
  onOpenTeam?(team: SportsParticipant, league: string): void;
  compact?: boolean;
}

const SHOWN_BROADCASTERS = 3;
const STREAM_SEARCH_LIMIT = 15;
// The streams found per game stay while the page lives, so a card redrawn by a poll keeps them.
const foundStreams = new Map<string, GameStreamChannel[]>();

const stop = (event: MouseEvent) => event.stopPropagation();

function useStartText(event: SportsEvent): string {
  const clock = useEpgClockFormat();
  return formatEventTime(event.startTime, clock !== '24h');
}

function GameCardView({ event, onClick, onChannelClick, onSearchTeams, onPlayChannel, onOpenTeam, compact = false }: GameCardProps) {
  const { t } = useTranslation();
  const startText = useStartText(event);
  const ensureLinks = useTeamChannelLinksStore((state) => state.ensureLoaded);
  useEffect(() => void ensureLinks(), [ensureLinks]);
  const homeLinks = useTeamLinks(event.league.id, event.homeTeam.id);
  const awayLinks = useTeamLinks(event.league.id, event.awayTeam.id);
  const selected = useSportsUI((state) => state.sportsSelectedChannels[event.id]);
  const setSelected = useSportsUI((state) => state.setSportsSelectedChannel);
  const [streams, setStreams] = useState<GameStreamChannel[] | null>(() => foundStreams.get(event.id) ?? null);
  const [searching, setSearching] = useState(false);

  const live = isEventLive(event);
  const statusText = gameStatusText(event, { live: t('sports:statusLive'), final: t('sports:statusFinal') });
  const leader = leadingSide(event);
  const away = event.awayTeam.name;
  const home = event.homeTeam.name;

  const playLink = (link: TeamChannelLink) => {
    void db.channels
      .get(link.stream_id)
      .then((row) => {
        if (row !== undefined && row !== null && onPlayChannel !== undefined) onPlayChannel(row as unknown as Channel);
        else onChannelClick?.(link.channel_name);
      })
      .catch(() => undefined);
  };
  const open = () => onClick?.(event);
  const openTeam =
    onOpenTeam === undefined ? undefined : (side: 'home' | 'away') => onOpenTeam(side === 'home' ? event.homeTeam : event.awayTeam, event.league.id);
  const openSide = (side: 'home' | 'away') => (openTeam === undefined ? undefined : () => openTeam(side));
  const keyOpen = (key: KeyboardEvent<HTMLElement>) => {
    if (key.target !== key.currentTarget || (key.key !== 'Enter' && key.key !== ' ')) return;
    key.preventDefault();
    open();
  };

  if (compact) {
    return (
      <div className="gc-card gc-compact" role="button" tabIndex={0} aria-label={`${away} ${t('sports:vs')} ${home}`} onClick={open} onKeyDown={keyOpen} data-event-id={event.id}>
        <div className="gc-compact-side">
          <TeamFace name={away} logo={event.awayTeam.logo} size="sm" onOpen={openSide('away')} />
        </div>
        <ScoreCentre event={event} startText={startText} statusText={statusText} leader={leader} />
        <div className="gc-compact-side">
          <TeamFace name={home} logo={event.homeTeam.logo} size="sm" onOpen={openSide('home')} />
        </div>
        {live && <span className="gc-pulse" aria-hidden="true" />}
      </div>
    );
  }

  const statusLabel = live ? t('sports:statusLive') : event.status === 'finished' ? t('sports:statusFinal') : startText;
  const kind = cardKind(event);
  const body =
    kind === 'fight' ? (
      <FightBody event={event} startText={startText} />
    ) : kind === 'race' ? (
      <RaceBody event={event} startText={startText} />
    ) : kind === 'golf' ? (
      <GolfBody event={event} startText={startText} />
    ) : kind === 'tennis' ? (
      <TennisBody event={event} startText={startText} />
    ) : (
      <TeamGameBody
        event={event}
        startText={startText}
        statusText={statusText}
        leader={leader}
        homeLinks={homeLinks}
        awayLinks={awayLinks}
        onPlay={onPlayChannel === undefined ? undefined : playLink}
        onOpenTeam={openTeam}
      />
    );

  const broadcasters = event.channels.slice(0, SHOWN_BROADCASTERS);
  const more = event.channels.length - broadcasters.length;
  const toggleStreams = async (click: MouseEvent) => {
    click.stopPropagation();
    if (streams !== null) {
      foundStreams.delete(event.id);
      setStreams(null);
      return;
    }
    setSearching(true);
    const terms = buildGameSearchTerms(home, away, event.league.id, event.title);
    const found = await searchGameStreams(terms, event.league.id, STREAM_SEARCH_LIMIT).catch(() => []);
    foundStreams.set(event.id, found);
    setStreams(found);
    setSearching(false);
  };
  const playFound = (channel: GameStreamChannel) => (click: MouseEvent) => {
    click.stopPropagation();
    setSelected(event.id, `local:${channel.stream_id}`);
    if (onPlayChannel !== undefined) onPlayChannel(channel as unknown as Channel);
    else onChannelClick?.(String(channel.name ?? ''));
  };

  return (
    <div
      className={live ? 'gc-card gc-live' : 'gc-card'}
      role="button"
      tabIndex={0}
      aria-label={t('sports:gameCardAria', { away, home, status: statusLabel })}
      onClick={open}
      onKeyDown={keyOpen}
      data-event-id={event.id}
      data-kind={kind}
    >
      <div className="gc-head">
        <span className="gc-league">{event.league.name}</span>
        <span className={`gc-status gc-status-${live ? 'live' : event.status}`}>
          {live && <span className="gc-live-dot" aria-hidden="true" />}
          {statusLabel}
        </span>
      </div>
      {body}
      <div className="gc-foot" onClick={stop}>
        {broadcasters.map((channel) => (
          <button
            key={channel.name}
            type="button"
            className={selected === `api:${channel.name}` ? 'gc-pill selected' : 'gc-pill'}
            title={t('sports:searchChannelsForNetwork', { network: channel.name })}
            onClick={() => {
              setSelected(event.id, `api:${channel.name}`);
              onChannelClick?.(channel.name);
            }}
          >
            {channel.name}
          </button>
        ))}
        {more > 0 && <span className="gc-pill gc-pill-more">+{more}</span>}
        {onSearchTeams !== undefined && (
          <span className="gc-foot-actions">
            <button
              type="button"
              className="gc-action"
              title={t('sports:searchEpgForTeam', { home, away })}
              onClick={() => onSearchTeams(primaryGameSearchTerm(home, away, event.league.id, event.title))}
            >
              {t('sports:search')}
            </button>
            {onChannelClick !== undefined && (
              <button type="button" className="gc-action" title={streams !== null ? t('sports:hideSearchResults') : t('sports:findStreams')} onClick={(click) => void toggleStreams(click)} disabled={searching}>
                {searching && <span className="gc-spinner" aria-hidden="true" />}
                {t('sports:listStreamsHere')}
              </button>
            )}
          </span>
        )}
      </div>
      {streams !== null && (
        <div className="gc-streams" onClick={stop}>
          {streams.length === 0 ? (
            <span className="gc-muted">{t('sports:noStreamsFound')}</span>
          ) : (
            streams.map((channel) => (
              <button
                key={channel.stream_id}
                type="button"
                className={selected === `local:${channel.stream_id}` ? 'gc-pill selected' : 'gc-pill'}
                onClick={playFound(channel)}
              >
                {String(channel.alias ?? channel.name ?? channel.stream_id)}
              </button>
            ))
          )}
        </div>
      )}
    </div>
  );
}

// A poll hands every card a new event object; only a changed game redraws.
export const GameCard = memo(
  GameCardView,
  (before, after) =>
    before.compact === after.compact &&
    (before.onClick === undefined) === (after.onClick === undefined) &&
    (before.onChannelClick === undefined) === (after.onChannelClick === undefined) &&
    (before.onSearchTeams === undefined) === (after.onSearchTeams === undefined) &&
    (before.onPlayChannel === undefined) === (after.onPlayChannel === undefined) &&
    (before.onOpenTeam === undefined) === (after.onOpenTeam === undefined) &&
    eventSignature(before.event) === eventSignature(after.event),
);

export function GameCardSkeleton() {
  return (
    <div className="gc-card gc-skeleton" aria-hidden="true">
      <div className="gc-shimmer" style={{ width: '40%' }} />
      <div className="gc-skeleton-body">
        <div className="gc-shimmer gc-shimmer-team" />
        <div className="gc-shimmer gc-shimmer-score" />
        <div className="gc-shimmer gc-shimmer-team" />
      </div>
      <div className="gc-shimmer" style={{ width: '30%' }} />
    </div>
  );
}
