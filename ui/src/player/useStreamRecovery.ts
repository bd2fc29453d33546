// The live-stream recovery wired to the player and the screen: the machine of
// `streamRecovery.ts` reads the player through the bridge, walks the failover
// groups, reloads through the live start (`handleLoadStream`, given once the
// live hook exists), and publishes the retry countdown, the backup being
// tried and the loading screen's state. It follows the retry settings of the
// store and of "zelmo:retry-settings-changed".
import { useCallback, useEffect, useRef, useState } from 'react';
import i18next from 'i18next';
import { isDesktopShell, listenAll } from '../bridge';
import { logWarn } from '../common/logger';
import { useAppEvents } from '../common/pageEvents';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { getFailoverCandidates, getFailoverPrimary } from '../failover';
import type { Channel } from '../live';
import { Bridge } from './Bridge';
import { getIsCasting } from './casting';
import { loadWithFallback } from './loadWithFallback';
import { isYouTubeUrl } from './predicates';
import { resolvePlayUrl } from '../sources';
import { agedLoadingState, nextLoadingState } from './recoveryRules';
import { type FailoverState, type RetryState, StreamRecovery } from './streamRecovery';
import { forgetSubtitleIntent } from './subtitleProperties';
import { type PlaybackCore, STATUS_SUPPRESSION_MS } from './usePlaybackCore';

const RETRY_KEYS = ['streamMaxRetries', 'streamWatchdogSeconds', 'useEventBasedReconnect', 'stallDetectionEnabled', 'showLoadingScreen'] as const;
const FAILURE_EVENTS = ['mpv-stream-ended', 'mpv-end-file-error', 'mpv-http-error', 'mpv-error'] as const;

function storedRetrySettings(): Record<string, unknown> {
  const values = useSettingsStore.getState() as unknown as Record<string, unknown>;
  return Object.fromEntries(RETRY_KEYS.map((key) => [key, values[key]]));
}

export function useStreamRecovery(core: PlaybackCore) {
  const {
    mpv, mpvRef, currentChannel, setCurrentChannel, vodInfo, catchupInfo, userPausedRef, loadingState, setLoadingState,
    channelLoading, pendingSeek, player,
  } = core;
  const [retryState, setRetryState] = useState<RetryState | null>(null);
  const [failoverState, setFailoverState] = useState<FailoverState | null>(null);
  const load = useRef<((channel: Channel) => Promise<boolean>) | null>(null);
  const live = useRef<Channel | null>(null);
  live.current = vodInfo === null && catchupInfo === null ? currentChannel : null;

  const recovery = useRef<StreamRecovery | null>(null);
  recovery.current ??= new StreamRecovery(
    {
      getProperty: (name) => Bridge.getProperty(name),
      stop: () => Bridge.stop(),
      load: async (channel) => (load.current === null ? false : load.current(channel)),
      candidates: getFailoverCandidates,
      primary: getFailoverPrimary,
      casting: getIsCasting,
      live: () => live.current,
      setCurrent: (channel) => {
        live.current = channel;
        setCurrentChannel(channel);
      },
      userPaused: () => userPausedRef.current,
      setError: (error) => mpvRef.current.setError(error === null ? null : i18next.t('player:streamUnavailableMaxRetries')),
      setRetryState,
      setFailoverState,
      forgetSubtitleChoice: forgetSubtitleIntent,
    },
    () => mpvRef.current.isIgnoringHttpErrors(),
  );
  const machine = recovery.current;

  /** The live start the machine reloads through. */
  const attachLoad = useCallback((loader: (channel: Channel) => Promise<boolean>) => {
    load.current = loader;
  }, []);

  // The retry settings at mount and whenever the store changes.
  useEffect(() => {
    machine.applySettings(storedRetrySettings(), true);
    const unsubscribe = useSettingsStore.subscribe(() => machine.applySettings(storedRetrySettings(), true));
    return () => {
      unsubscribe();
      machine.dispose();
    };
  }, [machine]);

  useAppEvents({
    'zelmo:retry-settings-changed': (detail) => machine.applySettings((detail ?? {}) as Record<string, unknown>),
    'zelmo:intentional-stop': () => machine.stopIntentionally(),
  });

  // The health check runs while a live channel is current, afresh for each stream.
  const liveStream = live.current?.stream_id ?? null;
  useEffect(() => {
    if (liveStream === null) {
      machine.unwatch();
      return;
    }
    machine.watch();
    return () => machine.unwatch();
  }, [liveStream, machine]);

  // A trailer's or YouTube video's start, from which an early end is measured.
  const trailerStart = useRef(0);
  useEffect(() => {
    trailerStart.current = Date.now();
  }, [vodInfo?.url]);
  const latestVod = useRef(vodInfo);
  latestVod.current = vodInfo;

  /** The trailer that plays, when it ended early: loaded again from its address resolved afresh. */
  const retryTrailer = useCallback(async (): Promise<boolean> => {
    const item = latestVod.current;
    if (item === null || !(item.source_id === 'trailer' || isYouTubeUrl(item.url))) return false;
    const m = mpvRef.current;
    const duration = m.duration > 0 ? m.duration : undefined;
    return machine.retryTrailer((Date.now() - trailerStart.current) / 1000, duration, async () => {
      const resolved = await resolvePlayUrl(item.source_id, item.url);
      if (resolved.url.startsWith('infoHash:')) return;
      m.suppressStatusUpdates(STATUS_SUPPRESSION_MS);
      m.setIgnoreHttpErrors(true);
      m.setPosition(0);
      m.setDuration(0);
      pendingSeek.current = null;
      trailerStart.current = Date.now();
      const result = await loadWithFallback(player.current, resolved.url, false, resolved.userAgent);
      if (!result.success) return logWarn('[Trailer] Retry failed to load:', result.error ?? '');
      m.setPlaying(true);
      if (!getIsCasting()) Bridge.play().catch(() => undefined);
    });
  }, [machine]);

  useEffect(() => {
    if (!isDesktopShell()) return;
    const listeners = listenAll(
      FAILURE_EVENTS.map((name) => [name, (payload: unknown) => void machine.onPlayerEvent(name, payload, retryTrailer)]),
    );
    return () => listeners.stop();
  }, [machine, retryTrailer]);

  // The loading screen's state, aged into "unavailable" by a 1 s watch.
  const since = useRef(Date.now());
  useEffect(() => {
    const next = nextLoadingState({
      showLoadingScreen: machine.settings.showLoadingScreen,
      loading: channelLoading,
      live: live.current !== null,
      casting: getIsCasting(),
      error: mpv.error !== null && mpv.error !== '',
      playing: mpv.playing,
      position: mpv.position,
      pausedForCache: mpv.pausedForCache,
    });
    if (channelLoading) since.current = Date.now();
    if (next !== null) setLoadingState((state) => (state === next ? state : next));
  }, [currentChannel, channelLoading, mpv.playing, mpv.position, mpv.pausedForCache, mpv.error, vodInfo, catchupInfo]);
  useEffect(() => {
    since.current = Date.now();
    if (loadingState === 'idle' || loadingState === 'unavailable') return;
    const watch = setInterval(() => setLoadingState((state) => agedLoadingState(state, since.current, Date.now())), 1000);
    return () => clearInterval(watch);
  }, [loadingState]);

  return { retryState, failoverState, recovery: machine, attachLoad };
}
