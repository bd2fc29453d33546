// How the DVR screen writes times, lengths, sizes, speeds and repeats. The
// downloads list writes its sizes and speeds the same way.
import i18next from 'i18next';
import { currentLocale } from '../../i18n';

export { formatBytes, formatClock as formatElapsed, formatSpeed } from '../../common/format';

/** A Unix time as the short month, the day and the time, on the guide's clock (24 h only when chosen). */
export function formatDateTime(seconds: number, clockFormat: string): string {
  return new Date(seconds * 1000).toLocaleString(currentLocale(), {
    month: 'short',
    day: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
    hour12: clockFormat !== '24h',
  });
}

/** The length from start to end in whole minutes: 1h 5m, or 45m under an hour. */
export function formatDuration(start: number, end: number): string {
  const minutes = Math.round((end - start) / 60);
  const hours = Math.floor(minutes / 60);
  return hours > 0 ? `${hours}h ${minutes % 60}m` : `${minutes}m`;
}

const EVERY = 'every:';

/** Whether a stored recurrence repeats: anything but none and "once". */
export function isRecurring(recurrence: string | null | undefined): boolean {
  return recurrence !== null && recurrence !== undefined && recurrence !== '' && recurrence !== 'once';
}

/** The day count of an "every:N" recurrence; undefined for any other text, NaN when N does not read as a number. */
export function everyDays(recurrence: string | null | undefined): number | undefined {
  if (!recurrence?.startsWith(EVERY)) return undefined;
  return Number.parseInt(recurrence.slice(EVERY.length), 10);
}

export const everyRecurrence = (days: number) => `${EVERY}${days}`;

/** A stored recurrence in words; a text the DVR does not know is shown as it is. */
export function formatRecurrence(recurrence: string | null | undefined): string {
  if (!isRecurring(recurrence)) return i18next.t('dvr:once');
  if (recurrence === 'daily') return i18next.t('dvr:daily');
  if (recurrence === 'weekly') return i18next.t('dvr:weekly');
  if (!recurrence!.startsWith(EVERY)) return recurrence!;
  return i18next.t('dvr:everyDays', { days: recurrence!.slice(EVERY.length) });
}

const DAY_SECONDS = 86_400;

function periodDays(recurrence: string | null | undefined): number {
  if (recurrence === 'daily') return 1;
  if (recurrence === 'weekly') return 7;
  const days = everyDays(recurrence);
  return days === undefined || Number.isNaN(days) ? 0 : days;
}

/** The next starts of a repeating schedule, its own start first; none for a schedule that does not repeat. */
export function nextRuns(schedule: { scheduled_start: number; recurrence: string | null }, count = 3): number[] {
  const period = periodDays(schedule.recurrence);
  if (period <= 0) return [];
  return Array.from({ length: count }, (_, i) => Number(schedule.scheduled_start) + i * period * DAY_SECONDS);
}

/** A programme's start and end as two-digit hours and minutes, "09:00 - 10:30", on the guide's clock. */
export function formatTimeRange(startMs: number, endMs: number, clockFormat: string): string {
  const time = (ms: number) =>
    new Date(ms).toLocaleTimeString(currentLocale(), { hour: '2-digit', minute: '2-digit', hour12: clockFormat !== '24h' });
  return `${time(startMs)} - ${time(endMs)}`;
}
