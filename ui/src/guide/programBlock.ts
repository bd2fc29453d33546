// What a programme block in a channel lane shows and does: its live, past,
// recording and catch-up states, what it holds at a given width, and the
// catch-up request a click sends.
import type { ChannelRow } from '../live';
import { toTimeMs } from '../epg';

type Time = string | number | Date;

export interface BlockProgram {
  title?: string | null;
  start: Time;
  end: Time;
  raw_start?: Time | null;
}

export interface ActiveRecording {
  scheduleId: number | string;
  channelId: string;
  programTitle: string;
  /** Unix seconds, padding included. */
  startTime: number;
  endTime: number;
  /** Unix seconds, padding excluded. */
  programStartTime: number;
  programEndTime: number;
  isRecording: boolean;
  isScheduled: boolean;
}

export interface ScheduleRow {
  id: number | string;
  channel_id: string;
  program_title: string;
  scheduled_start: number;
  scheduled_end: number;
  start_padding_sec?: number | null;
  end_padding_sec?: number | null;
  status: string;
}

export function toActiveRecording(row: ScheduleRow): ActiveRecording {
  return {
    scheduleId: row.id,
    channelId: row.channel_id,
    programTitle: row.program_title,
    startTime: row.scheduled_start,
    endTime: row.scheduled_end,
    programStartTime: row.scheduled_start + (row.start_padding_sec ?? 0),
    programEndTime: row.scheduled_end - (row.end_padding_sec ?? 0),
    isRecording: row.status === 'recording',
    isScheduled: row.status === 'scheduled',
  };
}

/**
 * The recording that covers a programme of a channel: it touches the
 * programme's unpadded span and overlaps it with its padded one. The programme
 * is the uncut one.
 */
export function recordingFor(recordings: readonly ActiveRecording[], channelId: string, program: BlockProgram): ActiveRecording | null {
  const start = Math.floor(toTimeMs(program.start) / 1000);
  const end = Math.floor(toTimeMs(program.end) / 1000);
  return recordings.find((r) =>
    r.channelId === channelId && r.programStartTime <= end && r.programEndTime >= start && r.startTime < end && r.endTime > start,
  ) ?? null;
}

export interface BlockState {
  current: boolean;
  past: boolean;
  /** A click plays the catch-up archive instead of the live channel. */
  catchup: boolean;
}

export function blockState(program: BlockProgram, now: number, catchupAvailable: boolean): BlockState {
  const start = toTimeMs(program.start);
  const end = toTimeMs(program.end);
  const current = start <= now && now < end;
  const past = end < now;
  return { current, past, catchup: catchupAvailable && (past || current) };
}

export function blockClasses(state: BlockState, isRecording: boolean, isScheduled: boolean): string {
  return [
    'program-block',
    'epg-program-block',
    state.current && 'current',
    state.past && 'past',
    isRecording && 'is-recording',
    isScheduled && 'is-scheduled',
    state.catchup && 'catchup-available',
  ].filter(Boolean).join(' ');
}

const INDICATOR_MIN_WIDTH = 60;
const SECOND_LINE_MIN_WIDTH = 200;

/** Which parts a block of the given width holds. */
export function blockContent(width: number, isRecording: boolean, isScheduled: boolean): { indicator: 'recording' | 'scheduled' | null; secondLine: boolean } {
  const roomy = width > INDICATOR_MIN_WIDTH;
  const indicator = roomy && isRecording ? 'recording' : roomy && isScheduled ? 'scheduled' : null;
  return { indicator, secondLine: width > SECOND_LINE_MIN_WIDTH };
}

export interface CatchupRequest {
  title: string;
  /** The start before any EPG shift when known, in milliseconds. */
  startMs: number;
  durationMinutes: number;
}

/** The catch-up request of a block, lasting as long as the block is drawn (its end already cut). */
export function catchupRequest(program: BlockProgram, minimumMinutes = 0): CatchupRequest {
  const start = toTimeMs(program.start);
  const raw = program.raw_start === null || program.raw_start === undefined ? Number.NaN : toTimeMs(program.raw_start);
  const minutes = Math.round((toTimeMs(program.end) - start) / 60_000);
  return { title: program.title ?? '', startMs: Number.isNaN(raw) ? start : raw, durationMinutes: Math.max(minimumMinutes, minutes) };
}

/** Percent of a programme gone by at `now`, 0 to 100. */
export function programProgress(program: BlockProgram, now: number): number {
  const start = toTimeMs(program.start);
  const length = toTimeMs(program.end) - start;
  if (!(length > 0)) return 0;
  return Math.min(100, Math.max(0, ((now - start) / length) * 100));
}

/** Whether the channel's provider keeps past programmes to play again (catch-up). */
export const hasCatchup = (channel: ChannelRow) => channel.tv_archive === true || channel.tv_archive === 1 || channel.tv_archive === '1';
