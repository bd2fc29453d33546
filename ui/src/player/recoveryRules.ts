// The rules of keeping a live stream alive, as functions of plain values: the
// retry settings a user may set (a value out of range keeps the one before),
// what one look at the player's cache says about progress, how long a starved
// buffer is tolerated, the wait before each retry, when a trailer that ended
// counts as finished, and the loading screen's state.
import type { LoadingState } from './playbackItems';

export interface RetrySettings {
  maxRetries: number;
  watchdogMs: number;
  eventBasedReconnect: boolean;
  stallDetection: boolean;
  showLoadingScreen: boolean;
}

export const DEFAULT_RETRY_SETTINGS: RetrySettings = {
  maxRetries: 20,
  watchdogMs: 10_000,
  eventBasedReconnect: false,
  stallDetection: true,
  showLoadingScreen: false,
};

const state = (on: boolean) => (on ? 'enabled' : 'disabled');

/**
 * The settings with the accepted values of `patch` (the store's keys) taken
 * over, and the log line of each change. Out of range or of the wrong type,
 * a value is ignored and the one before stays.
 */
export function acceptRetrySettings(current: RetrySettings, patch: Record<string, unknown>): { next: RetrySettings; lines: string[] } {
  const next = { ...current };
  const lines: string[] = [];
  const watchdog = patch.streamWatchdogSeconds;
  if (typeof watchdog === 'number' && Number.isFinite(watchdog) && watchdog >= 3) {
    next.watchdogMs = watchdog * 1000;
    lines.push(`[Retry] Watchdog threshold updated to ${watchdog}s`);
  }
  const max = patch.streamMaxRetries;
  if (typeof max === 'number' && Number.isFinite(max) && max > 0) {
    next.maxRetries = max;
    lines.push(`[Retry] Max retries updated to ${max}`);
  }
  const flags: [keyof RetrySettings, string, string][] = [
    ['eventBasedReconnect', 'useEventBasedReconnect', '[Retry] Event-based reconnect '],
    ['stallDetection', 'stallDetectionEnabled', '[Retry] Stall detection '],
    ['showLoadingScreen', 'showLoadingScreen', '[Playback] Show loading screen option '],
  ];
  for (const [field, key, line] of flags) {
    const value = patch[key];
    if (typeof value !== 'boolean') continue;
    (next[field] as boolean) = value;
    lines.push(line + state(value));
  }
  return { next, lines };
}

/** How long a starving buffer without cushion is tolerated before the stream counts as dead. */
export function starvationLimitMs(watchdogMs: number): number {
  return Math.min(Math.max(3500, watchdogMs / 2), watchdogMs);
}

/** The seconds counted down before retry `attempt` (1-based). */
export function retryCountdown(attempt: number): number {
  return Math.min(attempt, 5);
}

/** One look at the player: each value absent when its read failed or had the wrong type. */
export interface HealthSample {
  timePos?: number;
  pausedForCache?: boolean;
  bufferingPercent?: number;
  cacheStart?: number;
  cacheEnd?: number;
  cacheDuration?: number;
  readerPts?: number;
  forwardBytes?: number;
  eofReached?: boolean;
  coreIdle?: boolean;
  idleActive?: boolean;
}

export const HEALTH_PROPERTIES = [
  'time-pos', 'paused-for-cache', 'cache-buffering-state', 'demuxer-cache-state', 'eof-reached', 'core-idle', 'idle-active',
] as const;

const unwrap = (value: unknown): unknown =>
  value !== null && typeof value === 'object' && !Array.isArray(value) && 'data' in value ? (value as { data: unknown }).data : value;
const finite = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : undefined);
const flag = (value: unknown) => (typeof value === 'boolean' ? value : undefined);

