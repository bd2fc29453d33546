// The pop-out player as the page sees it: whether one is open, what it shows,
// and every action on it. The desktop runs the player; this hook only asks
// and listens (`popout-opened`, `popout-closed`), and tells the rest of the
// page through `zelmo:popout-closed` and `zelmo:intentional-stop`.
import { useCallback, useEffect, useRef, useState } from 'react';
import { isDesktopShell, listenAll } from '../../bridge';
import { logInfo, logWarn } from '../../common/logger';
import { redactSecrets } from '../../common/redact';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import type { Channel } from '../../live';
import { resolvePlayUrl } from '../../sources';
import { Bridge } from '../Bridge';
import type { VodRequest } from '../playbackItems';

export type PopoutContent = { type: 'channel'; channel: Channel } | { type: 'vod'; info: VodRequest };

export const POPOUT_CLOSED_EVENT = 'zelmo:popout-closed';
export const INTENTIONAL_STOP_EVENT = 'zelmo:intentional-stop';

export interface PopoutPlayer {
  isOpen: boolean;
  content: PopoutContent | null;
  isLoading: boolean;
  openPopout(content: PopoutContent, options?: { stopMain?: boolean }): Promise<void>;
  swapChannel(channel: Channel): Promise<void>;
  swapVod(item: VodRequest): Promise<void>;
  closePopout(): Promise<void>;
  togglePause(): Promise<void>;
  stopPlayback(): Promise<void>;
  toggleFullscreen(): Promise<void>;
  setPopoutVolume(volume: number): Promise<void>;
  setPopoutMuted(muted: boolean): Promise<void>;
  seekPopout(seconds: number): Promise<void>;
}

/** The pop-out's title: the channel's name, the item's title, or nothing. */
export function popoutTitle(content: PopoutContent | null): string | null {
  if (content === null) return null;
  if (content.type === 'channel') return content.channel.name || null;
  return content.info.title ?? null;
}

function resolveContent(content: PopoutContent) {
  return content.type === 'channel'
    ? resolvePlayUrl(content.channel.source_id, content.channel.direct_url)
    : resolvePlayUrl(content.info.source_id ?? '', content.info.url);
}

// The controls answer nothing the page waits for; a failure changes nothing it shows.
const quietly = (sent: Promise<unknown>) =>
  sent.then(
    () => undefined,
    () => undefined,
  );

export function usePopoutPlayer(): PopoutPlayer {
  const [isOpen, setIsOpen] = useState(false);
  const [content, setContent] = useState<PopoutContent | null>(null);
  const [isLoading, setIsLoading] = useState(false);
  // What an action started with: each chooses between open and load by it.
  const openRef = useRef(false);
  openRef.current = isOpen;

  useEffect(() => {
    if (!isDesktopShell()) return;
    const listeners = listenAll([
      ['popout-opened', () => setIsOpen(true)],
      [
        'popout-closed',
        () => {
          openRef.current = false;
          setIsOpen(false);
          setContent(null);
          setIsLoading(false);
          window.dispatchEvent(new CustomEvent(POPOUT_CLOSED_EVENT));
        },
      ],
    ]);
    return () => listeners.stop();
  }, []);

  const openPopout = useCallback(async (item: PopoutContent, options?: { stopMain?: boolean }) => {
    setIsLoading(true);
    try {
      const resolved = await resolveContent(item);
      const settings = useSettingsStore.getState();
      const alwaysOnTop = settings.popoutAlwaysOnTop === true;
      const params = settings.popoutMpvParamsEnabled === true && typeof settings.popoutMpvParams === 'string' ? settings.popoutMpvParams : '';
      if (openRef.current) {
        logInfo('[Popout] Already open, swapping to new URL');
        await Bridge.popoutLoad(resolved.url);
        setContent(item);
        setIsLoading(false);
      } else {
        logInfo('[Popout] Opening popout with URL:', redactSecrets(resolved.url));
        await Bridge.popoutOpen(resolved.url, alwaysOnTop, params);
        openRef.current = true;
        setContent(item);
        setIsOpen(true);
        setIsLoading(false);
      }
      if (resolved.userAgent) await quietly(Bridge.popoutSetProperty('user-agent', resolved.userAgent));
      const stopMain = options?.stopMain ?? settings.popoutStopMain !== false;
      if (stopMain) {
        // The main player's recovery must not take the stop for a dead stream.
        window.dispatchEvent(new CustomEvent(INTENTIONAL_STOP_EVENT));
        await Bridge.stop().catch(() => undefined);
      }
    } catch (error) {
      logWarn('[Popout] Failed to open:', error);
      setIsLoading(false);
    }
  }, []);

  const swap = useCallback(
    async (item: PopoutContent) => {
      if (!openRef.current) {
        await openPopout(item);
        return;
      }
      setIsLoading(true);
      try {
        const resolved = await resolveContent(item);
        await Bridge.popoutLoad(resolved.url);
        if (resolved.userAgent) await quietly(Bridge.popoutSetProperty('user-agent', resolved.userAgent));
        setContent(item);
      } catch (error) {
        logWarn(item.type === 'channel' ? '[Popout] Failed to swap channel:' : '[Popout] Failed to swap VOD:', error);
      } finally {
        setIsLoading(false);
      }
    },
    [openPopout],
  );
  const swapChannel = useCallback((channel: Channel) => swap({ type: 'channel', channel }), [swap]);
  const swapVod = useCallback((info: VodRequest) => swap({ type: 'vod', info }), [swap]);

  const closePopout = useCallback(async () => {
    await quietly(Bridge.popoutClose());
    openRef.current = false;
    setIsOpen(false);
    setContent(null);
    setIsLoading(false);
  }, []);
  const togglePause = useCallback(() => quietly(Bridge.popoutTogglePause()), []);
  const stopPlayback = useCallback(() => quietly(Bridge.popoutStop()), []);
  const toggleFullscreen = useCallback(() => quietly(Bridge.popoutToggleFullscreen()), []);
  const setPopoutVolume = useCallback((volume: number) => quietly(Bridge.popoutSetProperty('volume', volume)), []);
  const setPopoutMuted = useCallback((muted: boolean) => quietly(Bridge.popoutSetProperty('mute', muted)), []);
  const seekPopout = useCallback((seconds: number) => quietly(Bridge.popoutSeek(seconds)), []);

  return {
    isOpen,
    content,
    isLoading,
    openPopout,
    swapChannel,
    swapVod,
    closePopout,
    togglePause,
    stopPlayback,
    toggleFullscreen,
    setPopoutVolume,
    setPopoutMuted,
    seekPopout,
  };
}
