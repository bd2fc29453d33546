// The player's state as the interface holds it, made from the desktop's
// player events. Mounted once by the shell: it registers the listeners,
// starts the engine once the settings are loaded, and gives the playback
// orchestration two levers for the start of a stream: a short window in which
// status reports are ignored, and the deferral of HTTP errors of sources
// known to send spurious ones.
import { useCallback, useEffect, useRef, useState, type Dispatch, type SetStateAction } from 'react';
import i18next from 'i18next';
import { invoke, isDesktopShell, listenAll } from '../bridge';
import { localizeNativeError } from '../i18n';
import { logInfo } from '../common/logger';
import { Bridge } from './Bridge';
import { rememberVolume } from './rememberedVolume';
import {
  AudioOnlyDebouncer,
  errorAfterPlayerError,
  formatVerdict,
  storedStartVolume,
  trackVerdict,
} from './statusRules';

export interface MpvStatusPayload {
  playing?: boolean;
  volume?: number | null;
  muted?: boolean;
  position?: number | null;
  duration?: number | null;
  pausedForCache?: boolean;
  coreIdle?: boolean;
  videoTrackId?: unknown;
  videoFormat?: unknown;
}

export interface EndFilePayload {
  reason?: string;
  position?: number | null;
  duration?: number | null;
  fileError?: string;
}

export interface MpvStateOptions {
  timeshiftEnabled: boolean;
  timeshiftCacheBytes: number;
  settingsLoaded: boolean;
  onEndFile?: (payload: EndFilePayload) => void;
  onReady?: () => void;
}

export const HTTP_ERROR_DEFERRAL_MS = 5000;

const mapped = (text: string) => localizeNativeError(text) || text;

