// The game centre of a game between two teams: the scoreboard, then the team
// statistics, the player tables, the scoring plays and the game's facts on
// four tabs. Rugby shares the scoreboard and the facts.
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useEpgClockFormat } from '../../../common/uiStore';
import { formatEventDayTime, isEventLive, type GameDetails, type SportsEvent } from '../../data';
import { gameStatusText } from '../games/gameStatus';
import { TeamLogo } from '../games/TeamLogo';
import { DetailTabs, LiveBadge, TabPanel, Unavailable, useDetailTab, type DetailTab } from './DetailParts';
import { scoringSide } from './detailRules';
import { PlayersTab } from './PlayersTab';
import { WatchSection, type WatchSectionProps } from './WatchSection';

export interface TeamDetailProps extends Omit<WatchSectionProps, 'event' | 'showMarket'> {
  event: SportsEvent;
  details: GameDetails | null;
  onOpenAthlete?(athleteId: string): void;
}

export function Scoreboard({ event, details }: { event: SportsEvent; details: GameDetails | null }) {
  const { t } = useTranslation();
  const twelveHour = useEpgClockFormat() !== '24h';
  const live = isEventLive(event);
  const started = live || event.status === 'finished';
  const awayScore = event.awayScore ?? details?.awayTeam.score ?? 0;
  const homeScore = event.homeScore ?? details?.homeTeam.score ?? 0;
  const side = (which: 'away' | 'home') => {
    const team = which === 'away' ? event.awayTeam : event.homeTeam;
    const box = which === 'away' ? details?.awayTeam : details?.homeTeam;
    const score = which === 'away' ? awayScore : homeScore;
    const other = which === 'away' ? homeScore : awayScore;
    const winning = started && score > other;
    return (
      <div className={winning ? `gd-team gd-team-${which} gd-winner` : `gd-team gd-team-${which}`}>
        <TeamLogo logo={team.logo ?? box?.logo} name={team.name} size="lg" />
        <span className="gd-team-short">{team.shortName ?? box?.shortName}</span>
        <span className="gd-team-name">{team.name}</span>
        {box?.record ? <span className="gd-team-record">{box.record}</span> : null}
        {started && <span className="gd-team-score">{score}</span>}
      </div>
    );
  };
  const venue = event.venue ?? details?.venue?.name;
  return (
    <div className="gd-scoreboard">
      {side('away')}
      <div className="gd-centre">
        {live ? (
          <>
            <LiveBadge />
            <span className="gd-clock">{gameStatusText(event, { live: t('sports:statusLive'), final: t('sports:statusFinal') })}</span>
          </>
        ) : (
          <>
            {!started && <span className="gd-vs">{t('sports:vs')}</span>}
            <span className="gd-when">{formatEventDayTime(event.startTime, twelveHour)}</span>
          </>
        )}
        {venue ? <span className="gd-venue">{venue}</span> : null}
      </div>
      {side('home')}
    </div>
  );
}

/** The game's place, crowd, officials and broadcasts. */
export function GameFacts({ event, details, withBroadcasts }: Pick<TeamDetailProps, 'event' | 'details'> & { withBroadcasts: boolean }) {
  const { t, i18n } = useTranslation();
  const venue = details?.venue;
  const attendance = details?.attendance;
  return (
    <div className="gd-facts">
      <dl className="gd-facts-list">
        {(venue?.name || event.venue) && (
          <>
            <dt>{t('sports:venue')}</dt>
            <dd>{[venue?.name ?? event.venue, venue?.city].filter(Boolean).join(', ')}</dd>
          </>
        )}
        {attendance !== undefined && attendance > 0 && (
          <>
            <dt>{t('sports:attendance')}</dt>
            <dd>{new Intl.NumberFormat(i18n.language).format(attendance)}</dd>
          </>
        )}
        {details !== null && details.officials.length > 0 && (
          <>
            <dt>{t('sports:officials')}</dt>
            <dd>{details.officials.join(', ')}</dd>
          </>
        )}
        {withBroadcasts && details !== null && details.broadcasts.length > 0 && (
          <>
            <dt>{t('sports:broadcast')}</dt>
            <dd>{details.broadcasts.join(', ')}</dd>
          </>
        )}
      </dl>
    </div>
  );
}

