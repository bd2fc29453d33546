// The hub's "World Cup 2026" tab (shown while the sports preference asks for
// it): the tournament's overview, bracket, group tables, matches and teams.
import { useEffect, useMemo, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useEpgClockFormat } from '../../../common/uiStore';
import { formatLocaleDate } from '../../../i18n';
import { formatEventTime, type SportsEvent, type SportsParticipant } from '../../data';
import { GameCard } from '../games/GameCard';
import type { HubTabProps } from '../hubTabs';
import { Bracket, Flag, Matches, StageLabel, Standings, Teams } from './worldCupParts';
import { countdownText, fetchWorldCup, overviewOf, progressPercent, WORLD_CUP_LEAGUE, type WorldCupData, type WorldCupEvent } from './worldCupRules';

const SUB_TABS = [
  { id: 'overview', key: 'sports:worldCupOverview' },
  { id: 'bracket', key: 'sports:worldCupBracket' },
  { id: 'standings', key: 'sports:standings' },
  { id: 'matches', key: 'sports:matches' },
  { id: 'teams', key: 'sports:worldCupTeams' },
] as const;
type SubTab = (typeof SUB_TABS)[number]['id'];

const nameOf = (event: SportsEvent, side: 'home' | 'away') => {
  const team = side === 'home' ? event.homeTeam : event.awayTeam;
  return team.shortName ?? team.name;
};

function MatchLine({ match, onOpen }: { match: WorldCupEvent; onOpen(event: SportsEvent): void }) {
  const { t } = useTranslation();
  const twelveHour = useEpgClockFormat() !== '24h';
  const scored = match.status !== 'scheduled';
  return (
    <button type="button" className="wc-match-line" onClick={() => onOpen(match)}>
      <span className="wc-match-when">
        {match.status === 'live' ? (
          <span className="wc-live">{t('sports:live')}</span>
        ) : scored ? (
          <StageLabel slug={match.seasonSlug} />
        ) : (
          `${formatLocaleDate(match.startTime, { month: 'short', day: 'numeric' })} · ${formatEventTime(match.startTime, twelveHour)}`
        )}
      </span>
      <span className="wc-side">
        <Flag src={match.awayTeam.logo} />
        {nameOf(match, 'away')}
      </span>
      <span className="wc-score">{scored ? `${match.awayScore ?? 0} : ${match.homeScore ?? 0}` : t('sports:vs')}</span>
      <span className="wc-side">
        <Flag src={match.homeTeam.logo} />
        {nameOf(match, 'home')}
      </span>
      <span className="hp-muted wc-match-extra">
        {match.status === 'finished' ? t('sports:fullTime') : !scored ? (match.channels[0]?.name ?? '') : (match.timeElapsed ?? '')}
      </span>
    </button>
  );
}

