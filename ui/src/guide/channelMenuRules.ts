// The rules of the channel menu that need no screen: which viewers a layout
// offers, the quick-record durations and their labels, the schedule form's
// reading of local dates and times, and a stream's address built from an
// Xtream account when the stored link is a bare id.
import type { TFunction } from 'i18next';

export const QUICK_RECORD_MINUTES = [5, 15, 30, 60, 90, 120, 180, 240] as const;

/** The viewer slots a channel can be sent to in a multiview layout; none in the single view. */
export function viewerSlots(layout: string | null | undefined, canSend: boolean): number[] {
  if (!canSend || layout === null || layout === undefined || layout === '' || layout === 'main') return [];
  return layout === 'pip' || layout === 'sbs' ? [2] : [2, 3, 4];
}

/** A duration button: minutes under an hour, else hours (90 reads 1.5 hours). */
export function durationButtonLabel(minutes: number, t: TFunction): string {
  return minutes < 60 ? t('common:contextMenu.min', { count: minutes }) : t('common:contextMenu.hour', { count: minutes / 60 });
}

/** The duration the record button names: "0 min", "45 min", "2 hrs", "1h 30m". */
export function recordDurationLabel(minutes: number, t: TFunction): string {
  if (minutes < 60) return t('common:contextMenu.min', { count: minutes });
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  if (rest === 0) return t('common:contextMenu.hr', { count: hours });
  return `${hours}${t('common:contextMenu.hrShort')} ${rest}${t('common:contextMenu.minShort')}`;
}

/** What a custom hours or minutes field keeps of what was typed: its digits. */
export const digitsOnly = (text: string) => text.replace(/\D/g, '');

export const customMinutes = (hours: string, minutes: string) => (Number(hours) || 0) * 60 + (Number(minutes) || 0);

const pad = (value: number) => String(value).padStart(2, '0');

/** A moment as the schedule form's fields show it, in local time. */
export function localFields(ms: number): { date: string; time: string } {
  const at = new Date(ms);
  return {
    date: `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}`,
    time: `${pad(at.getHours())}:${pad(at.getMinutes())}`,
  };
}

/** A local date (year-month-day) and time (hours:minutes) as epoch milliseconds, or NaN when unreadable. */
export function readLocal(date: string, time: string): number {
  const d = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date.trim());
  const clock = /^(\d{1,2}):(\d{2})$/.exec(time.trim());
  if (d === null || clock === null) return Number.NaN;
  const [year, month, day, hours, minutes] = [d[1], d[2], d[3], clock[1], clock[2]].map(Number);
  if (month < 1 || month > 12 || day < 1 || day > 31 || hours > 23 || minutes > 59) return Number.NaN;
  const at = new Date(year, month - 1, day, hours, minutes, 0, 0);
  return at.getDate() === day ? at.getTime() : Number.NaN;
}

export type SpanCheck = { ok: true; startSec: number; endSec: number } | { ok: false; problem: 'unreadable' | 'order' };

/** The schedule form's span: both ends readable and the end after the start. */
export function scheduleSpan(fields: { startDate: string; startTime: string; endDate: string; endTime: string }): SpanCheck {
  const start = readLocal(fields.startDate, fields.startTime);
  const end = readLocal(fields.endDate, fields.endTime);
  if (Number.isNaN(start) || Number.isNaN(end)) return { ok: false, problem: 'unreadable' };
  if (end <= start) return { ok: false, problem: 'order' };
  return { ok: true, startSec: Math.floor(start / 1000), endSec: Math.floor(end / 1000) };
}

export type Repeat = 'once' | 'daily' | 'weekly' | 'every';

/** The stored recurrence of a choice: none for once; a day count below 1 counts as 1. */
export function recurrenceOf(repeat: Repeat, days: number): string | undefined {
  if (repeat === 'once') return undefined;
  if (repeat === 'every') return `every:${days}`;
  return repeat;
}

export interface LinkSource {
  id?: string;
  type?: string;
  url?: string;
  username?: string;
  password?: string;
}

/**
 * A channel's playable address. A link that is no web address, on an Xtream
 * account with credentials, is the provider's stream id: the account's live
 * path is built from it, with the user name and password encoded.
 */
export function liveStreamUrl(link: string, streamId: string, source: LinkSource | undefined): string {
  if (link.startsWith('http') || source === undefined || source.type !== 'xtream') return link;
  if (!source.username || !source.password || !source.url) return link;
  const prefix = `${source.id ?? ''}_`;
  const providerId = streamId.startsWith(prefix) ? streamId.slice(prefix.length) : streamId;
  const base = source.url.replace(/\/+$/, '');
  return `${base}/live/${encodeURIComponent(source.username)}/${encodeURIComponent(source.password)}/${providerId}.ts`;
}
