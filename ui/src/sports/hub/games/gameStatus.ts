// The texts a game card derives from an event: its progress, who leads, the
// golf score's look, how long ago its list was fetched, and what makes two
// versions of an event draw the same.
import i18next from 'i18next';
import { eventKindOf, formatEventTime, hockeyPeriod, ordinal, type EventKind, type SportsEvent } from '../../data';

const periodNumber = (event: SportsEvent) => {
  const period = event.period === undefined ? Number.NaN : Number.parseInt(event.period, 10);
  return Number.isInteger(period) && period > 0 ? period : null;
};

const withClock = (label: string, clock: string | undefined) => (clock ? `${label} · ${clock}` : label);

/** The progress of a live or finished game ("Q3 · 4:12", "2nd", "OT"); empty for a scheduled one. */
export function gameStatusText(event: SportsEvent, texts: { live: string; final: string }): string {
  if (event.status === 'scheduled') return '';
  const period = periodNumber(event);
  switch (event.league.sport.toLowerCase()) {
    case 'football':
    case 'basketball':
      return withClock(`Q${period ?? '-'}`, event.timeElapsed);
    case 'baseball':
      return withClock(period === null ? '-' : ordinal(period), event.timeElapsed);
    case 'hockey':
      return withClock(period === null ? '-' : hockeyPeriod(period), event.timeElapsed);
    case 'soccer':
      return event.timeElapsed ?? '';
    default:
      return event.timeElapsed || (event.status === 'live' ? texts.live : texts.final);
  }
}

/** Which side leads a live or finished game (a missing score counts as 0); null when level or not started. */
export function leadingSide(event: SportsEvent): 'home' | 'away' | null {
  if (event.status === 'scheduled') return null;
  const home = event.homeScore ?? 0;
  const away = event.awayScore ?? 0;
  if (home === away) return null;
  return home > away ? 'home' : 'away';
}

export type GolfScoreKind = 'under' | 'over' | 'even';

/** A golf score as shown: "-4" under par, "+2" over par, anything else even, an empty one as "E". */
export function golfScore(score: string | undefined): { text: string; kind: GolfScoreKind } {
  const text = (score ?? '').trim();
  if (text === '') return { text: 'E', kind: 'even' };
  if (text.startsWith('-')) return { text, kind: 'under' };
  if (text.startsWith('+')) return { text, kind: 'over' };
  return { text, kind: 'even' };
}

/** Everything a card shows of an event: equal signatures draw the same card. */
export function eventSignature(event: SportsEvent): string {
  const side = (team: SportsEvent['homeTeam']) => [team.name, team.shortName ?? '', team.logo ?? ''].join('~');
  const rows = (event.matches ?? []).map((row) =>
    [row.id, row.status, row.awayName, row.homeName, row.subtitle ?? '', row.position ?? '', row.points ?? '', (row.roundScores ?? []).join(','), row.groupName ?? ''].join('~'),
  );
  return [
    event.id, event.status, event.homeScore ?? '', event.awayScore ?? '', event.period ?? '', event.timeElapsed ?? '',
    event.league.id, event.league.name, side(event.homeTeam), side(event.awayTeam), event.startTime.getTime(),
    event.title, event.venue ?? '', event.channels.map((channel) => channel.name).join(','), rows.join(';'),
  ].join('|');
}

/** The card body of an event: its league's own shape once it has rows, else the team game's. */
export function cardKind(event: SportsEvent): EventKind {
  return (event.matches ?? []).length === 0 ? 'team' : eventKindOf(event.league.id);
}

/** How long ago a list was fetched: "Just now", "12s ago", "4m ago", else the time of day. */
export function formatUpdatedAgo(time: number, twelveHour: boolean, now = Date.now()): string {
  const seconds = Math.floor((now - time) / 1000);
  if (seconds < 10) return i18next.t('time:justNow');
  if (seconds < 60) return i18next.t('time:secAgo', { count: seconds });
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return i18next.t('time:mAgo', { count: minutes });
  return formatEventTime(new Date(time), twelveHour);
}
