// The interface's one way to the DVR: every screen schedules, cancels,
// renames and lists recordings through these functions, never through the
// desktop's commands directly. Each change is announced on the change bus so
// that open screens refresh.
import i18next from 'i18next';
import { invoke, isDesktopShell } from '../bridge';
import { db } from '../data/database';
import { errorText } from '../data/writeQueue';
import { localizeNativeError } from '../i18n';
import { addToast } from '../common/toastStore';
import { progressOf, write, type StoredProgress } from '../data/watchHistory';

export interface DvrSettings {
  storage_path: string;
  max_disk_usage_percent: number;
  auto_cleanup_enabled: boolean;
  keep_recordings_days: number | null;
  default_start_padding_sec: number;
  default_end_padding_sec: number;
  separate_download_folders: boolean;
  [key: string]: unknown;
}

export const DVR_SETTING_DEFAULTS: Readonly<DvrSettings> = {
  storage_path: '',
  max_disk_usage_percent: 80,
  auto_cleanup_enabled: false,
  keep_recordings_days: 30,
  default_start_padding_sec: 60,
  default_end_padding_sec: 300,
  separate_download_folders: true,
};

/** What a schedule records; times in Unix seconds. */
interface ScheduleFields {
  source_id: string;
  channel_id: string;
  channel_name: string;
  program_title: string;
  scheduled_start: number;
  scheduled_end: number;
}

/** A schedule to store; paddings left out take the stored defaults. */
export interface ScheduleRequest extends ScheduleFields {
  start_padding_sec?: number | null;
  end_padding_sec?: number | null;
  series_match_title?: string | null;
  recurrence?: string | null;
  stream_url?: string | null;
}

export interface DvrSchedule extends ScheduleFields {
  id: number;
  start_padding_sec: number | null;
  end_padding_sec: number | null;
  status: string;
  series_match_title: string | null;
  recurrence: string | null;
  created_at: number;
  started_at: number | null;
  stream_url: string | null;
}

export type DvrRecording = Record<string, unknown> & { id: number; status: string; program_title: string };

/** A recording ffmpeg is writing now, as the desktop reports it; times in seconds. */
export interface ActiveRecording {
  schedule_id: number;
  recording_id: number;
  channel_name?: string;
  program_title?: string;
  elapsed_seconds?: number;
  /** The programme's length, paddings not included. */
  scheduled_duration?: number;
  file_path?: string;
  /** How far into the media the file reaches; null when ffmpeg has not said. */
  progress_seconds?: number | null;
  progress_bytes?: number;
  speed_bytes?: number;
  [field: string]: unknown;
}

export interface ConflictResult {
  hasConflict: boolean;
  conflicts: DvrSchedule[];
  message?: string | null;
}

const SCHEDULES = 'dvr_schedules';
const RECORDINGS = 'dvr_recordings';

function parsedSetting(value: unknown): unknown {
  if (typeof value !== 'string') return value;
  try {
    return JSON.parse(value);
  } catch {
    return value;
  }
}

export async function getDvrSettings(): Promise<DvrSettings> {
  const settings: DvrSettings = { ...DVR_SETTING_DEFAULTS };
  for (const row of await db.dvrSettings.toArray()) settings[String(row.key)] = parsedSetting(row.value);
  return settings;
}

export async function saveDvrSetting(key: string, value: unknown): Promise<void> {
  const stored = typeof value === 'string' ? value : JSON.stringify(value ?? null);
  await db.dvrSettings.put({ key, value: stored });
}

const givenPadding = (value: number | null | undefined, fallback: unknown) =>
  value === null || value === undefined ? Number(fallback) : value;

/**
 * Stores a schedule (the desktop starts it at once when it is due); answers
 * its id. The desktop refuses a clash with the source's connections unless
 * `recordAnyway` says the user was shown it and chose to record all the same.
 */
