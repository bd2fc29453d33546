// Pure helpers over normalised events: live tests and labels, today's
// filter, ordering, time texts and the grouping of a team's schedule.
import i18next from 'i18next';
import { formatLocaleDate, formatLocaleTime } from '../../i18n';
import type { SportsEvent, SportsParticipant } from './types';

const HOUR_MS = 3_600_000;
// A finished game stays on today's list this long after its start.
export const FINISHED_KEPT_MS = 6 * HOUR_MS;

/** Live, or scheduled with a start that has come (the service is late to say so). */
export function isEventLive(event: SportsEvent, now = Date.now()): boolean {
  return event.status === 'live' || (event.status === 'scheduled' && event.startTime.getTime() <= now);
}

export function ordinal(period: number): string {
  if (period === 1) return '1st';
  if (period === 2) return '2nd';
  if (period === 3) return '3rd';
  return `${period}th`;
}

export function hockeyPeriod(period: number): string {
  if (period <= 3) return ordinal(period);
  if (period === 4) return 'OT';
  if (period === 5) return 'SO';
  return `${period - 3}OT`;
}

const withClock = (label: string, clock: string | undefined) => (clock ? `${label} ${clock}` : label);

/** The short text of a live event's progress ("Q3 4:12", "2nd", "OT"); empty when not live. */
export function liveStatusLabel(event: SportsEvent, now = Date.now()): string {
  if (!isEventLive(event, now)) return '';
  const live = i18next.t('sports:statusLive');
  if (event.status === 'scheduled') return event.timeElapsed || live;
  const period = event.period === undefined ? Number.NaN : Number.parseInt(event.period, 10);
  const hasPeriod = Number.isInteger(period) && period > 0;
  switch (event.league.sport.toLowerCase()) {
    case 'football':
    case 'basketball':
      return withClock(`Q${hasPeriod ? period : '-'}`, event.timeElapsed);
    case 'baseball':
      return withClock(hasPeriod ? ordinal(period) : '-', event.timeElapsed);
    case 'hockey':
      return withClock(hasPeriod ? hockeyPeriod(period) : '-', event.timeElapsed);
    default:
      return event.timeElapsed || live;
  }
}

const sideName = (side: SportsParticipant) => side.shortName || side.name;
const signature = (event: SportsEvent) =>
  [
    event.id,
    event.status,
    event.homeScore ?? '',
    event.awayScore ?? '',
    event.period ?? '',
    event.timeElapsed ?? '',
    event.league.name,
    sideName(event.homeTeam),
    sideName(event.awayTeam),
    event.startTime.getTime(),
  ].join('|');

/** True when both lists show the same events with the same scores and clocks. */
export function sameEventList(a: readonly SportsEvent[], b: readonly SportsEvent[]): boolean {
  if (a.length !== b.length) return false;
  const other = new Map(b.map((event) => [event.id, signature(event)]));
  return a.every((event) => other.get(event.id) === signature(event));
}

function sameLocalDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/** Today's events: live ones, today's scheduled ones and games finished within 6 hours of their start. */
export function filterTodayEvents(events: readonly SportsEvent[], now = Date.now()): SportsEvent[] {
  const today = new Date(now);
  return events.filter((event) => {
    if (event.status === 'live') return true;
    const start = event.startTime.getTime();
    if (event.status === 'scheduled') return sameLocalDay(event.startTime, today);
    return now - start <= FINISHED_KEPT_MS;
  });
}

export function sortEventsLiveFirst(events: readonly SportsEvent[], now = Date.now()): SportsEvent[] {
  return [...events].sort((a, b) => {
    const live = Number(isEventLive(b, now)) - Number(isEventLive(a, now));
    return live !== 0 ? live : a.startTime.getTime() - b.startTime.getTime();
  });
}

export function formatEventTime(date: Date, twelveHour = true): string {
  return formatLocaleTime(date, { hour: '2-digit', minute: '2-digit', hour12: twelveHour });
}

export function formatEventDay(date: Date, now = Date.now()): string {
  const today = new Date(now);
  const tomorrow = new Date(today.getFullYear(), today.getMonth(), today.getDate() + 1);
  if (sameLocalDay(date, today)) return i18next.t('time:today');
  if (sameLocalDay(date, tomorrow)) return i18next.t('time:tomorrow');
  return formatLocaleDate(date, { weekday: 'short', month: 'short', day: 'numeric' });
}

export function formatEventDayTime(date: Date, twelveHour = true): string {
  return `${formatEventDay(date)} ${formatEventTime(date, twelveHour)}`;
}

export interface SportsSeries {
  id: string;
  opponent: SportsParticipant;
  isHome: boolean;
  events: SportsEvent[];
  startDate: Date;
  endDate: Date;
  wins: number;
  losses: number;
  draws: number;
}

export function isSeries(item: SportsEvent | SportsSeries): item is SportsSeries {
  return 'events' in item && Array.isArray(item.events);
}

/** Back-to-back games against the same opponent at the same ground, as one series. */
export function groupIntoSeries(events: readonly SportsEvent[], teamId: string): (SportsEvent | SportsSeries)[] {
  const out: (SportsEvent | SportsSeries)[] = [];
  const isHome = (event: SportsEvent) => event.homeTeam.id === teamId;
  const opponent = (event: SportsEvent) => (isHome(event) ? event.awayTeam : event.homeTeam);
  const close = (run: SportsEvent[]) => {
    if (run.length === 0) return;
    if (run.length === 1) {
      out.push(run[0]);
      return;
    }
    const tally = { wins: 0, losses: 0, draws: 0 };
    for (const event of run) {
      if (event.homeScore === undefined || event.awayScore === undefined) continue;
      const own = isHome(event) ? event.homeScore : event.awayScore;
      const theirs = isHome(event) ? event.awayScore : event.homeScore;
      if (own > theirs) tally.wins += 1;
      else if (own < theirs) tally.losses += 1;
      else tally.draws += 1;
    }
    const first = run[0];
    const last = run[run.length - 1];
    out.push({
      id: `series-${first.id}-${last.id}`,
      opponent: opponent(first),
      isHome: isHome(first),
      events: run,
      startDate: first.startTime,
      endDate: last.startTime,
      ...tally,
    });
  };
  let run: SportsEvent[] = [];
  for (const event of events) {
    const previous = run[run.length - 1];
    if (previous !== undefined && (opponent(previous).id !== opponent(event).id || isHome(previous) !== isHome(event))) {
      close(run);
      run = [];
    }
    run.push(event);
  }
  close(run);
  return out;
}

/** Events by the month of their start ("March 2026"), in first-seen order. */
export function groupByMonth(events: readonly SportsEvent[]): Map<string, SportsEvent[]> {
  const months = new Map<string, SportsEvent[]>();
  for (const event of events) {
    const month = formatLocaleDate(event.startTime, { month: 'long', year: 'numeric' });
    const list = months.get(month) ?? [];
    list.push(event);
    months.set(month, list);
  }
  return months;
}
