// One team's page: where it stands, its next game and its tabs (schedule,
// roster, depth chart, injuries, leaders, news). Details and schedule load
// together; the other tabs load when first opened.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useEpgClockFormat } from '../../../common/uiStore';
import {
  fetchDepthChart,
  fetchTeamDetails,
  fetchTeamInjuries,
  fetchTeamLeaders,
  fetchTeamNews,
  fetchTeamSchedule,
  formatEventDay,
  formatEventTime,
  type DepthChartGroup,
  type SportsEvent,
  type TeamDetails,
  type TeamInjury,
  type TeamLeaderCategory,
  type TeamNewsItem,
} from '../../data';
import { detectTeamLeague } from '../../preferences/leagueDetection';
import { useSportsFavoritesStore } from '../../preferences/favoritesStore';
import { serviceColour } from '../leagues/leagueRules';
import { TeamInjuries, TeamLeaders, TeamNews } from './TeamExtras';
import { TeamDepthChart, TeamRoster } from './TeamRoster';
import { TeamSchedule } from './TeamSchedule';
import { DEPTH_CHART_LEAGUES, isHomeGame, teamPageLeagueName } from './teamPageRules';

export interface TeamPageTeam {
  id: string;
  name: string;
  shortName?: string;
  logo?: string;
  leagueId?: string;
  location?: string;
  abbreviation?: string;
  color?: string;
  alternateColor?: string;
  standingSummary?: string;
}

export interface Breadcrumb {
  label: string;
  onClick?(): void;
}

export interface TeamPageProps {
  team: TeamPageTeam;
  onClose(): void;
  /** A network's button: searches the guide's channels for it. */
  onSearchChannels(text: string): void;
  /** Opens the game centre for a game. */
  onOpenGame?(event: SportsEvent): void;
  /** Opens an athlete's profile. */
  onOpenAthlete?(athleteId: string, league: string): void;
  breadcrumbs?: Breadcrumb[];
  /** The tab the page was opened from (the first breadcrumb). */
  fromTab?: string;
  onRoot?(): void;
}

type Tab = 'schedule' | 'roster' | 'depth' | 'injuries' | 'leaders' | 'news';

interface Extras {
  depth: DepthChartGroup[] | null;
  injuries: TeamInjury[] | null;
  leaders: TeamLeaderCategory[] | null;
  news: TeamNewsItem[] | null;
}

const EXTRA_OF: Partial<Record<Tab, keyof Extras>> = { depth: 'depth', injuries: 'injuries', leaders: 'leaders', news: 'news' };
const LOADERS = {
  depth: fetchDepthChart,
  injuries: fetchTeamInjuries,
  leaders: fetchTeamLeaders,
  news: fetchTeamNews,
} as const;

export function teamLeague(team: TeamPageTeam): string | null {
  return team.leagueId || detectTeamLeague({ leagueId: team.leagueId, logo: team.logo, name: team.name }).leagueId;
}

export function TeamPage(props: TeamPageProps) {
  const { t } = useTranslation();
  const league = teamLeague(props.team);
  if (league === null) {
    return (
      <div className="tp-page tp-no-league">
        <p>{t('sports:leagueUnavailable', { defaultValue: 'Unable to determine the league for this team.' })}</p>
        <button type="button" className="sh-button" onClick={props.onClose}>
          {t('sports:close')}
        </button>
      </div>
    );
  }
  return <TeamPageBody {...props} league={league} />;
}