/** The sample made of the seven reads, in the order of `HEALTH_PROPERTIES` (undefined for a failed read). */
export function healthSample(reads: readonly unknown[]): HealthSample {
  const [time, paused, buffering, cacheRaw, eof, core, idle] = reads.map(unwrap);
  const cache = cacheRaw !== null && typeof cacheRaw === 'object' && !Array.isArray(cacheRaw) ? (cacheRaw as Record<string, unknown>) : {};
  return {
    timePos: finite(time),
    pausedForCache: flag(paused),
    bufferingPercent: finite(buffering),
    cacheStart: finite(cache['cache-start']),
    cacheEnd: finite(cache['cache-end']),
    cacheDuration: finite(cache['cache-duration']),
    readerPts: finite(cache['reader-pts']),
    forwardBytes: finite(cache['fw-bytes']),
    eofReached: flag(eof),
    coreIdle: flag(core),
    idleActive: flag(idle),
  };
}

/** What the health check remembers between looks. */
export interface ProgressMemory {
  timePos: number;
  cacheEnd: number | null;
  forwardBytes: number | null;
}

export interface HealthReading {
  anyProgress: boolean;
  cacheProgressed: boolean;
  cushion: boolean;
  starving: boolean;
  idleOrEof: boolean;
  memory: ProgressMemory;
}

/** What a sample says against the memory of the looks before it, and the memory after it. */
export function readHealth(sample: HealthSample, memory: ProgressMemory): HealthReading {
  const position = sample.timePos ?? memory.timePos;
  const { cacheStart, cacheEnd, cacheDuration, readerPts, forwardBytes } = sample;
  const cached =
    cacheDuration ?? (cacheStart !== undefined && cacheEnd !== undefined ? Math.max(0, cacheEnd - cacheStart) : undefined);
  const positionProgressed = position > memory.timePos + 0.25;
  const cacheProgressed =
    (cacheEnd !== undefined && (memory.cacheEnd === null || cacheEnd > memory.cacheEnd + 0.25)) ||
    (readerPts !== undefined && readerPts > position + 0.5) ||
    (forwardBytes !== undefined && (memory.forwardBytes === null || forwardBytes > memory.forwardBytes));
  const anyProgress = positionProgressed || cacheProgressed;
  return {
    anyProgress,
    cacheProgressed,
    cushion: cached !== undefined && cached > 1.5,
    starving: sample.pausedForCache === true || (sample.bufferingPercent !== undefined && sample.bufferingPercent < 100),
    idleOrEof: sample.eofReached === true || ((sample.coreIdle === true || sample.idleActive === true) && !anyProgress),
    memory: {
      timePos: positionProgressed ? position : memory.timePos,
      cacheEnd: cacheEnd ?? memory.cacheEnd,
      forwardBytes: forwardBytes ?? memory.forwardBytes,
    },
  };
}

export const TRAILER_RETRIES = 2;

/** Whether a trailer that ended after `elapsed` seconds ended naturally, and the threshold it was held to. */
export function trailerEndedNaturally(elapsed: number, duration: number | undefined): { natural: boolean; threshold: number } {
  const threshold = duration !== undefined && duration > 0 ? Math.max(10, duration - 5) : 45;
  return { natural: elapsed >= threshold, threshold };
}

export interface LoadingInputs {
  showLoadingScreen: boolean;
  loading: boolean;
  live: boolean;
  casting: boolean;
  error: boolean;
  playing: boolean;
  position: number;
  pausedForCache: boolean;
}

/** The loading screen's state for these inputs; null keeps the state it has. */
export function nextLoadingState(inputs: LoadingInputs): LoadingState | null {
  if (!inputs.showLoadingScreen) return 'idle';
  if (inputs.loading) return 'loading';
  if (!inputs.live || inputs.casting || inputs.error) return 'idle';
  if (inputs.playing && inputs.position > 0 && !inputs.pausedForCache) return 'idle';
  if (inputs.pausedForCache) return 'buffering';
  return null;
}

/** How long "loading" or "buffering" may last before the stream is shown as unavailable. */
export const UNAVAILABLE_AFTER_MS = 12_000;

/** The state after a look at `now`: "loading" or "buffering" since `since` for too long becomes "unavailable". */
export function agedLoadingState(state: LoadingState, since: number, now: number): LoadingState {
  return (state === 'loading' || state === 'buffering') && now - since > UNAVAILABLE_AFTER_MS ? 'unavailable' : state;
}
