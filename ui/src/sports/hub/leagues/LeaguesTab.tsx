// The leagues tab: the user's leagues by sport, and for one league its
// teams by division, its games of a chosen day and its standings; a team
// opens its page.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  fetchDriverStandings,
  fetchGolfRankings,
  fetchLeagueLogos,
  fetchLeagueTeams,
  fetchScoreboard,
  fetchStandings,
  fetchTennisRankings,
  getAllLeagues,
  type SportsEvent,
  type SportsTeam,
  type StandingsGroup,
  type StandingsTeam,
} from '../../data';
import { useSportsPrefsStore } from '../../preferences/sportsPrefsStore';
import type { HubTabProps } from '../hubTabs';
import type { TeamPageTeam } from '../team/TeamPage';
import { gamesOfDay, startOfDay } from './dateRules';
import { DateRail } from './DateRail';
import { GameDatePickerModal } from './GameDatePickerModal';
import { LeagueGameCard } from './LeagueGameCard';
import { isIndividualSport, shownSport, sportDisplayName, sportGradient, sportRail, type LeagueEntry } from './leagueRules';
import { LeagueStandings } from './LeagueStandings';
import { LeagueTeams } from './LeagueTeams';

type View = 'teams' | 'schedule' | 'standings';
const MAX_GAMES = 50;
const GOLF = ['pga', 'lpga'];
const TENNIS = ['atp', 'wta'];
const RACING = ['f1', 'nascar', 'indycar'];

interface Lists {
  teams: SportsTeam[] | null;
  games: SportsEvent[] | null;
  groups: StandingsGroup[] | null;
  flat: StandingsTeam[];
}
const EMPTY: Lists = { teams: null, games: null, groups: null, flat: [] };

/** The rankings of individual sports are loaded as asked; how to show them is not settled, so nothing is drawn. */
async function loadStandings(league: string): Promise<{ groups: StandingsGroup[]; flat: StandingsTeam[] }> {
  if (GOLF.includes(league)) await fetchGolfRankings(league).catch(() => []);
  else if (TENNIS.includes(league)) await fetchTennisRankings(league).catch(() => []);
  else if (RACING.includes(league)) await fetchDriverStandings(league).catch(() => []);
  else {
    const groups = await fetchStandings(league).catch(() => []);
    return { groups, flat: groups.flatMap((group) => group.teams) };
  }
  return { groups: [], flat: [] };
}

