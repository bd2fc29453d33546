import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Channel } from '../live';
import {
  acceptRetrySettings, agedLoadingState, DEFAULT_RETRY_SETTINGS, nextLoadingState, starvationLimitMs, trailerEndedNaturally,
} from './recoveryRules';
import { type FailoverState, type RecoveryPlayer, type RetryState, StreamRecovery } from './streamRecovery';

const lines = vi.hoisted(() => [] as string[]);
vi.mock('../common/logger', () => ({
  logInfo: (...args: unknown[]) => lines.push(args.join(' ')),
  logWarn: (...args: unknown[]) => lines.push(args.join(' ')),
}));

const channel = (id: string): Channel => ({ stream_id: id, name: `Channel ${id}`, source_id: 's1', direct_url: `http://127.0.0.1/${id}` }) as Channel;

describe('retry rules', () => {
  it.each([[10, 5000], [3, 3000], [20, 10000]])('a watchdog of %i s tolerates starvation for %i ms', (seconds, ms) => {
    const { next } = acceptRetrySettings(DEFAULT_RETRY_SETTINGS, { streamWatchdogSeconds: seconds });
    expect(starvationLimitMs(next.watchdogMs)).toBe(ms);
  });

  it.each<[Record<string, unknown>, Partial<typeof DEFAULT_RETRY_SETTINGS>, string[]]>([
    [{ streamWatchdogSeconds: 2, streamMaxRetries: 0 }, {}, []],
    [{ streamWatchdogSeconds: '7', streamMaxRetries: -1 }, {}, []],
    [{ streamWatchdogSeconds: 3, streamMaxRetries: 5 }, { watchdogMs: 3000, maxRetries: 5 }, ['[Retry] Watchdog threshold updated to 3s', '[Retry] Max retries updated to 5']],
    [{ useEventBasedReconnect: true, stallDetectionEnabled: false, showLoadingScreen: true },
      { eventBasedReconnect: true, stallDetection: false, showLoadingScreen: true },
      ['[Retry] Event-based reconnect enabled', '[Retry] Stall detection disabled', '[Playback] Show loading screen option enabled']],
  ])('settings %j', (patch, changed, log) => {
    expect(acceptRetrySettings(DEFAULT_RETRY_SETTINGS, patch)).toEqual({ next: { ...DEFAULT_RETRY_SETTINGS, ...changed }, lines: log });
  });

  it.each([[44, undefined, false], [45, undefined, true], [9, 12, false], [10, 12, true]])(
    'a trailer ending after %i s of %s is natural: %s',
    (elapsed, duration, natural) => expect(trailerEndedNaturally(elapsed, duration).natural).toBe(natural),
  );

  const loading = { showLoadingScreen: true, loading: false, live: true, casting: false, error: false, playing: false, position: 0, pausedForCache: false };
  it.each<[Partial<typeof loading>, string | null]>([
    [{ showLoadingScreen: false, loading: true }, 'idle'],
    [{ loading: true }, 'loading'],
    [{ live: false }, 'idle'],
    [{ error: true }, 'idle'],
    [{ playing: true, position: 3 }, 'idle'],
    [{ playing: true, position: 3, pausedForCache: true }, 'buffering'],
    [{}, null],
  ])('loading screen %j', (inputs, state) => expect(nextLoadingState({ ...loading, ...inputs })).toBe(state));

  it('shows the stream as unavailable after 12 s of loading', () => {
    expect(agedLoadingState('loading', 0, 12_000)).toBe('loading');
    expect(agedLoadingState('loading', 0, 12_001)).toBe('unavailable');
    expect(agedLoadingState('idle', 0, 60_000)).toBe('idle');
  });
});

