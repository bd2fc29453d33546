// A favourite team's card (record, live score or next game, stream finding)
// and the card of one of today's games.
import { memo, type CSSProperties, type HTMLAttributes, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { useEpgClockFormat } from '../../../common/uiStore';
import { buildGameSearchTerms, primaryGameSearchTerm } from '../../channels/gameSearchTerms';
import type { GameStreamChannel } from '../../channels/gameStreamSearch';
import { formatEventDay, formatEventTime, type SportsEvent, type TeamDetails } from '../../data';
import type { FavoriteTeam } from '../../preferences/favoritesStore';
import { useSportsFavoritesStore } from '../../preferences/favoritesStore';
import { HubImage } from '../HubImage';
import type { TeamPageTeam } from '../team/TeamPage';
import { favoriteLeague, winPercentText, type FavoriteGames } from './favoriteRules';

export interface SearchPhrases {
  terms: string[];
  primary: string;
  league: string;
}

/** The phrases a card searches with: the game's two teams, else the team alone. */
export function cardPhrases(favorite: FavoriteTeam, event: SportsEvent | null): SearchPhrases {
  const league = favoriteLeague(favorite) ?? event?.league.id ?? '';
  if (event === null) return { terms: buildGameSearchTerms(favorite.name, '', league), primary: primaryGameSearchTerm(favorite.name, '', league), league };
  const { homeTeam, awayTeam } = event;
  return {
    terms: buildGameSearchTerms(homeTeam.name, awayTeam.name, league),
    primary: primaryGameSearchTerm(homeTeam.name, awayTeam.name, league),
    league,
  };
}

interface StreamsProps {
  streams: GameStreamChannel[] | null | undefined;
  onPlay(channel: GameStreamChannel): void;
}

function InlineStreams({ streams, onPlay }: StreamsProps) {
  const { t } = useTranslation();
  if (streams === null || streams === undefined) return null;
  if (streams.length === 0) return <p className="fav-streams-empty hp-muted">{t('sports:noStreamsInPlaylists')}</p>;
  return (
    <div className="fav-streams">
      {streams.map((channel) => (
        <button key={channel.stream_id} type="button" className="fav-stream" title={channel.name ?? ''} onClick={() => onPlay(channel)}>
          ▶ {channel.name}
        </button>
      ))}
    </div>
  );
}

interface StreamActionsProps {
  phrases: SearchPhrases;
  searchTitle: string;
  listTitle: string;
  streams: GameStreamChannel[] | null | undefined;
  searching: boolean;
  onSearch(text: string): void;
  onToggleStreams(phrases: SearchPhrases): void;
}

/** "Search" (the guide's channel search) and "List Streams Here" (the inline list); presses never start a drag. */
function StreamActions({ phrases, searchTitle, listTitle, streams, searching, onSearch, onToggleStreams }: StreamActionsProps) {
  const { t } = useTranslation();
  const noDrag = { onMouseDown: (event: MouseEvent) => event.stopPropagation(), draggable: false } as const;
  return (
    <div className="fav-actions">
      <button type="button" {...noDrag} className="sh-button" title={searchTitle} onClick={() => onSearch(phrases.primary)}>
        {t('sports:search')}
      </button>
      <button
        type="button"
        {...noDrag}
        className={searching ? 'sh-button is-searching' : 'sh-button'}
        title={streams ? t('sports:hideStreams') : listTitle}
        onClick={() => onToggleStreams(phrases)}
      >
        {t('sports:listStreamsHere')}
      </button>
    </div>
  );
}

const initials = (name: string) => name.slice(0, 2).toUpperCase();
// The team's own colours come from the service; these stand in when it gives none.
const DEFAULT_ACCENT = '#3b82f6';
const DEFAULT_ACCENT_2 = '#1e293b';
const CONFIRM_YELLOW = '#facc15';

export interface FavoriteTeamCardProps extends StreamsProps {
  favorite: FavoriteTeam;
  games: FavoriteGames;
  details: TeamDetails | null | undefined;
  searching: boolean;
  /** The reorder props of the favourites list for this card. */
  rowProps: HTMLAttributes<HTMLDivElement> & { draggable: boolean };
  /** Where the dragged card would land, drawn as a mark on this card. */
  dropMark?: 'above' | 'below';
  /** Opens a team's page: the favourite's own from its logo and name, the opponent's from theirs. */
  onOpenTeam?(team: TeamPageTeam): void;
  onSearch(text: string): void;
  onToggleStreams(phrases: SearchPhrases): void;
}

export const FavoriteTeamCard = memo(function FavoriteTeamCard(props: FavoriteTeamCardProps) {
  const { favorite, games, details, streams, rowProps } = props;
  const { t } = useTranslation();
  const twelveHour = useEpgClockFormat() !== '24h';
  const togglePin = useSportsFavoritesStore((state) => state.togglePinFavorite);
  const remove = useSportsFavoritesStore((state) => state.removeFavorite);
  const league = favoriteLeague(favorite) ?? '';
  const event = games.live ?? games.next;
  const phrases = cardPhrases(favorite, event);
  const logo = details?.logo ?? favorite.logo;
  const accent = details?.color ? `#${details.color}` : DEFAULT_ACCENT;
  const accent2 = details?.alternateColor ? `#${details.alternateColor}` : DEFAULT_ACCENT_2;
  const pinned = favorite.isPinned === true;
  // The list's reorder hook marks the dragged row in its class; the card draws its own look.
  const dragging = rowProps.className?.split(' ').includes('dragging') === true;
  const classes = ['fav-card', dragging && 'is-dragging', props.dropMark && `drop-${props.dropMark}`, games.live !== null && 'is-live', pinned && 'is-pinned']
    .filter(Boolean)
    .join(' ');
  const record = details?.record;
  const percent = winPercentText(record?.winPercent);
  // Presses on the card's own buttons never start a drag.
  const stopDrag = { onMouseDown: (e: MouseEvent) => e.stopPropagation(), draggable: false } as const;
  const subline = favorite.needsLeagueResolution ? (
    <span className="fav-confirm" style={{ color: CONFIRM_YELLOW }}>{t('sports:confirmLeague', { defaultValue: 'Confirm League' })}</span>
  ) : details ? (
    <span className="hp-muted">
      {[details.standingSummary, record?.overall].filter(Boolean).join(' · ')}
      {percent !== null && ` (${percent})`}
    </span>
  ) : (
    <span className="hp-muted">{(favorite.shortName as string | undefined) ?? (favorite.country as string | undefined) ?? t('sports:team')}</span>
  );
  const open = () => props.onOpenTeam?.({ ...favorite, leagueId: league === '' ? undefined : league });
  const opponent = event === null ? null : event.homeTeam.id === favorite.id ? event.awayTeam : event.homeTeam;
  const openOpponent = (click: MouseEvent) => {
    click.stopPropagation();
    if (opponent !== null && event !== null) props.onOpenTeam?.({ ...opponent, leagueId: opponent.leagueId || event.league.id });
  };
  return (
    <div {...rowProps} className={classes} style={{ '--fav-accent': accent, '--fav-accent-2': accent2 } as CSSProperties} data-team={favorite.id}>
      <div className="fav-card-tools">
        <button type="button" {...stopDrag} className="fav-tool" title={pinned ? t('sports:unpinTeam') : t('sports:pinTeamToTop')} onClick={() => togglePin(favorite.id, league)}>
          {pinned ? '📌' : '📍'}
        </button>
        <button type="button" {...stopDrag} className="fav-tool" title={t('sports:removeFromFavorites')} onClick={() => remove(favorite.id, league)}>
          ×
        </button>
      </div>
      <button type="button" {...stopDrag} className="fav-card-head" onClick={open}>
        <HubImage className="fav-logo" src={logo} fallback={<span className="fav-logo fav-initials">{initials(favorite.name)}</span>} />
        <span className="fav-card-title">
          <strong>{favorite.name}</strong>
          {pinned && <span className="hp-tag">{t('sports:pinnedLabel')}</span>}
          {subline}
        </span>
      </button>
      <div className="fav-match" onClick={open}>
        {games.live !== null ? (
          <span className="fav-live">
            <span className="fav-dot" /> {t('sports:live')} {games.live.period ?? ''} {games.live.homeTeam.shortName ?? games.live.homeTeam.name} {games.live.homeScore ?? 0} -{' '}
            {games.live.awayTeam.shortName ?? games.live.awayTeam.name} {games.live.awayScore ?? 0}
          </span>
        ) : games.next !== null && opponent !== null ? (
          <span className="fav-next">
            <small className="hp-muted">{t('sports:nextGameLabel')}</small>
            <span>
              {formatEventDay(games.next.startTime)} • {formatEventTime(games.next.startTime, twelveHour)}
            </span>
            <span className="fav-opponent">
              <span>{games.next.homeTeam.id === favorite.id ? t('sports:vs') : '@'}</span>
              <button type="button" {...stopDrag} className="fav-opponent-link hp-link" onClick={openOpponent}>
                <HubImage className="fav-opponent-logo" src={opponent.logo} />
                <span>{opponent.name}</span>
              </button>
            </span>
          </span>
        ) : (
          <span className="hp-muted">{t('sports:noUpcomingGameScheduled')}</span>
        )}
      </div>
      <StreamActions {...props} phrases={phrases} searchTitle={t('sports:searchEpgForQuery', { query: phrases.primary })} listTitle={t('sports:findMatchingLiveStreams')} />
      <InlineStreams streams={streams} onPlay={props.onPlay} />
    </div>
  );
});

export interface TodayGameCardProps extends StreamsProps {
  favorite: FavoriteTeam;
  event: SportsEvent;
  live: boolean;
  searching: boolean;
  onOpenGame(event: SportsEvent): void;
  onSearch(text: string): void;
  onToggleStreams(phrases: SearchPhrases): void;
}

export const TodayGameCard = memo(function TodayGameCard(props: TodayGameCardProps) {
  const { favorite, event, live, streams } = props;
  const { t } = useTranslation();
  const twelveHour = useEpgClockFormat() !== '24h';
  const league = event.league.id || favoriteLeague(favorite) || '';
  const phrases = {
    terms: buildGameSearchTerms(event.homeTeam.name, event.awayTeam.name, league),
    primary: primaryGameSearchTerm(event.homeTeam.name, event.awayTeam.name, league),
    league,
  };
  const side = (team: SportsEvent['homeTeam'], score: number | undefined) => (
    <span className="fav-today-side">
      <HubImage className="fav-opponent-logo" src={team.logo} />
      {team.shortName ?? team.name}
      {live && <strong>{score ?? 0}</strong>}
    </span>
  );
  return (
    <div className={live ? 'fav-today is-live' : 'fav-today'}>
      <button type="button" className="fav-today-line" onClick={() => props.onOpenGame(event)}>
        <span className={live ? 'fav-live' : 'hp-muted'}>{live ? <><span className="fav-dot" /> {t('sports:live')}</> : formatEventTime(event.startTime, twelveHour)}</span>
        {side(event.homeTeam, event.homeScore)}
        <span className="hp-muted">{t('sports:vs')}</span>
        {side(event.awayTeam, event.awayScore)}
      </button>
      <StreamActions
        {...props}
        phrases={phrases}
        searchTitle={t('sports:searchEpgForTeam', { home: event.homeTeam.name, away: event.awayTeam.name })}
        listTitle={t('sports:listStreamsForGame')}
      />
      <InlineStreams streams={streams} onPlay={props.onPlay} />
    </div>
  );
});