export async function scheduleRecording(request: ScheduleRequest, options: { recordAnyway?: boolean } = {}): Promise<number> {
  const settings = await getDvrSettings();
  let channelName = request.channel_name;
  try {
    const alias = (await db.channels.get(request.channel_id))?.alias;
    if (typeof alias === 'string' && alias !== '') channelName = alias;
  } catch {
    // The channel's stored name stays.
  }
  const id = await invoke<number>('schedule_recording', {
    request: {
      source_id: request.source_id,
      channel_id: request.channel_id,
      channel_name: channelName,
      program_title: request.program_title,
      scheduled_start: request.scheduled_start,
      scheduled_end: request.scheduled_end,
      start_padding_sec: givenPadding(request.start_padding_sec, settings.default_start_padding_sec),
      end_padding_sec: givenPadding(request.end_padding_sec, settings.default_end_padding_sec),
      series_match_title: request.series_match_title ?? null,
      recurrence: request.recurrence ?? null,
      stream_url: request.stream_url ?? null,
    },
    ...(options.recordAnyway === true ? { recordAnyway: true } : {}),
  });
  db.events.notify(SCHEDULES, 'add');
  return id;
}

/**
 * Runs a desktop command that changes a recording or its file. When it
 * fails the row is left as it is (ffmpeg may still be writing, the file may
 * still be on disk) and the user is told; answers whether it was done.
 */
async function desktopChange(
  command: string,
  args: Record<string, unknown>,
  failureKey: string,
  changed: [table: string, type: 'update' | 'delete'],
): Promise<boolean> {
  try {
    await invoke(command, args);
  } catch (error) {
    addToast(localizeNativeError(errorText(error)) || i18next.t(failureKey), 'error');
    return false;
  }
  db.events.notify(...changed);
  return true;
}

/** Stops a running recording or drops a planned one. Without the desktop (the browser mock) only the row changes. */
export async function cancelRecording(id: number): Promise<boolean> {
  if (!isDesktopShell()) {
    await db.dvrSchedules.update(id, { status: 'canceled' });
    return true;
  }
  return desktopChange('cancel_recording', { id }, 'dvr:failedToCancelRecording', [SCHEDULES, 'update']);
}

/** Removes a recording from the list, and its file too when asked. Without the desktop no file is touched. */
export async function deleteRecording(id: number, deleteFile = false): Promise<boolean> {
  if (!isDesktopShell()) {
    await db.dvrRecordings.delete(id);
    return true;
  }
  return desktopChange('delete_recording', { id, deleteFile }, 'dvr:failedToDeleteRecording', [RECORDINGS, 'delete']);
}

export async function updateRecordingTitle(id: number, title: string): Promise<boolean> {
  if (!isDesktopShell()) {
    await db.dvrRecordings.update(id, { program_title: title });
    return true;
  }
  return desktopChange('update_recording_title', { id, programTitle: title }, 'dvr:failedToRenameRecording', [RECORDINGS, 'update']);
}

export async function getDvrRecordingProgress(recordingId: number): Promise<StoredProgress | null> {
  const rows = await db.query<Record<string, unknown>>(
    'SELECT progress_seconds, duration_sec AS total_duration FROM dvr_recordings WHERE id = $1',
    [recordingId],
  );
  return progressOf(rows[0]);
}

/** Where the user is in a recording; a duration of 0 keeps the stored one. The time is in milliseconds. */
export function updateDvrRecordingProgress(recordingId: number, position: number, duration: number): Promise<void> {
  return write(
    RECORDINGS,
    'update',
    `UPDATE dvr_recordings SET progress_seconds = $1,
       duration_sec = CASE WHEN $2 > 0 THEN $2 ELSE duration_sec END, last_watched_at = $3 WHERE id = $4`,
    [Math.floor(position), Math.floor(duration), Date.now(), recordingId],
  );
}

export async function convertRecording(recordingId: number, targetFormat: 'mp4' | 'mkv'): Promise<void> {
  await invoke('convert_recording', { recordingId, targetFormat });
  db.events.notify(RECORDINGS, 'update');
}

export async function getScheduledRecordings(): Promise<DvrSchedule[]> {
  const rows = await db.dvrSchedules.where('status').anyOf(['scheduled', 'recording']).toArray();
  return (rows as unknown as DvrSchedule[]).sort((a, b) => Number(a.scheduled_start) - Number(b.scheduled_start));
}

export async function getCompletedRecordings(): Promise<DvrRecording[]> {
  const rows = await db.dvrRecordings.where('status').anyOf(['completed', 'partial', 'recording']).toArray();
  return (rows as unknown as DvrRecording[]).sort((a, b) => Number(b.created_at ?? 0) - Number(a.created_at ?? 0));
}

export async function getActiveRecordings(): Promise<ActiveRecording[]> {
  try {
    return (await invoke<ActiveRecording[] | null>('get_active_recordings')) ?? [];
  } catch {
    return [];
  }
}