export function useMpvState(options: MpvStateOptions) {
  const [mpvReady, setMpvReady] = useState(false);
  const [playing, setPlaying] = useState(false);
  const [volume, setVolumeState] = useState(storedStartVolume);
  const [muted, setMuted] = useState(false);
  const [position, setPosition] = useState(0);
  const [duration, setDuration] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [pausedForCache, setPausedForCache] = useState(false);
  const [coreIdle, setCoreIdle] = useState(true);
  const [isAudioOnly, setIsAudioOnly] = useState(false);
  // Whether the playback of the file asked for has started (its first frame is due).
  const [started, setStartedState] = useState(false);

  const volumeDraggingRef = useRef(false);
  const seekingRef = useRef(false);
  const inner = useRef({
    suppressUntil: 0,
    streamStarted: false,
    // Whether the player has loaded a file since the last start was asked for:
    // until it has, a late status or playback start of the file being left
    // says nothing about the one asked for.
    fileLoaded: false,
    volumeConfirmed: false,
    ignoreHttpErrors: false,
    deferredHttpError: null as string | null,
    deferralTimer: null as ReturnType<typeof setTimeout> | null,
    debouncer: new AudioOnlyDebouncer(),
    lastAudioOnly: false,
    engineStarted: false,
    volume: storedStartVolume(),
    error: null as string | null,
    duration: 0,
    coreIdle: true,
  });
  const latest = useRef(options);
  latest.current = options;
  // Settled once this page's start of the engine has been answered. The start
  // replaces whatever player runs, so a load asked for before it (a play
  // request in the page's first moments, before the settings are read) would
  // be dropped with the player it went to: loads wait for this first.
  const engineStart = useRef<{ done: Promise<void>; settle(): void } | null>(null);
  if (engineStart.current === null) {
    let settle = () => undefined as void;
    const done = new Promise<void>((resolve) => (settle = resolve));
    engineStart.current = { done, settle };
  }

  const showError = useCallback((text: string | null) => {
    inner.current.error = text;
    setError(text);
  }, []);

  const cancelDeferral = useCallback(() => {
    const state = inner.current;
    if (state.deferralTimer !== null) clearTimeout(state.deferralTimer);
    state.deferralTimer = null;
    state.deferredHttpError = null;
  }, []);

  const setVolume: Dispatch<SetStateAction<number>> = useCallback((value) => {
    const next = typeof value === 'function' ? value(inner.current.volume) : value;
    inner.current.volume = next;
    setVolumeState(next);
    rememberVolume(next);
  }, []);

  const setStarted = useCallback((value: boolean) => {
    if (!value) inner.current.fileLoaded = false;
    else if (!inner.current.fileLoaded) return;
    setStartedState(value);
  }, []);

  const suppressStatusUpdates = useCallback(
    (ms: number) => {
      const state = inner.current;
      state.suppressUntil = ms > 0 ? Date.now() + ms : 0;
      state.debouncer.reset();
      state.lastAudioOnly = false;
      setIsAudioOnly(false);
      state.streamStarted = false;
      setStarted(false);
      cancelDeferral();
    },
    [cancelDeferral, setStarted],
  );
  const setIgnoreHttpErrors = useCallback((on: boolean) => {
    inner.current.ignoreHttpErrors = on;
  }, []);
  const isIgnoringHttpErrors = useCallback(() => inner.current.ignoreHttpErrors, []);

  useEffect(() => {
    if (!isDesktopShell()) {
      showError(i18next.t('player:mpvApiUnavailable'));
      engineStart.current?.settle();
      return;
    }
    if (!options.settingsLoaded) return;
    const state = inner.current;

    const onStatus = (raw: unknown) => {
      // While a receiver plays, its reports are the player's state; the
      // local engine, stopped or idle, would undo them every 250 ms.
      if (Bridge.getIsCasting()) return;
      const status = (raw ?? {}) as MpvStatusPayload;
      if (state.suppressUntil > 0) {
        if (Date.now() < state.suppressUntil && status.position !== 0) return;
        state.suppressUntil = 0;
      }
      if (typeof status.playing === 'boolean') setPlaying(status.playing);
      if (typeof status.muted === 'boolean') setMuted(status.muted);
      if (typeof status.pausedForCache === 'boolean') setPausedForCache(status.pausedForCache);
      if (typeof status.coreIdle === 'boolean') {
        state.coreIdle = status.coreIdle;
        setCoreIdle(status.coreIdle);
      }
      if (typeof status.volume === 'number' && !volumeDraggingRef.current) {
        const reported = Math.round(status.volume);
        if (state.volumeConfirmed || reported !== 100 || state.volume === 100) {
          state.volumeConfirmed = true;
          state.volume = reported;
          setVolumeState(reported);
        }
      }
      if (typeof status.position === 'number' && !seekingRef.current) setPosition(status.position);
      if (status.coreIdle !== true) {
        const verdict = trackVerdict(status.videoTrackId) ?? formatVerdict(status.videoFormat);
        const decision = state.debouncer.feed(verdict);
        if (decision !== null && decision !== state.lastAudioOnly) {
          state.lastAudioOnly = decision;
          logInfo(
            `[Playback] ${decision ? 'Audio-only stream: audio visualiser available' : 'Video stream: audio visualiser hidden'}` +
              ` (vid=${JSON.stringify(status.videoTrackId ?? null)}, format=${JSON.stringify(status.videoFormat ?? null)})`,
          );
          setIsAudioOnly(decision);
        }
      }
      if (typeof status.duration === 'number' && !(status.duration === 0 && state.duration > 0)) {
        state.duration = status.duration;
        setDuration(status.duration);
      }
      const hasVideo = (status.videoTrackId ?? null) !== null || (status.videoFormat ?? null) !== null;
      if (status.playing === true && status.coreIdle !== true && ((status.position ?? 0) > 0 || hasVideo)) {
        state.streamStarted = true;
        setStarted(true);
        cancelDeferral();
        if (state.error !== null) showError(null);
      }
    };

    const onHttpError = (raw: unknown) => {
      const text = mapped(String(raw ?? ''));
      if (state.ignoreHttpErrors && !state.streamStarted) {
        state.deferredHttpError = text;
        if (state.deferralTimer === null) {
          logInfo(`[Playback] HTTP error deferred (stream has not started yet): ${text}`);
          state.deferralTimer = setTimeout(() => {
            state.deferralTimer = null;
            if (state.streamStarted || state.deferredHttpError === null) return;
            logInfo(`[Playback] Stream never started, reporting deferred HTTP error: ${state.deferredHttpError}`);
            showError(state.deferredHttpError);
          }, HTTP_ERROR_DEFERRAL_MS);
        }
        return;
      }
      if (state.ignoreHttpErrors) {
        logInfo(`[Playback] HTTP error ignored (stream is already playing): ${text}`);
        return;
      }
      showError(text);
    };

    const listeners = listenAll([
      [
        'mpv-ready',
        (raw) => {
          const ready = raw === true;
          setMpvReady(ready);
          if (!ready) return;
          // The stored volume is already what is sent: only the player needs it.
          invoke('mpv_set_volume', { volume: state.volume }).catch((e: unknown) => console.error(e));
          state.volumeConfirmed = true;
          latest.current.onReady?.();
        },
      ],
      ['mpv-status', onStatus],
      ['mpv-file-loaded', () => (state.fileLoaded = true)],
      ['mpv-playback-restart', () => setStarted(true)],
      ['mpv-error', (raw) => showError(errorAfterPlayerError(state.error, mapped(String(raw ?? ''))))],
      ['mpv-http-error', onHttpError],
      [
        'mpv-end-file-error',
        (raw) => {
          if (state.error === null || state.error === '') showError(mapped(String(raw ?? '')));
        },
      ],
      ['mpv-end-file', (raw) => latest.current.onEndFile?.((raw ?? {}) as EndFilePayload)],
    ]);
    // The engine starts after the listeners, so its first events are heard.
    void listeners.registered.then((complete) => {
      // Without its listeners the page starts no engine; a load then starts the desktop's own.
      if (!complete) engineStart.current?.settle();
      if (!complete || state.engineStarted) return;
      state.engineStarted = true;
      Bridge.initMpv(latest.current.timeshiftEnabled, latest.current.timeshiftCacheBytes)
        .catch((e: unknown) => showError(mapped(String(e))))
        .finally(() => engineStart.current?.settle());
    });
    return () => {
      listeners.stop();
      cancelDeferral();
    };
  }, [options.settingsLoaded, cancelDeferral, showError]);

  useEffect(() => {
    if (!mpvReady || !(options.timeshiftCacheBytes > 0)) return;
    for (const name of ['demuxer-max-back-bytes', 'demuxer-max-bytes']) {
      Bridge.setProperty(name, options.timeshiftCacheBytes).catch(() => undefined);
    }
  }, [mpvReady, options.timeshiftCacheBytes]);

  return {
    mpvReady,
    playing,
    volume,
    muted,
    position,
    duration,
    error,
    pausedForCache,
    coreIdle,
    isAudioOnly,
    setIsAudioOnly,
    started,
    setStarted,
    setError: showError,
    setPlaying,
    setPosition,
    setVolume,
    setMuted,
    setDuration,
    setMpvReady,
    volumeDraggingRef,
    seekingRef,
    suppressStatusUpdates,
    setIgnoreHttpErrors,
    isIgnoringHttpErrors,
    /** Whether the player core reported idle last; read by pending seeks. */
    isCoreIdle: () => inner.current.coreIdle,
    /** Resolves once the page's start of the engine has been answered (whether it worked or not). */
    whenEngineStarted: () => engineStart.current!.done,
  };
}

export type MpvState = ReturnType<typeof useMpvState>;
