// The "Skip Intro" offer of a playing episode: IntroDB says where the intro
// lies; reaching its start offers the button for the set seconds, or jumps
// over the intro by itself when the user chose so. An intro used, run out
// or skipped is not offered again for the same item, even after seeking back.

import { useCallback, useEffect, useRef, useState } from 'react';

import { Bridge } from '../Bridge';
import type { VodRequest } from '../playbackItems';
import { type AddonEpisodeRef, fetchIntroSegment, type IntroSegment, resolveEpisodeIds } from './introSegment';

export const SKIP_INTRO_SETTINGS_EVENT = 'zelmo:skip-intro-settings-changed';
const DEFAULT_TIMER_SECONDS = 10;

interface SkipIntroSettings {
  timerSeconds: number;
  autoSkip: boolean;
}

/** The settings with the accepted values of `patch` taken over: a timer of at least 3 s, a flag. */
export function acceptSkipIntroSettings(current: SkipIntroSettings, patch: unknown): SkipIntroSettings {
  const values = (patch ?? {}) as { skipIntroTimerSeconds?: unknown; skipIntroAutoSkip?: unknown };
  const timer = values.skipIntroTimerSeconds;
  return {
    timerSeconds: typeof timer === 'number' && Number.isFinite(timer) && timer >= 3 ? timer : current.timerSeconds,
    autoSkip: typeof values.skipIntroAutoSkip === 'boolean' ? values.skipIntroAutoSkip : current.autoSkip,
  };
}

export interface SkipIntro {
  showButton: boolean;
  countdown: number;
  handleSkip(): void;
}

export function useSkipIntro(vodInfo: VodRequest | null, playing: boolean, position: number, stremioEpisodeRef?: AddonEpisodeRef | null): SkipIntro {
  const [settings, setSettings] = useState<SkipIntroSettings>({ timerSeconds: DEFAULT_TIMER_SECONDS, autoSkip: false });
  const [showButton, setShowButton] = useState(false);
  const [countdown, setCountdown] = useState(DEFAULT_TIMER_SECONDS);
  const [segment, setSegment] = useState<IntroSegment | null>(null);
  const dismissed = useRef(false);
  const fetching = useRef(false);
  const autoSkipped = useRef(false);
  const timer = useRef<ReturnType<typeof setInterval> | null>(null);
  const settingsRef = useRef(settings);
  settingsRef.current = settings;

  const stopTimer = useCallback(() => {
    if (timer.current !== null) clearInterval(timer.current);
    timer.current = null;
  }, []);

  useEffect(() => {
    let alive = true;
    window.storage
      ?.getSettings()
      .then((answer) => {
        if (alive && answer.success) setSettings((current) => acceptSkipIntroSettings(current, answer.data));
      })
      .catch(() => undefined);
    const heard = (event: Event) => setSettings((current) => acceptSkipIntroSettings(current, (event as CustomEvent).detail));
    window.addEventListener(SKIP_INTRO_SETTINGS_EVENT, heard);
    return () => {
      alive = false;
      window.removeEventListener(SKIP_INTRO_SETTINGS_EVENT, heard);
      stopTimer();
    };
  }, [stopTimer]);

  const identity = identityOf(vodInfo);
  const identityRef = useRef(identity);
  identityRef.current = identity;
  useEffect(() => {
    setSegment(null);
    dismissed.current = false;
    fetching.current = false;
    autoSkipped.current = false;
    setShowButton(false);
    setCountdown(settingsRef.current.timerSeconds);
    stopTimer();
  }, [identity, stopTimer]);

  useEffect(() => {
    if (vodInfo === null || !playing || vodInfo.type !== 'series' || fetching.current || segment !== null) return;
    fetching.current = true;
    const asked = identity;
    const lookup = resolveEpisodeIds(vodInfo, stremioEpisodeRef)
      .then((ids) =>
        ids.imdbId !== undefined && ids.season !== undefined && ids.episode !== undefined ? fetchIntroSegment(ids.imdbId, ids.season, ids.episode) : null,
      )
      .catch(() => null);
    void lookup.then((found) => {
      fetching.current = false;
      if (found !== null && asked === identityRef.current) setSegment(found);
    });
  }, [vodInfo, playing, stremioEpisodeRef, segment, identity]);

  useEffect(() => {
    if (segment === null || !playing) return;
    if (position >= segment.end) {
      if (showButton) {
        stopTimer();
        setShowButton(false);
      }
      return;
    }
    if (position < segment.start) return;
    if (settings.autoSkip) {
      if (autoSkipped.current) return;
      autoSkipped.current = true;
      dismissed.current = true;
      void Promise.resolve(Bridge.seek(segment.end)).catch(() => undefined);
      return;
    }
    if (dismissed.current || showButton) return;
    setShowButton(true);
    setCountdown(settings.timerSeconds);
    stopTimer();
    timer.current = setInterval(() => {
      setCountdown((left) => {
        if (left > 1) return left - 1;
        stopTimer();
        dismissed.current = true;
        setShowButton(false);
        return 0;
      });
    }, 1000);
  }, [segment, playing, position, showButton, settings, stopTimer]);

  const handleSkip = useCallback(() => {
    if (segment === null) return;
    dismissed.current = true;
    setShowButton(false);
    stopTimer();
    void Promise.resolve(Bridge.seek(segment.end)).catch(() => undefined);
  }, [segment, stopTimer]);

  return { showButton, countdown, handleSkip };
}

function identityOf(vodInfo: VodRequest | null): string | null {
  return vodInfo === null ? null : (vodInfo.mediaId ?? vodInfo.url ?? null);
}