function TeamPageBody({ team, league, onClose, onSearchChannels, onOpenGame, onOpenAthlete, breadcrumbs, fromTab, onRoot }: TeamPageProps & { league: string }) {
  const { t } = useTranslation();
  const twelveHour = useEpgClockFormat() !== '24h';
  const favourite = useSportsFavoritesStore((s) => s.isFavorite(team.id, league));
  const addFavorite = useSportsFavoritesStore((s) => s.addFavorite);
  const removeFavorite = useSportsFavoritesStore((s) => s.removeFavorite);
  const [loading, setLoading] = useState(true);
  const [details, setDetails] = useState<TeamDetails | null>(null);
  const [schedule, setSchedule] = useState<{ upcoming: SportsEvent[]; past: SportsEvent[] }>({ upcoming: [], past: [] });
  const [chosen, setChosen] = useState<Tab>('schedule');
  const [extras, setExtras] = useState<Extras>({ depth: null, injuries: null, leaders: null, news: null });
  const hasDepth = DEPTH_CHART_LEAGUES.includes(league);
  const tab: Tab = chosen === 'depth' && !hasDepth ? 'schedule' : chosen;

  useEffect(() => {
    let gone = false;
    setLoading(true);
    void Promise.all([fetchTeamDetails(team.id, league, true).catch(() => null), fetchTeamSchedule(team.id, league).catch(() => ({ upcoming: [], past: [] }))]).then(
      ([found, games]) => {
        if (gone) return;
        setDetails(found);
        setSchedule(games);
        setLoading(false);
      },
    );
    return () => {
      gone = true;
    };
  }, [team.id, league]);

  const extraKey = EXTRA_OF[tab];
  useEffect(() => {
    if (extraKey === undefined || extras[extraKey] !== null) return undefined;
    let gone = false;
    const load = LOADERS[extraKey] as (id: string, league: string) => Promise<unknown[]>;
    void load(team.id, league)
      .catch(() => [])
      .then((list) => {
        if (gone) return;
        setExtras((current) => ({ ...current, [extraKey]: list }));
      });
    return () => {
      gone = true;
    };
  }, [extraKey, extras, team.id, league]);

  const crumbs: Breadcrumb[] = breadcrumbs ?? [
    { label: fromTab ?? t('sports:tabs.leagues'), onClick: onRoot ?? onClose },
    { label: teamPageLeagueName(league), onClick: onClose },
    { label: team.name },
  ];
  const colour = serviceColour(details?.color ?? team.color, '333');
  const alternate = serviceColour(details?.alternateColor ?? team.alternateColor, '111');
  const accent = serviceColour(details?.color ?? team.color, '00338d');
  const next = schedule.upcoming[0];
  const record = details?.record;
  const tabs: [Tab, string][] = [
    ['schedule', t('sports:teamPage.scheduleTab', { count: schedule.upcoming.length + schedule.past.length })],
    ['roster', t('sports:teamPage.rosterTab', { count: details?.athletes?.length ?? 0 })],
    ...(hasDepth ? [['depth', t('sports:teamPage.depthChart')] as [Tab, string]] : []),
    ['injuries', extras.injuries === null ? t('sports:teamPage.injuries') : t('sports:teamPage.injuriesTab', { count: extras.injuries.length })],
    ['leaders', t('sports:tabs.leaders')],
    ['news', extras.news === null ? t('sports:news') : t('sports:teamPage.newsTab', { count: extras.news.length })],
  ];

  return (
    <div className="tp-page" style={{ ['--tp-accent' as string]: accent }}>
      <nav className="tp-breadcrumbs" aria-label={t('sports:breadcrumbs')}>
        {crumbs.map((crumb, index) => (
          <span key={`${index}-${crumb.label}`} className="tp-crumb-wrap">
            {index > 0 && <span className="tp-crumb-separator" aria-hidden="true">›</span>}
            {index === crumbs.length - 1 ? (
              <span className="tp-crumb current" aria-current="page">{crumb.label}</span>
            ) : (
              <button type="button" className="tp-crumb" onClick={crumb.onClick}>
                {index === 0 && <span aria-hidden="true">← </span>}
                {crumb.label}
              </button>
            )}
          </span>
        ))}
      </nav>
      {loading ? (
        <p className="tp-loading">{t('sports:loadingTeamInfo')}</p>
      ) : (
        <>
          <header className="tp-banner" style={{ background: `linear-gradient(135deg, ${colour}, ${alternate})` }}>
            <BannerLogo src={details?.logo ?? team.logo} />
            <div className="tp-banner-text">
              <span className="tp-location">{details?.location ?? team.location}</span>
              <h2 className="tp-name">{details?.name ?? team.name}</h2>
              <span className="tp-standing">{details?.standingSummary ?? team.standingSummary}</span>
            </div>
            <button
              type="button"
              className={favourite ? 'tp-star active' : 'tp-star'}
              title={favourite ? t('sports:removeFromFavorites') : t('sports:addToFavorites')}
              aria-pressed={favourite}
              onClick={() => (favourite ? removeFavorite(team.id, league) : addFavorite({ ...team, leagueId: league }))}
            >
              {favourite ? '★' : '☆'}
            </button>
          </header>
          {record !== undefined && (
            <div className="tp-records">
              <RecordCard label={t('sports:overall')} value={record.overall} />
              {record.home !== '' && <RecordCard label={t('sports:home')} value={record.home} />}
              {record.away !== '' && <RecordCard label={t('sports:away')} value={record.away} />}
            </div>
          )}
          {next !== undefined && (
            <button type="button" className="tp-next" onClick={() => onOpenGame?.(next)}>
              <span className="tp-next-label">{t('sports:nextGame')}</span>
              <span>
                {isHomeGame(next, team.id) ? `${t('sports:vs')} ${next.awayTeam.name}` : `@ ${next.homeTeam.name}`}
              </span>
              <span className="tp-muted">{t('sports:teamPage.nextGameWhen', { day: formatEventDay(next.startTime), time: formatEventTime(next.startTime, twelveHour) })}</span>
            </button>
          )}
          <div className="tp-tabs" role="tablist">
            {tabs.map(([id, label]) => (
              <button key={id} type="button" role="tab" data-key={id} aria-selected={tab === id} className={tab === id ? 'tp-tab active' : 'tp-tab'} onClick={() => setChosen(id)}>
                {label}
              </button>
            ))}
          </div>
          <div className="tp-tab-body">
            {tab === 'schedule' && (
              <TeamSchedule upcoming={schedule.upcoming} past={schedule.past} actions={{ teamId: team.id, twelveHour, onChannel: onSearchChannels, onOpenGame }} />
            )}
            {tab === 'roster' && <TeamRoster athletes={details?.athletes} onOpenAthlete={onOpenAthlete === undefined ? undefined : (id) => onOpenAthlete(id, league)} />}
            {extraKey !== undefined && extras[extraKey] === null && <p className="tp-loading">{t('sports:loadingInfo')}</p>}
            {tab === 'depth' && extras.depth !== null && <TeamDepthChart chart={extras.depth} roster={details?.athletes} />}
            {tab === 'injuries' && extras.injuries !== null && <TeamInjuries injuries={extras.injuries} />}
            {tab === 'leaders' && extras.leaders !== null && <TeamLeaders categories={extras.leaders} />}
            {tab === 'news' && extras.news !== null && <TeamNews items={extras.news} />}
          </div>
        </>
      )}
    </div>
  );
}

function RecordCard({ label, value }: { label: string; value: string }) {
  return (
    <div className="tp-record">
      <span className="tp-muted">{label}</span>
      <strong>{value}</strong>
    </div>
  );
}

function BannerLogo({ src }: { src?: string }) {
  const [failed, setFailed] = useState(false);
  if (src === undefined || src === '' || failed) return null;
  return <img className="tp-banner-logo" src={src} alt="" onError={() => setFailed(true)} />;
}
