// What the now-playing bar shows and what a click on its seek bar means, as
// plain functions of what plays: the bar only draws their answers.
import type { TimeshiftReport } from './useTimeshiftState';
import { usableTimeshiftReport } from './useTimeshiftState';

/** Behind the live edge by less than this, time-shift counts as live. */
export const LIVE_EDGE_SECONDS = 5;

export const ASPECT_MODES = ['fit', 'fill', 'stretch', '4:3', '16:9'] as const;
export const PLAYBACK_SPEEDS = [1, 1.25, 1.5, 1.75, 2] as const;

/** "4:3" and "16:9" name themselves; the other modes are capitalised. */
export function aspectLabel(mode: string): string {
  return /^\d/.test(mode) ? mode : mode.charAt(0).toUpperCase() + mode.slice(1);
}

const two = (n: number) => String(n).padStart(2, '0');

/** A player time as "m:ss" or "h:mm:ss"; anything unreadable or negative is "0:00". */
export function formatPlaybackTime(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds < 0) return '0:00';
  const h = Math.floor(seconds / 3600);
  const m = Math.floor((seconds % 3600) / 60);
  const s = Math.floor(seconds % 60);
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`;
}

/** The channel record as far as the bar reads it. */
export interface BarChannel {
  stream_id: string;
  source_id?: string;
  name?: string;
  tv_archive?: number | boolean | string | null;
}

/** On-demand placeholders: the "vod" channel and recordings. */
export function isVodChannel(channel: BarChannel | null): boolean {
  if (channel === null) return false;
  return channel.stream_id === 'vod' || channel.stream_id.startsWith('recording_');
}

export function hasArchive(channel: BarChannel | null): boolean {
  const flag = channel?.tv_archive;
  return flag === true || flag === 1 || flag === '1';
}

export interface BarProgram {
  title: string;
  startMs: number;
  /** The start before any EPG shift, when known. */
  rawStartMs?: number;
  endMs: number;
  description?: string;
}

export interface SeekContext {
  channel: BarChannel | null;
  /** On-demand or catch-up: the position runs over a known duration. */
  onDemand: boolean;
  duration: number;
  timeshift: TimeshiftReport | null;
  program: BarProgram | null;
  now: number;
}

export type SeekTarget =
  | { kind: 'seek'; seconds: number }
  | { kind: 'catchup'; program: BarProgram; startMs: number; lengthMinutes: number; offsetSeconds: number }
  | { kind: 'none' };

export type SeekMode = 'ondemand' | 'timeshift' | 'archive' | 'none';

/** Which mapping the bar uses; time-shift wins over the archive. */
export function seekMode(context: SeekContext): SeekMode {
  if (context.onDemand) return 'ondemand';
  if (usableTimeshiftReport(context.timeshift)) return 'timeshift';
  if (hasArchive(context.channel) && context.program !== null) return 'archive';
  return 'none';
}

/** Minutes of the programme gone by, at least one: the length of its catch-up. */
export function archiveMinutes(program: BarProgram, now: number): number {
  return Math.max(1, Math.ceil((now - program.startMs) / 60_000));
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/** What a point of the bar, 0 at its left edge and 1 at its right, seeks to. */
export function seekTarget(context: SeekContext, fraction: number, mode: SeekMode = seekMode(context)): SeekTarget {
  const f = clamp(Number.isFinite(fraction) ? fraction : 0, 0, 1);
  if (mode === 'ondemand') return { kind: 'seek', seconds: f * (context.duration > 0 ? context.duration : 0) };
  if (mode === 'timeshift' && context.timeshift !== null) {
    const { cacheStart, cacheEnd, cachedDuration } = context.timeshift;
    return { kind: 'seek', seconds: clamp(cacheStart + f * cachedDuration, cacheStart, Math.max(cacheStart, cacheEnd - 1)) };
  }
  if (mode === 'archive' && context.program !== null) {
    const program = context.program;
    const lengthMinutes = archiveMinutes(program, context.now);
    return {
      kind: 'catchup',
      program,
      startMs: program.rawStartMs ?? program.startMs,
      lengthMinutes,
      offsetSeconds: f * lengthMinutes * 60,
    };
  }
  return { kind: 'none' };
}

/** The mute button's symbol: muted, loud above 50, else quiet. */
export function volumeIcon(muted: boolean, volume: number): string {
  return muted || volume === 0 ? '🔇' : volume > 50 ? '🔊' : '🔉';
}

/** The small bars' seek over a time-shift cache: a fraction of the cached window, from its start. */
export function cacheSeekSeconds(report: Pick<TimeshiftReport, 'cacheStart' | 'cachedDuration'>, fraction: number): number {
  return report.cacheStart + clamp(Number.isFinite(fraction) ? fraction : 0, 0, 1) * report.cachedDuration;
}

/** How far into the cached window the position stands, 0..1. */
export function cacheFill(report: Pick<TimeshiftReport, 'cacheStart' | 'cachedDuration' | 'timePos'>): number {
  return report.cachedDuration > 0 ? clamp((report.timePos - report.cacheStart) / report.cachedDuration, 0, 1) : 0;
}

/** The live edge a "LIVE" button seeks to. */
export function liveEdgeSeconds(report: TimeshiftReport, liveBufferOffset: number): number {
  return Math.max(0, report.cacheEnd - (Number(liveBufferOffset) || 0));
}

export function programProgress(program: BarProgram, now: number): { percent: number; minutesLeft: number } {
  const length = program.endMs - program.startMs;
  const percent = length > 0 ? clamp(((now - program.startMs) / length) * 100, 0, 100) : 0;
  return { percent, minutesLeft: Math.max(0, Math.ceil((program.endMs - now) / 60_000)) };
}

export type Remaining =
  | { kind: 'live' }
  | { kind: 'behind'; seconds: number }
  | { kind: 'time'; seconds: number }
  | { kind: 'left'; minutes: number }
  | { kind: 'none' };

/** The clean layout's labels and fill for what plays. */
export function seekBarLabels(context: SeekContext & { position: number }): { elapsed: number; fill: number; remaining: Remaining } {
  const mode = seekMode(context);
  if (mode === 'ondemand') {
    const fill = context.duration > 0 ? clamp(context.position / context.duration, 0, 1) : 0;
    return { elapsed: context.position, fill, remaining: { kind: 'time', seconds: Math.max(0, context.duration - context.position) } };
  }
  if (mode === 'timeshift' && context.timeshift !== null) {
    const { timePos, cacheStart, cachedDuration, behindLive } = context.timeshift;
    return {
      elapsed: timePos - cacheStart,
      fill: clamp((timePos - cacheStart) / cachedDuration, 0, 1),
      remaining: behindLive < LIVE_EDGE_SECONDS ? { kind: 'live' } : { kind: 'behind', seconds: behindLive },
    };
  }
  const elapsed = context.position > 0 ? context.position : 0;
  if (context.program === null) return { elapsed, fill: 0, remaining: { kind: 'live' } };
  const progress = programProgress(context.program, context.now);
  return { elapsed, fill: progress.percent / 100, remaining: { kind: 'left', minutes: progress.minutesLeft } };
}

/** The classic layout's choice for a live channel with both a time-shift cache and an archive. */
export type ScrubMode = 'timeshift' | 'epgcatchup';

export interface ClassicSeek {
  mode: SeekMode;
  /** Absent where the row shows no elapsed time. */
  elapsed: number | null;
  fill: number;
  remaining: Remaining;
  /** The other scrub mode the row offers a switch to, when both apply. */
  switchTo: ScrubMode | null;
}

/**
 * The classic layout's seek row: on-demand as in the clean layout; for live
 * the scrub mode decides between the cached window and the programme's
 * archive when both apply, else whichever applies is used.
 */
export function classicSeek(context: SeekContext & { position: number }, scrub: ScrubMode): ClassicSeek {
  const mode = seekMode(context);
  if (mode === 'ondemand') return { ...seekBarLabels(context), mode, switchTo: null };
  const archive = hasArchive(context.channel) && context.program !== null;
  const cached = mode === 'timeshift' && context.timeshift !== null ? context.timeshift : null;
  if (cached !== null && !(archive && scrub === 'epgcatchup')) {
    return {
      mode,
      elapsed: cached.timePos - cached.cacheStart,
      fill: clamp((cached.timePos - cached.cacheStart) / cached.cachedDuration, 0, 1),
      remaining: { kind: 'behind', seconds: cached.behindLive },
      switchTo: archive ? 'epgcatchup' : null,
    };
  }
  if (archive && context.program !== null) {
    // The archive runs up to now: the bar is full and nothing is left of it.
    return {
      mode: 'archive',
      elapsed: Math.max(0, (context.now - context.program.startMs) / 1000),
      fill: 1,
      remaining: { kind: 'time', seconds: 0 },
      switchTo: cached !== null ? 'timeshift' : null,
    };
  }
  if (context.program === null) return { mode: 'none', elapsed: null, fill: 0, remaining: { kind: 'none' }, switchTo: null };
  const progress = programProgress(context.program, context.now);
  return { mode: 'none', elapsed: null, fill: progress.percent / 100, remaining: { kind: 'left', minutes: progress.minutesLeft }, switchTo: null };
}

export interface StepContext {
  /** The on-demand item is the current entry of the active playlist. */
  inPlaylist: boolean;
  /** A Jellyfin queue of the item: its length and the item's place in it. */
  queue: { length: number; index: number } | null;
  live: boolean;
  episode: boolean;
  /** For an episode of the local library: whether one comes before / after it. */
  libraryNeighbours?: { previous: boolean; next: boolean };
  has: { playlistPrevious: boolean; playlistNext: boolean; channelUp: boolean; channelDown: boolean };
}

export interface StepButton {
  act: 'playlistPrevious' | 'playlistNext' | 'channelUp' | 'channelDown';
  /** The tooltip key of the clean layout; the classic one differs only for live channels. */
  key: string;
  classicKey: string;
  disabled: boolean;
}

/** The previous and next buttons the bar shows, or null where none shows. */
export function stepButtons(context: StepContext): { previous: StepButton | null; next: StepButton | null } {
  const { has } = context;
  if (context.inPlaylist) {
    const button = (act: StepButton['act'], key: string): StepButton => ({ act, key, classicKey: key, disabled: false });
    return {
      previous: has.playlistPrevious ? button('playlistPrevious', 'previousPlaylistItem') : null,
      next: has.playlistNext ? button('playlistNext', 'nextPlaylistItem') : null,
    };
  }
  if (context.queue !== null && context.queue.length > 1) {
    const { index, length } = context.queue;
    return {
      previous: has.channelUp && index > 0 ? { act: 'channelUp', key: 'previousPlaylistItem', classicKey: 'previousPlaylistItem', disabled: false } : null,
      next: has.channelDown && index < length - 1 ? { act: 'channelDown', key: 'nextPlaylistItem', classicKey: 'nextPlaylistItem', disabled: false } : null,
    };
  }
  if (context.live) {
    return {
      previous: has.channelUp ? { act: 'channelUp', key: 'previousChannel', classicKey: 'previousChannelUp', disabled: false } : null,
      next: has.channelDown ? { act: 'channelDown', key: 'nextChannel', classicKey: 'nextChannelDown', disabled: false } : null,
    };
  }
  if (context.episode) {
    const around = context.libraryNeighbours;
    return {
      previous: has.channelUp ? { act: 'channelUp', key: 'previousEpisode', classicKey: 'previousEpisode', disabled: around?.previous === false } : null,
      next: has.channelDown ? { act: 'channelDown', key: 'nextEpisode', classicKey: 'nextEpisode', disabled: around?.next === false } : null,
    };
  }
  return { previous: null, next: null };
}
