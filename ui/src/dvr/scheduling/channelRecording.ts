// Recording a channel for a span the user chose (now for a while, or a date
// and time range), not a guide programme: the request built from the
// channel, a portal channel's link resolved first, and the conflict question
// asked before anything is stored. A resolution failure propagates, so
// nothing is scheduled without a link the recorder can use.
import { detectScheduleConflicts, scheduleRecording, type ScheduleRequest } from '../dvrOperations';
import { preResolvedStreamUrl } from './programRecording';
import { conflictText } from './scheduleRules';

export interface ChannelSpan {
  channel: { stream_id: string; source_id?: string | null; name?: string | null };
  title: string;
  /** Unix seconds. */
  startSec: number;
  endSec: number;
  startPaddingSec: number;
  endPaddingSec: number;
  /** Absent for a recording that happens once. */
  recurrence?: string;
}

export async function channelScheduleRequest(span: ChannelSpan): Promise<ScheduleRequest> {
  const streamUrl = await preResolvedStreamUrl(span.channel.stream_id);
  return {
    source_id: String(span.channel.source_id ?? ''),
    channel_id: span.channel.stream_id,
    channel_name: String(span.channel.name ?? ''),
    program_title: span.title,
    scheduled_start: span.startSec,
    scheduled_end: span.endSec,
    start_padding_sec: span.startPaddingSec,
    end_padding_sec: span.endPaddingSec,
    ...(span.recurrence === undefined ? {} : { recurrence: span.recurrence }),
    ...(streamUrl === undefined ? {} : { stream_url: streamUrl }),
  };
}

/**
 * Stores the request unless it clashes with another schedule and the user,
 * shown the clash, declines. Answers whether it was stored.
 */
export async function scheduleUnlessDeclined(request: ScheduleRequest, askOnConflict: (message: string) => Promise<boolean>): Promise<boolean> {
  const found = await detectScheduleConflicts(request);
  if (found.hasConflict && !(await askOnConflict(conflictText(found.message)))) return false;
  await scheduleRecording(request, { recordAnyway: found.hasConflict });
  return true;
}
