// Keeps a live channel playing without the user: a health check looks at the
// player once a second, and a stream that died (no progress, a starved
// buffer, the player idle) is handed to the next stream of its failover
// group, back to the group's primary at the end, and else reloaded after a
// countdown that grows to 5 s, up to the maximum of the settings. The
// machine is plain code over the `RecoveryPlayer` it is given, so that the
// hook (`usePlaybackRecovery`) only wires it to the player and the screen.
import { logInfo, logWarn } from '../common/logger';
import type { Channel } from '../live';
import {
  acceptRetrySettings, DEFAULT_RETRY_SETTINGS, HEALTH_PROPERTIES, healthSample, type ProgressMemory, readHealth,
  retryCountdown, type RetrySettings, starvationLimitMs, TRAILER_RETRIES, trailerEndedNaturally,
} from './recoveryRules';

export interface RetryState {
  isRetrying: true;
  countdown: number;
  attempt: number;
  maxRetries: number;
}

export interface FailoverState {
  isFailingOver: true;
  fromChannelName: string;
  toChannelName: string;
  attempt: number;
}

export interface RecoveryPlayer {
  getProperty(name: string): Promise<unknown>;
  stop(): Promise<unknown>;
  /** Loads the channel again as a recovery (not a start of the user's); true when the player took it. */
  load(channel: Channel): Promise<boolean>;
  candidates(streamId: string): Promise<Channel[]>;
  primary(streamId: string): Promise<Channel | null>;
  casting(): boolean;
  /** The live channel that plays; null while nothing or an on-demand or catch-up item plays. */
  live(): Channel | null;
  setCurrent(channel: Channel): void;
  userPaused(): boolean;
  /** The error line: null clears it, 'gaveUp' shows that the retries are exhausted. */
  setError(error: null | 'gaveUp'): void;
  setRetryState(state: RetryState | null): void;
  setFailoverState(state: FailoverState | null): void;
  forgetSubtitleChoice(): void;
}

export const HEALTH_MS = 1000;
export const START_GRACE_MS = 5000;
export const RETRY_GRACE_MS = 10_000;

export class StreamRecovery {
  settings: RetrySettings = { ...DEFAULT_RETRY_SETTINGS };
  private attempts = 0;
  private retrying = false;
  private failureDuringRetry = false;
  private established = false;
  private intentionalStop = false;
  private failoverActive = false;
  private switching = false;
  private failureDuringSwitch = false;
  private anchor: Channel | null = null;
  private tried = new Set<string>();
  private lastTarget: string | null = null;
  private switches = 0;
  private handling = false;
  private trailerRetries = 0;
  private memory: ProgressMemory = { timePos: 0, cacheEnd: null, forwardBytes: null };
  private lastProgressAt = 0;
  private starvedSince: number | null = null;
  private graceUntil = 0;
  private checking = false;
  private health: ReturnType<typeof setInterval> | null = null;
  private ticker: ReturnType<typeof setInterval> | null = null;
  // Every start and stop counts here; a countdown or reload of an earlier one does nothing more.
  private epoch = 0;

  constructor(
    private readonly player: RecoveryPlayer,
    private readonly ignoringHttpErrors: () => boolean = () => false,
  ) {}

  /** The accepted values of `patch` taken over; `quiet` when they are the store's, read at start or on a change. */
  applySettings(patch: Record<string, unknown>, quiet = false): void {
    const { next, lines } = acceptRetrySettings(this.settings, patch);
    this.settings = next;
    if (!quiet) for (const line of lines) logInfo(line);
  }

  /** A start of the user's or a stop: every retry and failover walk ends, a countdown is cancelled. */
  reset(): void {
    this.epoch++;
    this.stopTicker();
    this.attempts = 0;
    this.retrying = this.failureDuringRetry = this.established = this.intentionalStop = false;
    this.clearFailover();
    this.handling = false;
    this.trailerRetries = 0;
    this.player.setRetryState(null);
  }

  /** The main player was stopped because the pop-out player took the channel: its death is no failure. */
  stopIntentionally(): void {
    this.reset();
    this.intentionalStop = true;
  }

  /** The health check of a live stream, (re)started with a fresh grace. */
  watch(): void {
    this.unwatch();
    this.resetProgress(START_GRACE_MS);
    this.health = setInterval(() => void this.check(), HEALTH_MS);
  }

  unwatch(): void {
    if (this.health !== null) clearInterval(this.health);
    this.health = null;
  }

  dispose(): void {
    this.reset();
    this.unwatch();
  }

  get watching(): boolean {
    return this.health !== null;
  }

  private resetProgress(graceMs: number, position = this.memory.timePos): void {
    this.memory = { timePos: position, cacheEnd: null, forwardBytes: null };
    this.lastProgressAt = Date.now();
    this.starvedSince = null;
    this.checking = false;
    this.graceUntil = Date.now() + graceMs;
  }

