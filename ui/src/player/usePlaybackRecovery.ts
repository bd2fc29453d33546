// Getting playback back on its feet: the item that failed asked for again as
// it was first, a resume or catch-up position sought once the stream knows
// its length (retried while the player is not ready for it), a wait on the
// player's cache that never ends given up, and the stop on purpose when the
// channel moves to the pop-out player, which must not count as a stream that
// died.
import { useCallback, useEffect } from 'react';
import { logInfo, logWarn } from '../common/logger';
import { useAppEvents } from '../common/pageEvents';
import { Bridge } from './Bridge';
import type { PlaybackCore } from './usePlaybackCore';

const SEEK_RETRY_MS = 500;
const SEEK_ATTEMPTS = 15;

/**
 * How long an on-demand item may wait on the player's cache without moving
 * before the wait is given up. mpv can wait for good (a seek that left its
 * demuxer waiting on data it never asks for), and its network time-out does
 * not end a wait on a connection that is still there.
 */
export const CACHE_STALL_GIVE_UP_MS = 20_000;
/** The failure a stalled wait ends with; the error screen words it as a stream that did not answer. */
export const CACHE_STALL_ERROR = 'Stream Error: timed out waiting for the stream to buffer';

export function usePlaybackRecovery(core: PlaybackCore, cacheStallMs = CACHE_STALL_GIVE_UP_MS) {
  const { mpv, mpvRef, setLoadingState, again, pendingSeek, seekRetry, latest, clearPendingSeeks, vodInfo, catchupInfo } = core;

  /** The item that failed (or loads), asked for again as it was first. */
  const handleRetry = useCallback(() => {
    const repeat = again.current;
    if (repeat !== null) void repeat();
  }, []);

  // A pending seek waits until the stream knows its length and runs.
  useEffect(() => {
    const pending = pendingSeek.current;
    if (pending === null || seekRetry.current !== null || !(mpv.duration > 0) || mpv.coreIdle) return;
    const target = typeof pending.at === 'number' ? pending.at : pending.at(mpv.duration);
    if (!(target > 0)) {
      pendingSeek.current = null;
      return;
    }
    mpv.setPosition(target);
    logInfo(`[usePlayback] Seeking ${pending.label} to position: ${target} seconds`);
    const attempt = (n: number) => {
      const { playing, vodInfo: item, catchupInfo: catchup } = latest.current;
      if (!playing && pendingSeek.current === null && item === null && catchup === null) {
        logInfo(`[Playback] Aborting seek retry for ${pending.label}: player is no longer active`);
        seekRetry.current = null;
        return;
      }
      Bridge.seek(target).then(
        () => {
          logInfo(`[Playback] Seek for ${pending.label} succeeded at ${target}s (attempt ${n})`);
          pendingSeek.current = null;
          seekRetry.current = null;
        },
        (error: unknown) => {
          if (n >= SEEK_ATTEMPTS) {
            logWarn(`[Playback] Seek for ${pending.label} failed after ${SEEK_ATTEMPTS} attempts:`, String(error));
            pendingSeek.current = null;
            seekRetry.current = null;
            return;
          }
          logWarn(`[Playback] Seek for ${pending.label} failed (attempt ${n}): ${String(error)}. Retrying in 500ms...`);
          seekRetry.current = setTimeout(() => attempt(n + 1), SEEK_RETRY_MS);
        },
      );
    };
    seekRetry.current = setTimeout(() => attempt(1), 0);
  }, [mpv.duration, mpv.coreIdle, mpv]);

  useEffect(() => () => clearPendingSeeks(), [clearPendingSeeks]);

  // An on-demand item (not a recording on this computer's disk) that waits on
  // the cache at one position the whole time is stopped, and says so where
  // the picture was. Live channels have their own stall recovery, and an item
  // the user paused waits for the user. Any move of the position, or the
  // cache filling, starts the wait afresh.
  const onDemand = (vodInfo !== null && vodInfo.type !== 'recording') || catchupInfo !== null;
  useEffect(() => {
    if (!onDemand || !mpv.pausedForCache || !mpv.playing) return;
    const timer = setTimeout(() => {
      logWarn(`[Playback] The player waited on its cache at ${mpv.position}s for ${cacheStallMs} ms: giving up`);
      clearPendingSeeks();
      mpvRef.current.setPlaying(false);
      mpvRef.current.setError(CACHE_STALL_ERROR);
      void Bridge.stop().catch(() => undefined);
    }, cacheStallMs);
    return () => clearTimeout(timer);
  }, [onDemand, mpv.pausedForCache, mpv.playing, mpv.position, cacheStallMs, clearPendingSeeks]);

  // The main channel moving to the pop-out player stops this one on purpose.
  useAppEvents({
    'zelmo:intentional-stop': () => {
      logInfo('[Playback] Received intentional-stop signal — suppressing next stream-death retry');
      mpvRef.current.setPlaying(false);
      setLoadingState('idle');
    },
  });

  return { handleRetry };
}
