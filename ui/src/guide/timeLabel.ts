// The guide's time texts: two-digit hours and minutes in the interface's
// language, a 12-hour clock unless the user chose 24 hours, the numeric month
// and day before them when asked. Formatters are made once per language and
// clock: the grid formats two times for every block it draws.
import { currentLocale } from '../i18n';
import { toTimeMs } from '../epg';

const formatters = new Map<string, Intl.DateTimeFormat>();

function formatter(locale: string, kind: 'clock12' | 'clock24' | 'date'): Intl.DateTimeFormat {
  const key = `${locale}\u0000${kind}`;
  let made = formatters.get(key);
  if (made === undefined) {
    const options: Intl.DateTimeFormatOptions =
      kind === 'date' ? { month: 'numeric', day: 'numeric' } : { hour: '2-digit', minute: '2-digit', hour12: kind === 'clock12' };
    try {
      made = new Intl.DateTimeFormat(locale, options);
    } catch {
      made = new Intl.DateTimeFormat(undefined, options);
    }
    formatters.set(key, made);
  }
  return made;
}

export function formatGuideTime(time: Date | string | number, clockFormat: string, showDate = false): string {
  const ms = toTimeMs(time);
  if (Number.isNaN(ms)) return '';
  const locale = currentLocale();
  const clock = formatter(locale, clockFormat === '24h' ? 'clock24' : 'clock12').format(ms);
  return showDate ? `${formatter(locale, 'date').format(ms)} ${clock}` : clock;
}

/** "start - end" in the guide's clock. */
export function formatGuideSpan(start: Date | string | number, end: Date | string | number, clockFormat: string): string {
  return `${formatGuideTime(start, clockFormat)} - ${formatGuideTime(end, clockFormat)}`;
}