describe('the recovery of a live stream', () => {
  let live: Channel | null;
  let paused: boolean;
  let casting: boolean;
  let timePos: number;
  let flags: Record<string, unknown>;
  let loads: string[];
  let loadAnswer: (c: Channel) => boolean;
  let retries: (RetryState | null)[];
  let failovers: (FailoverState | null)[];
  let errors: (string | null)[];
  let group: Channel[];
  let primaryOfGroup: Channel | null;
  let recovery: StreamRecovery;

  beforeEach(() => {
    vi.useFakeTimers();
    lines.length = 0;
    live = channel('a');
    paused = casting = false;
    timePos = 0;
    flags = { 'core-idle': false };
    loads = [];
    loadAnswer = () => false;
    retries = [];
    failovers = [];
    errors = [];
    group = [];
    primaryOfGroup = null;
    const player: RecoveryPlayer = {
      getProperty: async (name) => (name === 'time-pos' ? timePos : flags[name]),
      stop: async () => undefined,
      load: async (c) => {
        loads.push(c.stream_id);
        return loadAnswer(c);
      },
      candidates: async (id) => group.slice(group.findIndex((c) => c.stream_id === id) + 1),
      primary: async () => primaryOfGroup,
      casting: () => casting,
      live: () => live,
      setCurrent: (c) => (live = c),
      userPaused: () => paused,
      setError: (e) => errors.push(e),
      setRetryState: (s) => retries.push(s),
      setFailoverState: (s) => failovers.push(s),
      forgetSubtitleChoice: () => undefined,
    };
    recovery = new StreamRecovery(player);
  });
  afterEach(() => {
    recovery.dispose();
    vi.useRealTimers();
  });

  /** Plays for a few seconds past the grace, so that the stream is established. */
  async function establish() {
    recovery.watch();
    for (let s = 0; s < 7; s++) {
      timePos += 1;
      await vi.advanceTimersByTimeAsync(1000);
    }
  }

  const countdownsStarted = () => retries.filter((r) => r !== null && r.countdown === Math.min(r.attempt, 5)).map((r) => r?.countdown);

  it('counts down 1, 2, 3, 4, 5, 5 s and gives up with the final text at the end', async () => {
    await establish();
    recovery.unwatch();
    await recovery.handleStreamFailure();
    await vi.advanceTimersByTimeAsync(200_000);
    expect(countdownsStarted().slice(0, 6)).toEqual([1, 2, 3, 4, 5, 5]);
    expect(loads).toHaveLength(20);
    expect(errors).toEqual(['gaveUp']);
    expect(lines).toContain('[Retry] Max retries reached, giving up');
    expect(recovery.watching).toBe(false);
  });

  it('resets the attempts once playback progresses after an accepted reload', async () => {
    await establish();
    loadAnswer = () => true;
    await recovery.handleStreamFailure();
    await vi.advanceTimersByTimeAsync(1000);
    expect(lines).toContain('[Retry] Stream accepted on attempt 1; waiting for playback progress');
    // Accepted is not yet playing: the attempts go on counting until progress shows.
    await recovery.handleStreamFailure();
    await vi.advanceTimersByTimeAsync(2000);
    expect(loads).toEqual(['a', 'a']);
    expect(lines).toContain('[Retry] Stream accepted on attempt 2; waiting for playback progress');
    for (let s = 0; s < 12; s++) {
      timePos += 1;
      await vi.advanceTimersByTimeAsync(1000);
    }
    expect(lines).toContain('[Retry] Playback progress detected, resetting retry attempts');
    retries.length = 0;
    await recovery.handleStreamFailure();
    expect(retries[0]).toMatchObject({ attempt: 1, countdown: 1 });
  });

  it('finds a stall with the health check and a dead player by its idle flag', async () => {
    await establish();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(lines.some((l) => l.startsWith('[Health] No playback or cache progress for 10'))).toBe(true);
    expect(retries[0]).toMatchObject({ attempt: 1 });
  });

  it.each<[string, Record<string, unknown>, number, string]>([
    // The starvation is counted from the first look that sees it, 1 s after the last progress.
    ['a starved buffer after the starvation limit', { 'paused-for-cache': true }, 6000, '[Health] MPV buffer starved for 5000ms'],
    ['a starved buffer as a buffering state', { 'cache-buffering-state': { data: 40 } }, 6000, '[Health] MPV buffer starved for 5000ms'],
    ['an idle player at once', { 'idle-active': true }, 1000, '[Health] MPV reported idle/eof during live playback'],
    ['a flag sent as text counts as absent: the watchdog decides', { 'idle-active': 'yes', 'paused-for-cache': 'yes' }, 10_000, '[Health] No playback or cache progress for 10'],
  ])('the health check finds %s', async (_name, reported, afterMs, line) => {
    await establish();
    Object.assign(flags, reported);
    await vi.advanceTimersByTimeAsync(afterMs - 1000);
    expect(retries).toEqual([]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(lines.some((l) => l.startsWith(line))).toBe(true);
    expect(retries[0]).toMatchObject({ attempt: 1 });
  });

  it.each<[string, () => void, string]>([
    ['before playback was established', () => undefined, '[Retry] Ignoring stream failure before playback was established'],
    ['while casting', () => (casting = true), '[Retry] Ignoring stream failure — casting is active'],
    ['after an intentional stop', () => recovery.stopIntentionally(), '[Retry] Ignoring stream failure — main player was intentionally stopped'],
    ['while the user paused', () => (paused = true), '[Retry] Ignoring stream failure while user-paused'],
  ])('ignores a failure %s', async (name, arrange, line) => {
    if (name !== 'before playback was established') await establish();
    // Casting and a pause come first in the order, before the established test.
    if (name === 'after an intentional stop') casting = false;
    arrange();
    await recovery.handleStreamFailure();
    await vi.advanceTimersByTimeAsync(5000);
    expect(lines).toContain(line);
    expect(loads).toEqual([]);
  });

  it('walks a group of three from the second to the third, back to the primary, then retries', async () => {
    group = [channel('a'), channel('b'), channel('c')];
    primaryOfGroup = group[0];
    live = group[1];
    await establish();
    recovery.unwatch();
    await recovery.handleStreamFailure();
    expect(loads).toEqual(['c', 'a', 'b', 'c']);
    expect(lines).toContain('[Failover] Switching from "Channel b" → "Channel c" (attempt 1)');
    expect(lines).toContain('[Failover] End of group reached, rotating back to primary');
    expect(lines).toContain('[Failover] All backups exhausted, falling back to retry on current stream');
    expect(failovers.filter((f) => f !== null).map((f) => f?.toChannelName)).toEqual(['Channel c', 'Channel a', 'Channel b', 'Channel c']);
    await vi.advanceTimersByTimeAsync(1000);
    expect(loads.at(-1)).toBe('c');
  });

  it('stays on a backup that loads and continues from the same anchor at its failure', async () => {
    group = [channel('a'), channel('b'), channel('c')];
    primaryOfGroup = group[0];
    loadAnswer = (c) => c.stream_id === 'b';
    await establish();
    recovery.unwatch();
    await recovery.handleStreamFailure();
    expect(live?.stream_id).toBe('b');
    loadAnswer = () => false;
    await recovery.handleStreamFailure();
    expect(loads).toEqual(['b', 'c', 'a', 'b', 'c']);
  });

  it('reloads nothing after a stop during the countdown', async () => {
    await establish();
    recovery.unwatch();
    await recovery.handleStreamFailure();
    recovery.reset();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(loads).toEqual([]);
    expect(retries.at(-1)).toBeNull();
  });

  it('loads a trailer that ended early again at most twice and leaves one that ended near its length', async () => {
    const reload = vi.fn(async () => undefined);
    expect(await recovery.retryTrailer(116, 120, reload)).toBe(false);
    expect(lines).toContain('[Trailer] Stream ended after 116s (>= 115s threshold), treating as natural end');
    const early = [await recovery.retryTrailer(30, 120, reload), await recovery.retryTrailer(30, 120, reload), await recovery.retryTrailer(30, 120, reload)];
    expect(early).toEqual([true, true, false]);
    expect(reload).toHaveBeenCalledTimes(2);
    expect(lines).toContain('[Trailer] Stream ended early (elapsed=30s of 120s), retrying 2/2');
    expect(lines).toContain('[Trailer] Stream ended early; max retries reached, giving up');
    recovery.reset();
    expect(await recovery.retryTrailer(30, 120, reload)).toBe(true);
  });

  it('leaves player failure events to the health check while event-based reconnect is off', async () => {
    await establish();
    await recovery.onPlayerEvent('mpv-end-file-error', 'x');
    expect(lines).toContain('[Retry] Ignoring mpv-end-file-error event (event-based reconnect disabled)');
    expect(retries).toEqual([]);
    recovery.applySettings({ useEventBasedReconnect: true });
    await recovery.onPlayerEvent('mpv-end-file-error', 'x');
    expect(retries[0]).toMatchObject({ attempt: 1 });
  });
});
