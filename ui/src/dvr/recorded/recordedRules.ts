// What a recording's card offers and says, by its row: which play title,
// which badge, which capture pills, whether it may be converted, and how much
// of it was watched.
import type { DvrRecording } from '../dvrOperations';

const PLAYABLE = new Set(['completed', 'partial', 'recording']);

/** The play button's title key; null when the row cannot be played. */
export function playTitleKey(recording: DvrRecording): string | null {
  if (!PLAYABLE.has(recording.status) || !filePath(recording)) return null;
  if (recording.status === 'recording') return 'dvr:playWhileRecording';
  return recording.status === 'partial' ? 'dvr:playPartialRecording' : 'dvr:playRecording';
}

const STATUS_KEYS: Record<string, string> = {
  completed: 'dvr:completed',
  recording: 'dvr:recording',
  partial: 'dvr:partial',
  failed: 'dvr:failed',
};

/** The badge's key, or null when the stored word is shown as it is. */
export function statusKey(status: string): string | null {
  return STATUS_KEYS[status] ?? null;
}

const STREAM_TYPES: Record<string, string> = { hls: 'dvr:streamTypeHls', direct: 'dvr:streamTypeDirect' };
const STRATEGIES: Record<string, string> = {
  auto: 'dvr:strategyAuto',
  aggressive: 'dvr:strategyAggressive',
  off: 'dvr:strategyOff',
};
const STOP_REASONS: Record<string, string> = {
  stream_ended: 'dvr:reasonStreamEnded',
  stopped_by_user: 'dvr:reasonStoppedByUser',
};

/** The keys of the pills saying how it was captured; unknown values show none. */
export function capturePillKeys(recording: DvrRecording): string[] {
  return [STREAM_TYPES[String(recording.stream_type)], STRATEGIES[String(recording.reconnect_strategy)]].filter(
    (key): key is string => key !== undefined,
  );
}

export function stopReasonKey(recording: DvrRecording): string | null {
  return STOP_REASONS[String(recording.stop_reason)] ?? null;
}

/** A finished MPEG-TS file, not being converted now, may become MP4 or MKV. */
export function canConvert(recording: DvrRecording, converting: boolean): boolean {
  return (
    !converting &&
    (recording.status === 'completed' || recording.status === 'partial') &&
    filePath(recording).toLowerCase().endsWith('.ts')
  );
}

/** How much was watched, 0–100; null without both a position and a length. */
export function watchedPercent(recording: DvrRecording): number | null {
  const position = Number(recording.progress_seconds ?? 0);
  const length = Number(recording.duration_sec ?? 0);
  if (!position || !length) return null;
  return Math.min(100, Math.max(0, (position / length) * 100));
}

/** The time shown: its end, else its start; null when it has neither. */
export function shownTime(recording: DvrRecording): number | null {
  for (const value of [recording.actual_end, recording.actual_start]) {
    if (typeof value === 'number' && value > 0) return value;
  }
  return null;
}

export function filePath(recording: DvrRecording): string {
  return typeof recording.file_path === 'string' ? recording.file_path : '';
}
