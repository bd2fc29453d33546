// What the DVR screen reads off a schedule and its running recording: which
// ones repeat, which run as a catch-up download, how far along they are, and
// the values the schedule editor starts from and sends.
import type { ActiveRecording, DvrRecording, DvrSchedule } from '../dvrOperations';
import { everyDays, everyRecurrence, isRecurring } from './format';

export type ScheduleFilter = 'all' | 'single' | 'recurring';

export function matchesFilter(schedule: Pick<DvrSchedule, 'recurrence'>, filter: ScheduleFilter): boolean {
  if (filter === 'all') return true;
  return isRecurring(schedule.recurrence) === (filter === 'recurring');
}

export const filterCounts = (schedules: readonly Pick<DvrSchedule, 'recurrence'>[]): Record<ScheduleFilter, number> => {
  const recurring = schedules.filter((schedule) => isRecurring(schedule.recurrence)).length;
  return { all: schedules.length, single: schedules.length - recurring, recurring };
};

/** A schedule without an end records until the user stops it. */
export const isUntilStopped = (schedule: Pick<DvrSchedule, 'scheduled_end'>) => Number(schedule.scheduled_end) === 0;

// Addresses of a channel's archive rather than of its live stream.
const CATCHUP_MARKS = ['timeshift', 'catchup', 'replay', 'start=', 'utc='];

/**
 * Whether a running schedule fetches a programme that has already been on
 * (a catch-up download, which runs faster than real time) rather than
 * recording it live.
 */
export function isCatchup(schedule: Pick<DvrSchedule, 'scheduled_end' | 'stream_url'>, nowSeconds: number): boolean {
  if (!isUntilStopped(schedule) && Number(schedule.scheduled_end) <= nowSeconds) return true;
  const url = schedule.stream_url ?? '';
  return CATCHUP_MARKS.some((mark) => url.includes(mark));
}

/**
 * How far a running recording is, 0 to 100: a download by the media time it
 * has fetched, a live recording by the time it has run.
 */
export function progressPercent(entry: ActiveRecording | undefined, catchup: boolean): number {
  if (entry === undefined) return 0;
  const duration = Number(entry.scheduled_duration ?? 0);
  const media = entry.progress_seconds;
  const done = catchup && typeof media === 'number' && duration > 0 ? media : Number(entry.elapsed_seconds ?? 0);
  const percent = duration > 0 ? (done / duration) * 100 : 0;
  return Math.min(100, Math.max(0, Number.isFinite(percent) ? percent : 0));
}

export type RecurrenceChoice = 'once' | 'daily' | 'weekly' | 'every';

export interface EditValues {
  startPadding: number;
  endPadding: number;
  recurrence: RecurrenceChoice;
  days: number;
}

export const DEFAULT_EDIT_VALUES: Readonly<EditValues> = { startPadding: 60, endPadding: 300, recurrence: 'once', days: 3 };

const CHOICES: readonly string[] = ['once', 'daily', 'weekly'];

/**
 * The editor's values for a schedule. A stored padding of 0 stays 0 (the
 * editor must not change what the user set by being opened and saved);
 * only a missing one takes the default.
 */
export function editValuesOf(
  schedule: Pick<DvrSchedule, 'start_padding_sec' | 'end_padding_sec' | 'recurrence'>,
): EditValues {
  const days = everyDays(schedule.recurrence);
  const stored = schedule.recurrence ?? 'once';
  return {
    startPadding: schedule.start_padding_sec ?? DEFAULT_EDIT_VALUES.startPadding,
    endPadding: schedule.end_padding_sec ?? DEFAULT_EDIT_VALUES.endPadding,
    recurrence: days !== undefined ? 'every' : CHOICES.includes(stored) ? (stored as RecurrenceChoice) : 'once',
    days: days !== undefined && !Number.isNaN(days) ? days : DEFAULT_EDIT_VALUES.days,
  };
}

/** The recurrence the editor sends: none for "once". */
export function recurrenceValue(values: Pick<EditValues, 'recurrence' | 'days'>): string | null {
  if (values.recurrence === 'once') return null;
  return values.recurrence === 'every' ? everyRecurrence(values.days) : values.recurrence;
}

/** The record a running capture plays as: the schedule's programme in the file being written. */
export function runningRecording(schedule: DvrSchedule, entry: ActiveRecording): DvrRecording {
  return {
    id: entry.recording_id,
    file_path: entry.file_path ?? '',
    filename: '',
    channel_name: schedule.channel_name,
    program_title: schedule.program_title,
    status: 'recording',
    auto_delete_policy: 'space_needed',
    created_at: schedule.created_at,
    actual_start: schedule.scheduled_start,
    scheduled_start: schedule.scheduled_start,
    scheduled_end: schedule.scheduled_end,
  };
}
