// The guide's time texts: two-digit hours and minutes in the interface's
// language, a 12-hour clock unless the user chose 24 hours, the numeric month
// and day before them when asked.
import { formatLocaleDate, formatLocaleTime } from '../i18n';
import { toTimeMs } from './programText';

export function formatGuideTime(time: Date | string | number, clockFormat: string, showDate = false): string {
  const date = new Date(toTimeMs(time));
  if (Number.isNaN(date.getTime())) return '';
  const clock = formatLocaleTime(date, { hour: '2-digit', minute: '2-digit', hour12: clockFormat !== '24h' });
  return showDate ? `${formatLocaleDate(date, { month: 'numeric', day: 'numeric' })} ${clock}` : clock;
}

/** "start - end" in the guide's clock. */
export function formatGuideSpan(start: Date | string | number, end: Date | string | number, clockFormat: string): string {
  return `${formatGuideTime(start, clockFormat)} - ${formatGuideTime(end, clockFormat)}`;
}