export function LeaguesTab({ onSearchChannels, onOpenGame, onOpenTeam }: HubTabProps) {
  const { t } = useTranslation();
  const loaded = useSportsPrefsStore((s) => s.loaded);
  const enabled = useSportsPrefsStore((s) => s.enabledLeagues);
  const leagues: LeagueEntry[] = useMemo(() => {
    const all = getAllLeagues();
    return loaded ? all.filter((league) => enabled.includes(league.id)) : all;
  }, [loaded, enabled]);
  const leagueIds = leagues.map((league) => league.id).join(',');
  const [logos, setLogos] = useState<Record<string, string>>({});
  const [picked, setPicked] = useState<string | null>(null);
  const [league, setLeague] = useState<LeagueEntry | null>(null);
  const [view, setView] = useState<View>('teams');
  const [lists, setLists] = useState<Lists>(EMPTY);
  const [loading, setLoading] = useState(false);
  const [date, setDate] = useState(() => startOfDay(new Date()));
  const [calendar, setCalendar] = useState(false);
  const [search, setSearch] = useState('');

  useEffect(() => {
    let gone = false;
    const ids = leagueIds === '' ? [] : leagueIds.split(',');
    void fetchLeagueLogos(ids)
      .then((found) => !gone && setLogos(found))
      .catch(() => undefined);
    return () => {
      gone = true;
    };
  }, [leagueIds]);

  // Only the latest load lands: a slow answer for an earlier date or league is dropped.
  const ticket = useRef(0);
  useEffect(() => () => void (ticket.current += 1), []);
  const run = <T,>(load: Promise<T>, apply: (value: T) => void) => {
    const mine = ++ticket.current;
    setLoading(true);
    void load.then(
      (value) => {
        if (mine !== ticket.current) return;
        apply(value);
        setLoading(false);
      },
      () => mine === ticket.current && setLoading(false),
    );
  };
  const loadGames = (key: string, day: Date | undefined) =>
    run(fetchScoreboard(key, day).catch(() => []), (games) => setLists((current) => ({ ...current, games })));

  const openLeague = (entry: LeagueEntry) => {
    setLists(EMPTY);
    setDate(startOfDay(new Date()));
    setSearch('');
    setLeague(entry);
    if (isIndividualSport(entry.id)) {
      setView('schedule');
      loadGames(entry.id, undefined);
    } else {
      setView('teams');
      run(fetchLeagueTeams(entry.id).catch(() => []), (teams) => setLists((current) => ({ ...current, teams })));
    }
  };
  const closeLeague = () => {
    ticket.current += 1;
    setLoading(false);
    setLeague(null);
    setLists(EMPTY);
  };
  const openView = (next: View) => {
    if (league === null) return;
    setView(next);
    if (next === 'schedule' && lists.games === null) loadGames(league.id, date);
    if (next === 'standings' && lists.groups === null) {
      run(loadStandings(league.id), ({ groups, flat }) => setLists((current) => ({ ...current, groups, flat })));
    }
  };
  // The hub draws the team page; its first breadcrumb leads back to all leagues.
  const openTeam = (team: TeamPageTeam) => {
    if (league !== null) onOpenTeam({ ...team, leagueId: team.leagueId || league.id }, closeLeague);
  };
  const chooseDate = (day: Date) => {
    setDate(day);
    if (league !== null) loadGames(league.id, day);
  };

  if (league === null) {
    const sport = shownSport(leagues, picked);
    const ofSport = leagues.filter((entry) => entry.sport === sport);
    return (
      <div className="lt-start">
        <nav className="lt-sport-rail" aria-label={t('sports:sport')}>
          {sportRail(leagues).map(({ sport: key, count }) => (
            <button key={key} type="button" data-key={key} className={key === sport ? 'lt-sport active' : 'lt-sport'} onClick={() => setPicked(key)}>
              <span className="lt-sport-icon" style={{ background: sportGradient(key) }} aria-hidden="true">
                {sportDisplayName(key).slice(0, 1)}
              </span>
              <span className="lt-sport-name">{sportDisplayName(key)}</span>
              <span className="lt-sport-count">{count}</span>
            </button>
          ))}
        </nav>
        <div className="lt-sport-body">
          <header className="lt-banner" style={{ background: sportGradient(sport) }}>
            <h3>{sportDisplayName(sport)}</h3>
            <p>{t('sports:leaguesTab.exploreDescription')}</p>
            <span className="lt-banner-count">{`${ofSport.length} ${ofSport.length === 1 ? t('sports:league') : t('sports:leagues')}`}</span>
          </header>
          <div className="lt-league-cards">
            {ofSport.map((entry) => (
              <button key={entry.id} type="button" className="lt-league-card" data-key={entry.id} onClick={() => openLeague(entry)}>
                <LeagueEmblem logo={logos[entry.id]} sport={entry.sport} />
                <span className="lt-league-name">{entry.name}</span>
                <span className="lt-muted">{sportDisplayName(entry.sport)}</span>
                <span className="lt-explore">{t('sports:explore')}</span>
              </button>
            ))}
          </div>
        </div>
      </div>
    );
  }

  const individual = isIndividualSport(league.id);
  const games = lists.games === null ? [] : (individual ? lists.games : gamesOfDay(lists.games, date)).slice(0, MAX_GAMES);
  const views: [View, string][] = [
    ...(individual ? [] : [['teams', t('sports:leaguesTab.teams')] as [View, string]]),
    ['schedule', individual ? t('sports:schedule') : t('sports:games')],
    ...(league.id === 'ufc' ? [] : [['standings', individual ? t('sports:rankings') : t('sports:standings')] as [View, string]]),
  ];
  return (
    <div className="lt-league">
      <div className="lt-league-head">
        <button type="button" className="sh-button" onClick={closeLeague}>
          {`← ${t('sports:leaguesTab.backToAllLeagues')}`}
        </button>
        <LeagueEmblem logo={logos[league.id]} sport={league.sport} />
        <h3 className="lt-section-title">{league.name}</h3>
        <nav className="lt-views">
          {views.map(([id, label]) => (
            <button key={id} type="button" data-key={id} className={view === id ? 'sh-tab active' : 'sh-tab'} aria-pressed={view === id} onClick={() => openView(id)}>
              {label}
            </button>
          ))}
        </nav>
      </div>
      {loading ? (
        <p className="lt-loading">{t('sports:loading')}</p>
      ) : view === 'teams' ? (
        <LeagueTeams league={league.id} teams={lists.teams ?? []} search={search} onSearch={setSearch} onOpenTeam={openTeam} />
      ) : view === 'schedule' ? (
        <div className="lt-schedule">
          <DateRail selected={date} onSelect={chooseDate} onCalendar={() => setCalendar(true)} />
          {games.length === 0 ? (
            <p className="lt-empty">{t('sports:noGamesScheduled')}</p>
          ) : (
            <div className="lt-games">
              {games.map((event) => (
                <LeagueGameCard key={event.id} event={event} individual={individual} onChannel={onSearchChannels} onOpen={onOpenGame} />
              ))}
            </div>
          )}
        </div>
      ) : individual ? null : (
        <LeagueStandings league={league.id} groups={lists.groups ?? []} flat={lists.flat} onOpenTeam={(row) => openTeam({ id: row.id, name: row.name, shortName: row.shortName, logo: row.logo, leagueId: league.id })} />
      )}
      {calendar && <GameDatePickerModal open selected={date} leagueName={league.name} onSelect={chooseDate} onClose={() => setCalendar(false)} />}
    </div>
  );
}

function LeagueEmblem({ logo, sport }: { logo?: string; sport: string }) {
  const [failed, setFailed] = useState(false);
  if (logo !== undefined && !failed) return <img className="lt-league-logo" src={logo} alt="" loading="lazy" onError={() => setFailed(true)} />;
  return (
    <span className="lt-league-logo lt-placeholder" style={{ background: sportGradient(sport) }} aria-hidden="true">
      {sportDisplayName(sport).slice(0, 1)}
    </span>
  );
}
