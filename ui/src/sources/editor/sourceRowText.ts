// The texts of a source's row: how far its sync has come, what it holds,
// and why its guide failed. Counts carry the thousands separator of the
// user's language.
import type { TFunction } from 'i18next';
import { currentLocale } from '../../i18n';
import type { SyncCount } from '../syncEngine';

export function formatCount(value: number, locale: string = currentLocale()): string {
  try {
    return new Intl.NumberFormat(locale).format(value);
  } catch {
    return new Intl.NumberFormat('en').format(value);
  }
}

/** "Channels: 1,200 of 2,000" while the total is known, "Channels: 1,200" before. */
export function channelProgressText(t: TFunction, progress: SyncCount, locale?: string): string {
  const done = formatCount(progress.done, locale);
  return progress.total === null
    ? t('settings:sources.channelsProgress', { done })
    : t('settings:sources.channelsProgressOf', { done, total: formatCount(progress.total, locale) });
}

export interface RowCounts {
  channels?: number | null;
  categories?: number | null;
  movies?: number | null;
  series?: number | null;
}

const COUNT_KEYS: readonly [keyof RowCounts, string][] = [
  ['channels', 'settings:sources.channelsCount'],
  ['categories', 'settings:sources.categoriesCount'],
  ['movies', 'settings:sources.moviesCount'],
  ['series', 'settings:sources.seriesCount'],
];

/** "2,000 channels - 20 categories - 35 movies - 4 series", each part only when known; null when none is. */
export function countsText(t: TFunction, counts: RowCounts, locale?: string): string | null {
  const parts = COUNT_KEYS.flatMap(([field, key]) => {
    const value = counts[field];
    return typeof value === 'number' && Number.isFinite(value) ? [t(key, { count: formatCount(value, locale) })] : [];
  });
  return parts.length > 0 ? parts.join(' - ') : null;
}

/** The HTTP status a failure names ("404 Not Found"), or null when it names none. */
export function answeredStatus(message: string): string | null {
  const match = /HTTP (?:status )?(\d{3})(?: ([A-Za-z][A-Za-z -]*?))?(?= for url|[:;,.)]|$)/.exec(message);
  if (match === null) return null;
  return match[2] ? `${match[1]} ${match[2].trim()}` : match[1];
}

/** "Guide: the provider answered 404 Not Found", or the failure as it came when it names no status. */
export function guideFailureText(t: TFunction, message: string): string {
  const status = answeredStatus(message);
  const reason = status === null ? message : t('settings:sources.providerAnswered', { status });
  return t('settings:sources.guideFailed', { reason });
}