  private async check(): Promise<void> {
    const p = this.player;
    if (this.checking || this.retrying || this.switching || p.userPaused() || Date.now() < this.graceUntil || p.casting()) return;
    if (!this.settings.stallDetection) return;
    this.checking = true;
    try {
      const reads = await Promise.all(HEALTH_PROPERTIES.map((name) => p.getProperty(name).catch(() => undefined)));
      if (!this.checking) return;
      const reading = readHealth(healthSample(reads), this.memory);
      this.memory = reading.memory;
      const now = Date.now();
      if (reading.anyProgress) {
        if (this.attempts > 0 && !this.retrying) {
          logInfo('[Retry] Playback progress detected, resetting retry attempts');
          this.attempts = 0;
        }
        this.established = true;
        this.lastProgressAt = now;
        this.starvedSince = null;
      }
      if (!this.established) return;
      if (reading.idleOrEof) {
        logInfo('[Health] MPV reported idle/eof during live playback, triggering failover/retry');
        void this.handleStreamFailure();
        return;
      }
      if (reading.starving && !reading.cacheProgressed && !reading.cushion) {
        this.starvedSince ??= now;
        const starved = now - this.starvedSince;
        if (starved >= starvationLimitMs(this.settings.watchdogMs)) {
          logInfo(`[Health] MPV buffer starved for ${starved}ms, triggering failover/retry`);
          void this.handleStreamFailure();
          return;
        }
      } else {
        this.starvedSince = null;
      }
      const still = now - this.lastProgressAt;
      if (still >= this.settings.watchdogMs) {
        logInfo(`[Health] No playback or cache progress for ${still}ms, triggering failover/retry`);
        void this.handleStreamFailure();
      }
    } catch (error) {
      logWarn('[Health] MPV health check failed:', String(error));
    } finally {
      this.checking = false;
    }
  }

  /**
   * A player event that reports a dead stream. Only heard with event-based
   * reconnect on: otherwise the health check alone decides, since the player
   * reports ends of files that a live stream recovers from by itself.
   * `trailer` retries an on-demand trailer that ended early; true when it did.
   */
  async onPlayerEvent(name: string, payload: unknown, trailer?: () => Promise<boolean>): Promise<void> {
    if (!this.settings.eventBasedReconnect) return logInfo(`[Retry] Ignoring ${name} event (event-based reconnect disabled)`);
    if (name === 'mpv-http-error') {
      const text = (typeof payload === 'string' ? payload.trim() : '') || 'unknown HTTP error';
      if (this.ignoringHttpErrors()) return logInfo(`[Retry] Ignoring mpv-http-error event for current stream: ${text}`);
      logInfo(`[Retry] Received mpv-http-error event: ${text}`);
    } else {
      logInfo(`[Retry] Received ${name} event`);
    }
    if (name === 'mpv-stream-ended' && trailer !== undefined && (await trailer())) return;
    return this.handleStreamFailure();
  }

  /**
   * A trailer (or a YouTube video) that ended: one that ended well before its
   * length was cut off by its host and is loaded again, at most twice. True
   * when it was retried.
   */
  async retryTrailer(elapsedSeconds: number, duration: number | undefined, reload: () => Promise<void>): Promise<boolean> {
    if (this.intentionalStop || this.player.userPaused() || this.player.casting()) return false;
    const elapsed = Math.round(elapsedSeconds);
    const { natural, threshold } = trailerEndedNaturally(elapsedSeconds, duration);
    if (natural) {
      logInfo(`[Trailer] Stream ended after ${elapsed}s (>= ${threshold}s threshold), treating as natural end`);
      return false;
    }
    if (this.trailerRetries >= TRAILER_RETRIES) {
      logInfo('[Trailer] Stream ended early; max retries reached, giving up');
      return false;
    }
    const n = ++this.trailerRetries;
    logInfo(`[Trailer] Stream ended early (elapsed=${elapsed}s of ${duration ?? 0}s), retrying ${n}/${TRAILER_RETRIES}`);
    await reload().catch((error: unknown) => logWarn('[Trailer] Retry threw:', String(error)));
    return true;
  }

  /** A sign that the live stream died, from the health check or a player event. */
  async handleStreamFailure(): Promise<void> {
    const p = this.player;
    if (p.live() === null) return;
    if (p.casting()) return logInfo('[Retry] Ignoring stream failure — casting is active');
    if (this.intentionalStop) return logInfo('[Retry] Ignoring stream failure — main player was intentionally stopped');
    if (p.userPaused()) return logInfo('[Retry] Ignoring stream failure while user-paused');
    if (this.retrying) {
      this.failureDuringRetry = true;
      return;
    }
    if (!this.established) return logInfo('[Retry] Ignoring stream failure before playback was established');
    if (this.handling) return;
    if (this.switching) {
      this.failureDuringSwitch = true;
      return;
    }
    this.handling = true;
    const epoch = this.epoch;
    try {
      await this.walkFailover(epoch);
    } finally {
      if (epoch === this.epoch) this.handling = false;
    }
  }

