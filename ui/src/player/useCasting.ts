// The main player's side of casting: discovery runs while casting is switched
// on, the connected receiver's reports drive the player's state, and what the
// local player shows can be sent to the receiver (`castCurrentStream`). Each
// needs the playing item, which this player owns; the panel reaches the last
// through a page event.
import { useCallback, useEffect, useRef } from 'react';
import i18next from 'i18next';
import { invoke, listen } from '../bridge';
import { castStatusOf, sliderVolume } from '../cast';
import { addToast } from '../common/toastStore';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { localizeNativeError } from '../i18n';
import { resolvePlayUrl } from '../sources';
import { Bridge } from './Bridge';
import type { Playback } from './usePlayback';
import type { MpvState } from './useMpvState';

const ignore = () => undefined;

const isLocalLink = (url: string) => url.startsWith('file://') || !/^https?:\/\//.test(url);

function errorText(error: unknown): string {
  const text = typeof error === 'string' ? error : error instanceof Error ? error.message : String(error ?? '');
  return localizeNativeError(text) || text;
}

type CastingPlayback = Pick<Playback, 'currentChannel' | 'vodInfo' | 'catchupInfo' | 'playing'>;
type CastingState = Pick<
  MpvState,
  'volume' | 'setPlaying' | 'setPosition' | 'setDuration' | 'setVolume' | 'setMuted' | 'seekingRef' | 'volumeDraggingRef'
>;

export function useCasting(playback: CastingPlayback, mpv: CastingState): () => Promise<void> {
  const castEnabled = useSettingsStore((s) => s.castEnabled) === true;
  const latest = useRef({ playback, mpv });
  latest.current = { playback, mpv };
  const running = useRef(false);

  const castCurrentStream = useCallback(async () => {
    const { currentChannel: channel, vodInfo, catchupInfo } = latest.current.playback;
    if (channel === null || running.current) return;
    const direct = typeof channel.direct_url === 'string' ? channel.direct_url : '';
    if (channel.stream_id.startsWith('recording_') || isLocalLink(direct)) {
      addToast(i18next.t('cast:cannotCastLocalFile'), 'error');
      return;
    }
    running.current = true;
    try {
      let url = direct;
      let userAgent: string | undefined;
      try {
        const catchup =
          catchupInfo === null
            ? undefined
            : {
                rawStreamId: channel.stream_id.replace(`${channel.source_id}_`, ''),
                startTimeMs: catchupInfo.startTime,
                durationMinutes: catchupInfo.duration,
              };
        const resolved = await resolvePlayUrl(channel.source_id, direct, catchup);
        url = resolved.url;
        userAgent = resolved.userAgent;
      } catch {
        // The stored link is cast as it is.
      }
      const title = typeof vodInfo?.title === 'string' ? vodInfo.title : '';
      if (channel.stream_id === 'vod' && vodInfo !== null) Bridge.setCastMetadata(title, 'VOD');
      else Bridge.setCastMetadata(channel.name, 'Live TV');
      await Bridge.stopLocalVideo().catch(ignore);
      const answer = await Bridge.loadVideo(url, userAgent);
      if (!answer.success) throw answer.error;
    } catch (error) {
      addToast(`${i18next.t('player:failedToCastMedia')}: ${errorText(error)}`, 'error');
    } finally {
      running.current = false;
    }
  }, []);

  // The desktop runs the two discovery commands on a pool, in any order: each
  // waits for the one before, or a start could be undone by the stop sent
  // just ahead of it.
  const discovery = useRef<Promise<unknown>>(Promise.resolve());
  const sendDiscovery = useCallback((command: 'cast_start_discovery' | 'cast_stop_discovery') => {
    discovery.current = discovery.current.then(() => invoke(command)).catch(ignore);
  }, []);

  // Discovery follows the switch; switching it off also ends a session.
  useEffect(() => {
    if (castEnabled) {
      sendDiscovery('cast_start_discovery');
    } else {
      sendDiscovery('cast_stop_discovery');
      if (Bridge.getIsCasting()) {
        Bridge.setIsCasting(false);
        invoke('cast_disconnect').catch(ignore);
      }
    }
    return () => sendDiscovery('cast_stop_discovery');
  }, [castEnabled, sendDiscovery]);

  useEffect(() => {
    let stop: (() => void) | null = null;
    let gone = false;
    listen<unknown>('cast-status', (event) => {
      const status = castStatusOf(event.payload);
      const was = Bridge.getIsCasting();
      Bridge.setIsCasting(status.connected);
      // Disconnected: the local player is not started again.
      if (!status.connected) return;
      const { playback: now, mpv: state } = latest.current;
      if (!was && now.playing && now.currentChannel !== null) void castCurrentStream();
      if (status.playerState !== '') state.setPlaying(status.playerState === 'PLAYING' || status.playerState === 'BUFFERING');
      if (!state.seekingRef.current) state.setPosition(status.currentTime);
      state.setDuration(status.duration);
      // Only a change is kept: the volume is remembered for the next start.
      const volume = sliderVolume(status.volume);
      if (!state.volumeDraggingRef.current && volume !== state.volume) state.setVolume(volume);
      state.setMuted(status.muted);
    })
      .then((unlisten) => {
        if (gone) unlisten();
        else stop = unlisten;
      })
      .catch(ignore);
    return () => {
      gone = true;
      stop?.();
    };
  }, [castCurrentStream]);

  return castCurrentStream;
}