function Overview({ events, onOpen, card }: { events: readonly WorldCupEvent[]; onOpen(event: SportsEvent): void; card(event: WorldCupEvent): ReactNode }) {
  const { t } = useTranslation();
  const overview = useMemo(() => overviewOf(events), [events]);
  const countdown = useMemo(() => (overview.next === null ? null : countdownText(overview.next.startTime, Date.now())), [overview]);
  const percent = progressPercent(overview.finished, overview.total);
  const figures = [
    [t('sports:totalMatches'), overview.total],
    [t('sports:completed'), overview.finished],
    [t('sports:remaining'), overview.total - overview.finished],
    [t('sports:progress'), `${percent}%`],
  ] as const;
  return (
    <div className="wc-overview">
      <section className="wc-banner">
        <div>
          <h3>{t('sports:worldCupTitle')}</h3>
          <p>{t('sports:worldCupHosts')}</p>
          <p className="wc-banner-tagline">{t('sports:worldsGame')}</p>
        </div>
        <div className="wc-banner-status">
          {overview.live.length > 0 ? (
            <strong>{t('sports:gamesCurrentlyLive', { count: overview.live.length })}</strong>
          ) : overview.next !== null ? (
            <>
              <span>{t('sports:nextMatchCountdown')}</span>
              <strong className="wc-countdown">{countdown}</strong>
              <span>
                {nameOf(overview.next, 'away')} {t('sports:vs')} {nameOf(overview.next, 'home')}
              </span>
            </>
          ) : (
            <strong>{t('sports:tournamentCompleted')}</strong>
          )}
        </div>
      </section>
      <div className="wc-figures">
        {figures.map(([label, value]) => (
          <div key={label} className="hp-card wc-figure">
            <span className="hp-muted">{label}</span>
            <strong>{value}</strong>
          </div>
        ))}
      </div>
      <div className="wc-progress" aria-hidden="true">
        <div style={{ width: `${percent}%` }} />
      </div>
      {overview.live.length > 0 && (
        <section className="hp-card">
          <h4>{t('sports:liveScores')}</h4>
          <div className="wc-card-grid">{overview.live.map(card)}</div>
        </section>
      )}
      <div className="wc-columns">
        <section className="hp-card">
          <h4>{t('sports:upcomingHighlights')}</h4>
          {overview.upcoming.length === 0 ? (
            <p className="hp-muted">{t('sports:noUpcomingMatches')}</p>
          ) : (
            overview.upcoming.map((match) => <MatchLine key={match.id} match={match} onOpen={onOpen} />)
          )}
        </section>
        <section className="hp-card">
          <h4>{t('sports:recentResults')}</h4>
          {overview.recent.length === 0 ? (
            <p className="hp-muted">{t('sports:noMatchesCompleted')}</p>
          ) : (
            overview.recent.map((match) => <MatchLine key={match.id} match={match} onOpen={onOpen} />)
          )}
        </section>
      </div>
    </div>
  );
}

export function WorldCupTab({ onOpenGame, onSearchChannels, onPlayChannel, onOpenTeam }: HubTabProps) {
  const { t } = useTranslation();
  const [data, setData] = useState<WorldCupData | null>(null);
  const [failed, setFailed] = useState(false);
  const [tab, setTab] = useState<SubTab>('overview');

  useEffect(() => {
    let current = true;
    fetchWorldCup()
      .then((found) => current && setData(found))
      .catch(() => current && setFailed(true));
    return () => {
      current = false;
    };
  }, []);

  if (failed) {
    return (
      <div className="sh-error">
        <p>{t('sports:failedLoadWorldCup')}</p>
        <button type="button" className="sh-button" onClick={() => window.location.reload()}>
          {t('common:retry')}
        </button>
      </div>
    );
  }
  if (data === null) return <p className="hp-empty hp-muted">{t('sports:fetchingWorldCup')}</p>;
  const openTeam = (team: SportsParticipant, league: string) => onOpenTeam({ ...team, leagueId: team.leagueId || league });
  const card = (match: WorldCupEvent) => (
    <GameCard key={match.id} event={match} onClick={onOpenGame} onChannelClick={onSearchChannels} onSearchTeams={onSearchChannels} onPlayChannel={onPlayChannel} onOpenTeam={openTeam} />
  );
  return (
    <div className="wc-root">
      <div className="hp-pills" role="tablist">
        {SUB_TABS.map((entry) => (
          <button
            key={entry.id}
            type="button"
            role="tab"
            data-key={entry.id}
            aria-selected={entry.id === tab}
            className={entry.id === tab ? 'hp-pill active' : 'hp-pill'}
            onClick={() => setTab(entry.id)}
          >
            {t(entry.key)}
          </button>
        ))}
      </div>
      {tab === 'overview' && <Overview events={data.events} onOpen={onOpenGame} card={card} />}
      {tab === 'bracket' && <Bracket events={data.events} onOpen={onOpenGame} />}
      {tab === 'standings' && <Standings data={data} />}
      {tab === 'matches' && <Matches events={data.events} renderMatch={card} />}
      {tab === 'teams' && <Teams data={data} onOpenTeam={(team) => onOpenTeam({ id: team.id, name: team.displayName, logo: team.logo, abbreviation: team.abbreviation, leagueId: WORLD_CUP_LEAGUE })} />}
    </div>
  );
}
