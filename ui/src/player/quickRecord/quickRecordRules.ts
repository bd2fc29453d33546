// The quick recording of the playing channel: how long (typed minutes held
// to 1..180), and the schedule it becomes, starting now.
import type { ScheduleRequest } from '../../dvr';

export const QUICK_RECORD_MINUTES = 5;
export const MAX_QUICK_RECORD_MINUTES = 180;

/** Typed minutes held to 1..180; text that reads as no number gives 1. */
export function clampDuration(typed: string | number): number {
  const value = Number.parseInt(String(typed), 10);
  if (!Number.isFinite(value)) return 1;
  return Math.min(MAX_QUICK_RECORD_MINUTES, Math.max(1, value));
}

export interface QuickRecordChannel {
  stream_id: string;
  source_id?: string | null;
  name?: string | null;
  direct_url?: string | null;
}

/**
 * The schedule of a recording from now: `minutes` long, or open-ended (end 0)
 * until the user stops it; no paddings. A portal channel's link is session
 * bound, so the recorder resolves it itself and gets no address.
 */
export function quickRecordRequest(channel: QuickRecordChannel, title: string, nowSec: number, minutes: number | 'untilStop'): ScheduleRequest {
  const url = typeof channel.direct_url === 'string' ? channel.direct_url : '';
  return {
    source_id: String(channel.source_id ?? ''),
    channel_id: channel.stream_id,
    channel_name: String(channel.name ?? ''),
    program_title: title,
    scheduled_start: nowSec,
    scheduled_end: minutes === 'untilStop' ? 0 : nowSec + minutes * 60,
    start_padding_sec: 0,
    end_padding_sec: 0,
    ...(url === '' || url.startsWith('stalker_') ? {} : { stream_url: url }),
  };
}
