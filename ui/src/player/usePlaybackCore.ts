// What every kind of start in the main player shares: the state of what plays
// (channel, on-demand item, catch-up programme, the item last asked for), the
// start counter and request generation that let a newer start win over an
// older one, the position that waits to be sought, the load asked ahead of a
// channel's record, and leaving the item that played (its progress written).
// The live, catch-up, on-demand, recording, recovery and control hooks all
// work on this one core, which `usePlayback` hands each of them.
import { useCallback, useRef, useState } from 'react';
import i18next from 'i18next';
import { localizeNativeError } from '../i18n';
import { logWarn } from '../common/logger';
import type { Channel } from '../live';
import type { LoadAnswer, PlayerLoader } from './loadWithFallback';
import type { CatchupInfo, LoadingState, VodRequest } from './playbackItems';
import { RequestGeneration } from './playbackRules';
import { desktopPlayerLoader, LOAD_VERDICT_WAIT_MS } from './playerLoader';
import type { RequestedItem } from './screenRules';
import type { MpvState } from './useMpvState';
import { keepsNoProgress, writeProgress } from './vodProgress';

/**
 * How long after a load the player's status reports are ignored (unless the
 * new stream reports its start): the stream that played may still report.
 */
export const STATUS_SUPPRESSION_MS = 1500;
/** How long after a seek the player's reported positions are ignored, so that the position shown does not jump back. */
export const SEEKING_MARK_MS = 200;

export interface PendingSeek {
  label: string;
  /** Seconds, or a function of the duration for fractions. */
  at: number | ((duration: number) => number);
}

/** A channel's load asked before its record was read, and the start it began. */
export interface Ahead {
  streamId: string;
  url: string;
  userAgent?: string;
  answer: Promise<LoadAnswer>;
  saving: Promise<void>;
  generation: number;
}

export const ignore = () => undefined;

/** The desktop's failure text in the user's language, else the given table text. */
export function mappedError(error: string | undefined, key: string): string {
  const mapped = localizeNativeError(error);
  return mapped !== '' ? mapped : i18next.t(key);
}

export function usePlaybackCore(mpv: MpvState, loader?: PlayerLoader) {
  const [currentChannel, setCurrentChannel] = useState<Channel | null>(null);
  const [vodInfo, setVodInfo] = useState<VodRequest | null>(null);
  const [vodLoadingInfo, setVodLoadingInfo] = useState<VodRequest | null>(null);
  const [loadingState, setLoadingState] = useState<LoadingState>('idle');
  // Whether a channel's load is running, which the loading screen shows as "loading".
  const [channelLoading, setChannelLoading] = useState(false);
  const [catchupInfo, setCatchupInfo] = useState<CatchupInfo | null>(null);
  // The item last asked for, which the player area names while it loads or failed, and how to ask for it again.
  const [requested, setRequested] = useState<RequestedItem | null>(null);
  const again = useRef<(() => Promise<boolean>) | null>(null);
  const userPausedRef = useRef(false);

  const ahead = useRef<Ahead | null>(null);
  // Every start counts here; a start that is no longer the newest tries no more alternatives.
  const starts = useRef(0);
  const claim = useCallback(() => {
    const mine = ++starts.current;
    return () => starts.current === mine;
  }, []);
  const generation = useRef(new RequestGeneration());
  const pendingSeek = useRef<PendingSeek | null>(null);
  const seekRetry = useRef<ReturnType<typeof setTimeout> | null>(null);
  const seekHappened = useRef(false);
  const latest = useRef({ vodInfo, catchupInfo, position: mpv.position, duration: mpv.duration, playing: mpv.playing });
  latest.current = { vodInfo, catchupInfo, position: mpv.position, duration: mpv.duration, playing: mpv.playing };
  const mpvRef = useRef(mpv);
  mpvRef.current = mpv;
  const player = useRef<PlayerLoader>(loader ?? desktopPlayerLoader(LOAD_VERDICT_WAIT_MS, () => mpvRef.current.whenEngineStarted()));

  /**
   * A start is asked for: the player area shows `item` loading until its
   * playback starts. A start whose load was asked ahead keeps what the
   * player reported of it since (`restart` false).
   */
  const ask = useCallback((item: RequestedItem, repeat: () => Promise<boolean>, restart = true) => {
    setRequested(item);
    again.current = repeat;
    if (restart) mpvRef.current.setStarted(false);
  }, []);

  const clearPendingSeeks = useCallback(() => {
    pendingSeek.current = null;
    if (seekRetry.current !== null) clearTimeout(seekRetry.current);
    seekRetry.current = null;
  }, []);

  /** The progress of the on-demand item that plays, written before something else starts. */
  const saveProgressOfPrevious = useCallback(async () => {
    const { vodInfo: item, position, duration } = latest.current;
    if (item === null || item.source_id === 'jellyfin' || item.type === 'recording') return;
    if (!(position > 0 && duration > 0) || keepsNoProgress(item)) return;
    await writeProgress(item, position, duration).catch((e: unknown) => logWarn('[Playback] Saving progress failed:', String(e)));
  }, []);

  /**
   * What every channel start does first: the item that played is left (its
   * position taken now and written while the channel loads) and the request
   * becomes the newest.
   */
  const leaveForChannel = useCallback(() => {
    clearPendingSeeks();
    userPausedRef.current = false;
    const saving = saveProgressOfPrevious();
    setVodInfo(null);
    setCatchupInfo(null);
    return { saving, generation: generation.current.next() };
  }, [clearPendingSeeks, saveProgressOfPrevious]);

  const patchVodInfo = useCallback((patch: Partial<VodRequest>, accept?: (info: VodRequest) => boolean) => {
    setVodInfo((info) => {
      if (info === null || (accept !== undefined && !accept(info))) return info;
      const changed = Object.entries(patch).some(([key, value]) => info[key] !== value);
      return changed ? { ...info, ...patch } : info;
    });
  }, []);

  return {
    mpv, mpvRef, currentChannel, setCurrentChannel, vodInfo, setVodInfo, vodLoadingInfo, setVodLoadingInfo,
    loadingState, setLoadingState, channelLoading, setChannelLoading, catchupInfo, setCatchupInfo, requested, setRequested, again, userPausedRef, player,
    ahead, claim, generation, pendingSeek, seekRetry, seekHappened, latest, ask, clearPendingSeeks,
    saveProgressOfPrevious, leaveForChannel, patchVodInfo,
  };
}

export type PlaybackCore = ReturnType<typeof usePlaybackCore>;
