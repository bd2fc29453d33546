// Today's games of the leagues the user follows, grouped by league, with
// the leagues that have a game on first.
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useEpgClockFormat } from '../../../common/uiStore';
import { TeamChannelsModal } from '../../channels/TeamChannelsModal';
import { StreamSearchSettingsModal } from '../../channels/StreamSearchSettingsModal';
import { getLeagueCategories, isEventLive, type SportsEvent } from '../../data';
import { useSportsPrefsStore } from '../../preferences/sportsPrefsStore';
import { useSportsUI } from '../../uiSlice';
import { formatUpdatedAgo } from '../games/gameStatus';
import type { HubTabProps } from '../hubTabs';
import { DEFAULT_POLLING_MS, useLiveScores } from '../liveGames';
import { GameGroup, ListEmpty, ListError, SkeletonGrid } from './listStates';

interface LeagueGroup {
  name: string;
  live: boolean;
  events: SportsEvent[];
}

/** The events by league name: groups with a game on first, the others by name. */
export function groupByLeague(events: readonly SportsEvent[], now = Date.now()): LeagueGroup[] {
  const groups = new Map<string, LeagueGroup>();
  for (const event of events) {
    const group = groups.get(event.league.name) ?? { name: event.league.name, live: false, events: [] };
    group.events.push(event);
    group.live ||= isEventLive(event, now);
    groups.set(event.league.name, group);
  }
  return [...groups.values()].sort((a, b) => Number(b.live) - Number(a.live) || (a.live ? 0 : a.name.localeCompare(b.name)));
}

/** Re-renders every few seconds so "12s ago" keeps counting. */
function useTicker(ms: number): number {
  const [now, setNow] = useState(Date.now);
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), ms);
    return () => clearInterval(timer);
  }, [ms]);
  return now;
}

export function LiveScoresTab(actions: HubTabProps) {
  const { t } = useTranslation();
  const prefsLoaded = useSportsPrefsStore((state) => state.loaded);
  const loadPrefs = useSportsPrefsStore((state) => state.loadSettings);
  const leagues = useSportsPrefsStore((state) => state.enabledLeagues);
  const setTab = useSportsUI((state) => state.setSportsSelectedTab);
  const twelveHour = useEpgClockFormat() !== '24h';
  const now = useTicker(5_000);
  const [category, setCategory] = useState('all');
  const [dialog, setDialog] = useState<'teams' | 'search' | null>(null);

  useEffect(() => {
    if (!prefsLoaded) void loadPrefs();
  }, [prefsLoaded, loadPrefs]);

  const scores = useLiveScores({ pollingInterval: DEFAULT_POLLING_MS, enabled: prefsLoaded, leagues });
  const { events, loading, error, lastUpdated, progress, isPolling, refresh } = scores;

  const categories = useMemo(() => {
    const firstLoad = loading && events.length === 0;
    return getLeagueCategories()
      .map((entry) => ({ ...entry, count: events.filter((event) => entry.leagues.includes(event.league.id)).length }))
      .filter((entry) => entry.count > 0 || (firstLoad && entry.leagues.some((league) => leagues.includes(league))));
  }, [events, loading, leagues]);
  const chosen = categories.find((entry) => entry.id === category);
  const shown = chosen === undefined ? events : events.filter((event) => chosen.leagues.includes(event.league.id));
  const groups = groupByLeague(shown, now);
  const liveCount = events.filter((event) => isEventLive(event, now)).length;

  let body;
  if (loading && events.length === 0) body = <SkeletonGrid />;
  else if (error !== null && events.length === 0) body = <ListError errorKey={error} onRetry={refresh} />;
  else if (groups.length === 0) body = <ListEmpty title={t('sports:noGamesAvailable')} text={t('sports:noGamesCheckBack')} />;
  else
    body = groups.map((group) => (
      <GameGroup
        key={group.name}
        label={group.name}
        heading={
          <>
            {group.live && <span className="gc-live-dot" aria-hidden="true" />}
            {group.name} <span className="gc-muted">({group.events.length})</span>
          </>
        }
        events={group.events}
        actions={actions}
      />
    ));

  return (
    <div className="gl-tab gl-live">
      <header className="gl-header">
        <div className="gl-header-main">
          <h3 className="gl-title">{t('sports:liveScores')}</h3>
          {liveCount > 0 && <span className="gl-live-count">{t('sports:liveCount', { count: liveCount })}</span>}
          <span className="gl-updated">
            {progress !== null
              ? t('sports:fetchingLeagues', progress)
              : lastUpdated !== null && t('sports:updatedAt', { time: formatUpdatedAgo(lastUpdated, twelveHour, now) })}
            {isPolling && <span className="gl-polling" title={t('sports:autoRefreshing')} aria-label={t('sports:autoRefreshing')} />}
          </span>
          <button type="button" className="sh-button" title={t('sports:refreshScores')} aria-label={t('sports:refreshScores')} disabled={loading} onClick={refresh}>
            <span className={loading ? 'gl-refresh spinning' : 'gl-refresh'} aria-hidden="true">⟳</span>
          </button>
        </div>
        <div className="gl-header-actions">
          <button type="button" className="sh-button" title={t('sports:configureLeaguesTooltip')} onClick={() => setTab('settings')}>
            {t('sports:configureLeagues')}
          </button>
          <button type="button" className="sh-button" onClick={() => setDialog('teams')}>
            {t('sports:manageTeamChannels')}
          </button>
          <button type="button" className="sh-button" onClick={() => setDialog('search')}>
            {t('sports:searchSettings')}
          </button>
        </div>
      </header>
      {categories.length > 0 && (
        <div className="gl-filters" role="group">
          <button type="button" className={chosen === undefined ? 'gl-filter active' : 'gl-filter'} onClick={() => setCategory('all')}>
            {t('sports:all')}
          </button>
          {categories.map((entry) => (
            <button key={entry.id} type="button" className={chosen?.id === entry.id ? 'gl-filter active' : 'gl-filter'} onClick={() => setCategory(entry.id)}>
              {entry.name}
              {entry.count > 0 && <span className="gl-filter-count">{entry.count}</span>}
            </button>
          ))}
        </div>
      )}
      {body}
      {dialog === 'teams' && <TeamChannelsModal onClose={() => setDialog(null)} />}
      <StreamSearchSettingsModal open={dialog === 'search'} onClose={() => setDialog(null)} />
    </div>
  );
}