  private async walkFailover(epoch: number): Promise<void> {
    const p = this.player;
    const current = p.live();
    if (current === null) return;
    if (this.failoverActive) {
      this.tried.add(current.stream_id);
      if (this.lastTarget !== null) this.tried.add(this.lastTarget);
    } else {
      this.anchor = current;
      this.tried = new Set([current.stream_id]);
    }
    if (await this.walkCandidates(epoch)) return;
    if (epoch !== this.epoch) return;
    const primary = await p.primary((this.anchor ?? current).stream_id).catch(() => null);
    if (epoch !== this.epoch) return;
    if (primary !== null) {
      logInfo('[Failover] End of group reached, rotating back to primary');
      this.anchor = primary;
      this.tried = new Set();
      this.lastTarget = null;
      p.setFailoverState(null);
      if (await this.switchToBackup(primary)) return;
      if (await this.walkCandidates(epoch)) return;
      if (epoch !== this.epoch) return;
      logInfo('[Failover] All backups exhausted, falling back to retry on current stream');
      this.clearFailover();
      return this.scheduleRetry();
    }
    if (this.attempts >= this.settings.maxRetries) return this.giveUp();
    return this.scheduleRetry();
  }

  /** The candidates after the anchor tried in turn; true when one took over. */
  private async walkCandidates(epoch: number): Promise<boolean> {
    const p = this.player;
    while (epoch === this.epoch && p.live() !== null && this.anchor !== null) {
      const candidates = await p.candidates(this.anchor.stream_id).catch(() => [] as Channel[]);
      const next = candidates.find((channel) => !this.tried.has(channel.stream_id));
      if (next === undefined) return false;
      if (await this.switchToBackup(next)) return true;
    }
    return false;
  }

  async switchToBackup(candidate: Channel): Promise<boolean> {
    const p = this.player;
    const from = p.live();
    if (from === null || this.switching) return false;
    if (candidate.stream_id !== from.stream_id) p.forgetSubtitleChoice();
    this.switches++;
    this.failoverActive = this.switching = this.established = true;
    this.lastTarget = candidate.stream_id;
    this.tried.add(candidate.stream_id);
    this.failureDuringSwitch = false;
    logInfo(`[Failover] Switching from "${from.name}" → "${candidate.name}" (attempt ${this.switches})`);
    p.setError(null);
    p.setFailoverState({ isFailingOver: true, fromChannelName: from.name, toChannelName: candidate.name, attempt: this.switches });
    await p.stop().catch(() => undefined);
    p.setCurrent(candidate);
    let ok = false;
    try {
      ok = (await p.load(candidate)) && !this.failureDuringSwitch;
      if (!ok) logInfo(`[Failover] Backup "${candidate.name}" failed to load; trying next candidate`);
    } catch {
      logInfo(`[Failover] Backup "${candidate.name}" threw while loading; trying next candidate`);
    }
    p.setFailoverState(null);
    if (ok) this.resetProgress(START_GRACE_MS, 0);
    this.switching = false;
    return ok;
  }

  private giveUp(): void {
    logInfo('[Retry] Max retries reached, giving up');
    this.player.setError('gaveUp');
    this.player.setRetryState(null);
    this.retrying = this.failureDuringRetry = false;
    this.stopTicker();
    this.unwatch();
  }

  scheduleRetry(): void {
    const p = this.player;
    const channel = p.live();
    const max = this.settings.maxRetries;
    if (channel === null) return;
    if (this.attempts >= max) return this.giveUp();
    const attempt = ++this.attempts;
    const epoch = this.epoch;
    logInfo(`[Retry] Attempt ${attempt}/${max} — stopping MPV frame and starting countdown`);
    void p.stop().catch(() => undefined);
    let countdown = retryCountdown(attempt);
    const publish = () => p.setRetryState({ isRetrying: true, countdown, attempt, maxRetries: max });
    this.retrying = true;
    publish();
    this.stopTicker();
    this.ticker = setInterval(() => {
      countdown--;
      if (countdown > 0) return publish();
      this.stopTicker();
      publish();
      void this.reload(channel, attempt, epoch);
    }, 1000);
  }

  private async reload(channel: Channel, attempt: number, epoch: number): Promise<void> {
    const p = this.player;
    this.resetProgress(RETRY_GRACE_MS);
    this.failureDuringRetry = false;
    let accepted = false;
    try {
      accepted = await p.load(channel);
      if (epoch !== this.epoch) return;
      if (!accepted || this.failureDuringRetry) logInfo(`[Retry] Stream load failed on attempt ${attempt}`);
    } catch (error) {
      if (epoch !== this.epoch) return;
      logWarn(`[Retry] handleLoadStream threw on attempt ${attempt}:`, String(error));
    }
    this.retrying = false;
    if (accepted && !this.failureDuringRetry) {
      logInfo(`[Retry] Stream accepted on attempt ${attempt}; waiting for playback progress`);
      p.setRetryState(null);
      return;
    }
    if (this.attempts >= this.settings.maxRetries) return this.giveUp();
    this.scheduleRetry();
  }

  private stopTicker(): void {
    if (this.ticker !== null) clearInterval(this.ticker);
    this.ticker = null;
  }

  private clearFailover(): void {
    this.failoverActive = this.switching = this.failureDuringSwitch = false;
    this.anchor = null;
    this.tried = new Set();
    this.lastTarget = null;
    this.switches = 0;
    this.player.setFailoverState(null);
  }
}