/**
 * A game with its scoreboard over a tab bar (the panel of the chosen tab is
 * `panel`'s), ending with the ways to watch it, each broadcaster with its market.
 */
export function TabbedGame<T extends string>({
  tabs,
  panel,
  ...props
}: TeamDetailProps & {
  tabs: readonly DetailTab<T>[];
  panel(tab: T): ReactNode;
}) {
  const { event, details, onWatch, onChannelClick } = props;
  const [tab, choose, body] = useDetailTab<T>(tabs[0]!.id);
  return (
    <>
      <Scoreboard event={event} details={details} />
      <DetailTabs label={event.title} active={tab} onChange={choose} tabs={tabs} />
      <div className="gd-body" ref={body}>
        <TabPanel id={tab}>{panel(tab)}</TabPanel>
      </div>
      <WatchSection event={event} showMarket onWatch={onWatch} onChannelClick={onChannelClick} />
    </>
  );
}

type TeamTab = 'stats' | 'players' | 'plays' | 'info';

export function TeamGameDetail(props: TeamDetailProps) {
  const { event, details, onOpenAthlete } = props;
  const { t } = useTranslation();
  return (
    <TabbedGame<TeamTab>
      {...props}
      tabs={[
        { id: 'stats', label: t('sports:detail.teamStats') },
        { id: 'players', label: t('sports:detail.players') },
        { id: 'plays', label: t('sports:detail.scoringPlays') },
        { id: 'info', label: t('sports:detail.gameInfo') },
      ]}
      panel={(tab) => (
        <>
          {tab === 'stats' && <TeamStats details={details} />}
          {tab === 'players' && <PlayersTab event={event} details={details} onOpenAthlete={onOpenAthlete} />}
          {tab === 'plays' && <ScoringPlays event={event} details={details} />}
          {tab === 'info' && <GameFacts {...props} withBroadcasts />}
        </>
      )}
    />
  );
}

function TeamStats({ details }: { details: GameDetails | null }) {
  const { t } = useTranslation();
  const home = details?.homeTeam.statistics ?? [];
  if (details === null || home.length === 0) return <Unavailable text={t('sports:teamStatsUnavailable')} />;
  const awayByLabel = new Map(details.awayTeam.statistics.map((stat) => [stat.label, stat.displayValue]));
  return (
    <table className="gd-table gd-team-stats">
      <thead>
        <tr>
          <th scope="col">{details.awayTeam.shortName || details.awayTeam.name}</th>
          <th scope="col">{t('sports:stat')}</th>
          <th scope="col">{details.homeTeam.shortName || details.homeTeam.name}</th>
        </tr>
      </thead>
      <tbody>
        {home.map((stat, index) => (
          <tr key={`${stat.label}-${index}`}>
            <td>{awayByLabel.get(stat.label) ?? '-'}</td>
            <th scope="row">{stat.label}</th>
            <td>{stat.displayValue}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function ScoringPlays({ event, details }: { event: SportsEvent; details: GameDetails | null }) {
  const { t } = useTranslation();
  const plays = details?.scoringPlays ?? [];
  if (plays.length === 0) return <Unavailable text={t('sports:noScoringPlays')} />;
  return (
    <ol className="gd-plays">
      {plays.map((play) => {
        const side = scoringSide(play.teamId, details, event);
        const team = side === null ? null : side === 'home' ? event.homeTeam : event.awayTeam;
        const box = side === null ? null : side === 'home' ? details?.homeTeam : details?.awayTeam;
        return (
          <li key={`${play.id}-${play.period}-${play.clock}`} className="gd-play">
            <span className="gd-play-when">
              {play.period} {play.clock}
            </span>
            {team !== null && (
              <span className="gd-play-team">
                <TeamLogo logo={team.logo ?? box?.logo} name={team.name} size="sm" />
                {team.shortName ?? box?.shortName ?? team.name}
              </span>
            )}
            <span className="gd-play-text">{play.text}</span>
            {play.scoringType ? <span className="gd-play-type">{play.scoringType}</span> : null}
            <span className="gd-play-score">
              {play.awayScore} - {play.homeScore}
            </span>
          </li>
        );
      })}
    </ol>
  );
}
