// Recording a guide programme: the portal link resolved before the options
// dialog opens, the schedule built from the dialog's answer, and a past
// programme fetched from the provider's archive. Resolved links carry the
// account's credentials, so they reach the log only through the redacting
// logger and never a message the user sees.
import { db } from '../../data/database';
import { errorText } from '../../data/writeQueue';
import { localizeNativeError } from '../../i18n';
import { logInfo } from '../../common/logger';
import { redactSecrets } from '../../common/redact';
import { resolveChannelCatchup, resolvePlayUrl, type CatchupChannel } from '../../sources';
import { scheduleRecording, type ScheduleRequest } from '../dvrOperations';
import { catchupPlan, timeMs, type ProgramTime, type ScheduleOptions } from './scheduleRules';

/** A programme and the channel it is on, as the guide hands them to the menu. */
export interface RecordTarget {
  program: { title?: string | null; start: ProgramTime; end: ProgramTime; raw_start?: ProgramTime | null };
  sourceId: string;
  channelId: string;
  channelName: string;
  catchupAvailable: boolean;
}

type StoredChannel = CatchupChannel & Record<string, unknown>;

async function storedChannel(channelId: string): Promise<StoredChannel | undefined> {
  return (await db.channels.get(channelId)) as StoredChannel | undefined;
}

/** Whether the menu offers a catch-up download: the channel keeps an archive and the programme has begun. */
export const offersCatchup = (target: Pick<RecordTarget, 'program' | 'catchupAvailable'>, nowMs: number) =>
  target.catchupAvailable && timeMs(target.program.start) < nowMs;

/**
 * The link a schedule records from when only the interface can make it: a
 * portal channel's link is asked of the portal now. Other links are left to
 * the recorder, which resolves them itself.
 */
export async function preResolvedStreamUrl(channelId: string): Promise<string | undefined> {
  const channel = await storedChannel(channelId);
  const link = typeof channel?.direct_url === 'string' ? channel.direct_url : '';
  if (channel === undefined || !link.startsWith('stalker_')) return undefined;
  if (window.storage === undefined) throw new Error('Storage API not available');
  const resolved = await resolvePlayUrl(channel.source_id, link);
  logInfo('[DVR] Portal link resolved for a schedule:', resolved.url);
  return resolved.url;
}

/** The schedule of a programme as the options dialog set it up. */
export function scheduleRequestOf(target: RecordTarget, options: ScheduleOptions, streamUrl: string | undefined): ScheduleRequest {
  const title = options.title.trim();
  return {
    source_id: target.sourceId,
    channel_id: target.channelId,
    channel_name: target.channelName,
    program_title: title === '' ? target.program.title ?? '' : title,
    scheduled_start: Math.floor(timeMs(target.program.start) / 1000),
    scheduled_end: Math.floor(timeMs(target.program.end) / 1000),
    start_padding_sec: options.startPadding,
    end_padding_sec: options.endPadding,
    ...(options.recurrence === 'once' ? {} : { recurrence: options.recurrence }),
    ...(streamUrl === undefined ? {} : { stream_url: streamUrl }),
  };
}

/**
 * Downloads a programme that has been on from the provider's archive, with
 * paddings in minutes. The schedule lies in the past, so the desktop starts
 * it at once; it takes no connection from a live slot, so no conflict test
 * is made.
 */
export async function startCatchupDownload(target: RecordTarget, startPaddingMinutes: number, endPaddingMinutes: number): Promise<number> {
  const channel = await storedChannel(target.channelId);
  if (channel === undefined) throw new Error('Channel not found');
  const plan = catchupPlan(target.program, startPaddingMinutes, endPaddingMinutes);
  const resolved = await resolveChannelCatchup(channel, plan.fetchStartMs, plan.fetchMinutes);
  logInfo('[DVR] Catch-up link resolved for a download:', resolved.url);
  return scheduleRecording({
    source_id: channel.source_id,
    channel_id: target.channelId,
    channel_name: target.channelName,
    program_title: target.program.title ?? '',
    scheduled_start: plan.scheduledStart,
    scheduled_end: plan.scheduledEnd,
    start_padding_sec: plan.startPaddingSec,
    end_padding_sec: plan.endPaddingSec,
    stream_url: resolved.url,
  });
}

/** A failure as the user reads it: the desktop's text translated (and any link's secrets masked), else the given fallback. */
export function failureText(error: unknown, fallback: string): string {
  return redactSecrets(localizeNativeError(errorText(error))) || fallback;
}
