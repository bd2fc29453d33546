// The values the recording options and catch-up dialogs work with: padding
// fields as typed, their totals and labels, the repeat choice, the title the
// schedule is stored under, and the window a catch-up download fetches.
import i18next from 'i18next';
import { everyRecurrence } from '../dashboard/format';

export interface PaddingPreset {
  label: string;
  minutes: number;
  seconds: number;
}

const preset = (label: string, minutes: number, seconds = 0): PaddingPreset => ({ label, minutes, seconds });

export const START_PRESETS: readonly PaddingPreset[] = [preset('0s', 0), preset('30s', 0, 30), preset('1m', 1), preset('2m', 2), preset('5m', 5)];
export const END_PRESETS: readonly PaddingPreset[] = [
  preset('0s', 0),
  preset('2m', 2),
  preset('5m', 5),
  preset('15m', 15),
  preset('30m', 30),
  preset('40m', 40),
];

/** A field's value as a non-negative whole number: anything else counts 0. */
export function wholeOrZero(text: string | number | null | undefined): number {
  const value = typeof text === 'number' ? Math.trunc(text) : Number.parseInt(String(text ?? ''), 10);
  return Number.isFinite(value) && value > 0 ? value : 0;
}

/** What a minutes or seconds field keeps while the user types: empty stays empty (to be typed into), else a whole number of at least 0. */
export function typedPadding(text: string): string {
  return text === '' ? '' : String(wholeOrZero(text));
}

/** A padding in seconds from its two fields. */
export const paddingTotal = (minutes: string, seconds: string) => wholeOrZero(minutes) * 60 + wholeOrZero(seconds);

/** The two fields a padding of so many seconds opens with. */
export function paddingFields(totalSeconds: number | null | undefined): { minutes: string; seconds: string } {
  const total = wholeOrZero(totalSeconds ?? 0);
  return { minutes: String(Math.floor(total / 60)), seconds: String(total % 60) };
}

export const presetActive = (chosen: PaddingPreset, minutes: string, seconds: string) =>
  wholeOrZero(minutes) === chosen.minutes && wholeOrZero(seconds) === chosen.seconds;

/** The label beside a padding: "On time (0s)", "-1m 30s early" for a start, "+5m cushion" for an end. */
export function describePadding(totalSeconds: number, side: 'start' | 'end'): string {
  const total = wholeOrZero(totalSeconds);
  if (total === 0) return i18next.t('dvr:paddingOnTime', { duration: i18next.t('time:durationS', { seconds: 0 }) });
  const minutes = Math.floor(total / 60);
  const seconds = total % 60;
  const parts = [
    ...(minutes > 0 ? [i18next.t('time:durationM', { minutes })] : []),
    ...(seconds > 0 ? [i18next.t('time:durationS', { seconds })] : []),
  ];
  const duration = parts.join(' ');
  return side === 'start' ? i18next.t('dvr:paddingStartsEarly', { duration }) : i18next.t('dvr:paddingEndsLate', { duration });
}

/** The day count of "Every X days": a whole number from 1 to 365, 1 for anything that is not a positive number. */
export function everyDayCount(text: string | number): number {
  const value = wholeOrZero(text);
  return value < 1 ? 1 : Math.min(365, value);
}

export type RepeatChoice = 'once' | 'daily' | 'weekly' | 'every';

export interface ScheduleOptions {
  /** Seconds. */
  startPadding: number;
  endPadding: number;
  /** "once", "daily", "weekly" or "every:N". */
  recurrence: string;
  title: string;
}

/** What the options dialog answers on confirm. */
export function scheduleOptionsOf(
  fields: { startMinutes: string; startSeconds: string; endMinutes: string; endSeconds: string; repeat: RepeatChoice; days: string | number; title: string },
  programTitle: string,
): ScheduleOptions {
  const title = fields.title.trim();
  return {
    startPadding: paddingTotal(fields.startMinutes, fields.startSeconds),
    endPadding: paddingTotal(fields.endMinutes, fields.endSeconds),
    recurrence: fields.repeat === 'every' ? everyRecurrence(everyDayCount(fields.days)) : fields.repeat,
    title: title === '' ? programTitle : title,
  };
}

/** A conflict message as the confirmation shows it: without a leading "Conflict:", or the general sentence when there is none. */
export function conflictText(message: string | null | undefined): string {
  const text = (message ?? '').replace(/^\s*conflict:\s*/i, '').trim();
  return text === '' ? i18next.t('common:contextMenu.conflictMessage') : text;
}

export type ProgramTime = string | number | Date;

/** A programme time in milliseconds (dates, date texts and numbers alike). */
export function timeMs(value: ProgramTime | null | undefined): number {
  if (value === null || value === undefined || value === '') return Number.NaN;
  if (value instanceof Date) return value.getTime();
  if (typeof value === 'number') return value;
  return new Date(value).getTime();
}

export interface CatchupPlan {
  /** Where the archive link starts, and how many minutes it runs, paddings included. */
  fetchStartMs: number;
  fetchMinutes: number;
  /** The schedule: the programme's own span in Unix seconds, the paddings in seconds. */
  scheduledStart: number;
  scheduledEnd: number;
  startPaddingSec: number;
  endPaddingSec: number;
}

/**
 * The window a catch-up download of a programme fetches: from the provider's
 * own start time where the guide kept it, for the programme's length in whole
 * minutes, widened by the paddings (minutes).
 */
export function catchupPlan(
  program: { start: ProgramTime; end: ProgramTime; raw_start?: ProgramTime | null },
  startPaddingMinutes: number,
  endPaddingMinutes: number,
): CatchupPlan {
  const start = timeMs(program.start);
  const raw = timeMs(program.raw_start);
  const from = Number.isFinite(raw) ? raw : start;
  const minutes = Math.round((timeMs(program.end) - start) / 60_000);
  const before = wholeOrZero(startPaddingMinutes);
  const after = wholeOrZero(endPaddingMinutes);
  return {
    fetchStartMs: from - before * 60_000,
    fetchMinutes: minutes + before + after,
    scheduledStart: Math.floor(from / 1000),
    scheduledEnd: Math.floor((from + minutes * 60_000) / 1000),
    startPaddingSec: before * 60,
    endPaddingSec: after * 60,
  };
}