export async function getRecordingThumbnail(recordingId: number): Promise<Uint8Array | null> {
  try {
    const bytes = await invoke<number[] | null>('get_recording_thumbnail', { recordingId });
    return Array.isArray(bytes) ? Uint8Array.from(bytes) : null;
  } catch {
    return null;
  }
}

export async function updateScheduleSettings(
  id: number,
  startPaddingSec: number,
  endPaddingSec: number,
  recurrence?: string | null,
): Promise<void> {
  const given = recurrence === undefined || recurrence === null || recurrence === '' ? null : recurrence;
  await invoke('update_schedule_settings', { id, startPaddingSec, endPaddingSec, recurrence: given });
  // The desktop has stored the same; an absent recurrence leaves the NULL it wrote.
  await db.dvrSchedules.update(id, {
    start_padding_sec: startPaddingSec,
    end_padding_sec: endPaddingSec,
    ...(given === null ? {} : { recurrence: given }),
  });
}

const padding = (value: unknown) => Number(value ?? 0) || 0;

/** Whether a padded schedule overlaps [start, end]; touching ends do not. */
export function overlapsWindow(row: Pick<DvrSchedule, 'scheduled_start' | 'scheduled_end' | 'start_padding_sec' | 'end_padding_sec'>, start: number, end: number): boolean {
  const rowStart = Number(row.scheduled_start) - padding(row.start_padding_sec);
  const rowEnd = Number(row.scheduled_end) + padding(row.end_padding_sec);
  return !(rowEnd <= start || rowStart >= end);
}

/**
 * Whether a planned schedule would take more connections than its source
 * has. The desktop knows what plays too; when it cannot answer, the
 * planned schedules alone are counted here, against a source that allows one
 * connection unless its stored limit says otherwise (as the desktop reads it).
 */
export async function detectScheduleConflicts(request: ScheduleRequest): Promise<ConflictResult> {
  const start = request.scheduled_start - padding(request.start_padding_sec);
  const end = request.scheduled_end + padding(request.end_padding_sec);
  try {
    const answer = await invoke<{ has_conflict: boolean; conflicts?: DvrSchedule[] | null; message?: string | null }>(
      'check_schedule_conflicts',
      { sourceId: request.source_id, channelId: request.channel_id, start, end },
    );
    return { hasConflict: answer.has_conflict, conflicts: answer.conflicts ?? [], message: answer.message };
  } catch {
    return localConflicts(request.source_id, start, end);
  }
}

/** A source's stored connection limit read as the desktop reads it: a missing or unreadable one allows one. */
export function connectionLimit(stored: unknown): number {
  const text = stored === null || stored === undefined ? '' : String(stored);
  if (!/^[+-]?\d+$/.test(text)) return 1;
  const limit = Number.parseInt(text, 10);
  return limit >= -2_147_483_648 && limit <= 2_147_483_647 ? limit : 1;
}

async function localConflicts(sourceId: string, start: number, end: number): Promise<ConflictResult> {
  const limit = connectionLimit((await db.sourcesMeta.get(sourceId))?.max_connections);
  const rows = (await db.dvrSchedules.where('source_id').equals(sourceId).toArray()) as unknown as DvrSchedule[];
  const overlapping = rows.filter(
    (row) => (row.status === 'scheduled' || row.status === 'recording') && overlapsWindow(row, start, end),
  );
  if (overlapping.length < limit) return { hasConflict: false, conflicts: [] };
  return {
    hasConflict: true,
    conflicts: overlapping,
    message: `Source allows ${limit} connection(s), but ${overlapping.length} recording(s) already scheduled.`,
  };
}

/** Tells the desktop what the main player plays, which it counts against the source's connections. */
export async function updatePlayingStream(
  sourceId: string | null,
  channelId: string | null,
  channelName: string | null,
  streamUrl: string | null,
  isPlaying: boolean,
): Promise<void> {
  try {
    await invoke('update_playing_stream', { sourceId, channelId, channelName, streamUrl, isPlaying });
  } catch {
    // Only the conflict test reads it; playback goes on either way.
  }
}

let dvrStarted = false;

/** Starts the desktop's scheduler, cleanup and show refresh, once per page; a failure leaves the DVR idle. */
export function startDvr(): void {
  if (dvrStarted) return;
  dvrStarted = true;
  invoke('init_dvr').catch(() => undefined);
}
