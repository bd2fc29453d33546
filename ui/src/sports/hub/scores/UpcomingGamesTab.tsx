// The games of the coming days of the leagues the user follows, one section per day.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { formatEventDay, type SportsEvent } from '../../data';
import { useSportsPrefsStore } from '../../preferences/sportsPrefsStore';
import type { HubTabProps } from '../hubTabs';
import { useUpcomingEvents } from '../liveGames';
import { localDate } from '../liveGames/liveCache';
import { GameGroup, ListEmpty, ListError, SkeletonGrid } from './listStates';

const DAY_CHOICES = [1, 3, 7, 14] as const;
const DEFAULT_DAYS = 3;

/** The events by local day, in list order. */
export function groupByDay(events: readonly SportsEvent[]): { day: string; events: SportsEvent[] }[] {
  const days = new Map<string, SportsEvent[]>();
  for (const event of events) {
    const key = localDate(event.startTime.getTime());
    days.set(key, [...(days.get(key) ?? []), event]);
  }
  return [...days].map(([day, list]) => ({ day, events: list }));
}

export function UpcomingGamesTab(actions: HubTabProps) {
  const { t } = useTranslation();
  const prefsLoaded = useSportsPrefsStore((state) => state.loaded);
  const loadPrefs = useSportsPrefsStore((state) => state.loadSettings);
  const leagues = useSportsPrefsStore((state) => state.enabledLeagues);
  const [days, setDays] = useState(DEFAULT_DAYS);

  useEffect(() => {
    if (!prefsLoaded) void loadPrefs();
  }, [prefsLoaded, loadPrefs]);

  const { events, loading, error, refresh } = useUpcomingEvents({ daysAhead: days, enabled: prefsLoaded, leagues });

  let body;
  if (loading && events.length === 0) body = <SkeletonGrid />;
  else if (error !== null && events.length === 0) body = <ListError errorKey={error} onRetry={refresh} />;
  else if (events.length === 0) body = <ListEmpty title={t('sports:noUpcomingGames')} text={t('sports:noGamesScheduled')} />;
  else
    body = groupByDay(events).map(({ day, events: list }) => {
      const name = formatEventDay(list[0]!.startTime);
      return (
        <GameGroup
          key={day}
          label={name}
          heading={
            <>
              {name} <span className="gc-muted">{t('sports:gameCount', { count: list.length })}</span>
            </>
          }
          events={list}
          actions={actions}
        />
      );
    });

  return (
    <div className="gl-tab gl-upcoming">
      <header className="gl-header">
        <div className="gl-header-main">
          <h3 className="gl-title">{t('sports:upcomingGames')}</h3>
          <label className="gl-days">
            {t('sports:showGamesFor')}
            <select value={days} onChange={(change) => setDays(Number(change.target.value))}>
              {DAY_CHOICES.map((count) => (
                <option key={count} value={count}>
                  {count === 1 ? t('sports:today') : t('sports:nextDays', { count })}
                </option>
              ))}
            </select>
          </label>
        </div>
      </header>
      {body}
    </div>
  );
}
