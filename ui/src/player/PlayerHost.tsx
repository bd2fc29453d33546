// The main player as the shell mounts it once: the player state, the
// orchestration, the coordination the shell's inputs reach through page
// events, what lies over the video while it loads or failed, and the chrome.
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { useAppEvents } from '../common/pageEvents';
import { getChannel } from '../live';
import { usePlaybackCoordination, type PlayMode } from './playbackCoordination';
import { PlayerChrome } from './PlayerChrome';
import { PlayerOverlay } from './PlayerOverlay';
import { PlayerPanels } from './overlays/PlayerPanels';
import { playerScreen } from './screenRules';
import { usePlayback, type VodRequest } from './usePlayback';
import { useMpvState, type EndFilePayload } from './useMpvState';
import { useEffect, useRef } from 'react';
import { hearPlayerVerdicts } from './playerLoader';
import type { Recording } from './playbackItems';
import { rememberSources } from '../sources';

/**
 * Page event asking the main player to play a library channel: detail
 * {streamId}, and from a list that shows the channel its stored `sourceId`
 * and `url` (its direct URL), with which the stream is asked for at once;
 * `exact` true plays that very channel, never its failover group's primary.
 */
export const PLAY_CHANNEL_EVENT = 'zelmo:play-channel';
/** Page event asking the main player to play a movie or an episode: detail {request, mode?}. */
export const PLAY_VOD_EVENT = 'zelmo:play-vod';
/** Page event asking the main player to play a plain address (trailers): detail {url, title, backdropUrl, logoUrl, targetMode}. */
export const PLAY_URL_EVENT = 'zelmo:play-url';
/** Page event asking the main player to play a recording (also one still being written): detail {recording}. */
export const PLAY_RECORDING_EVENT = 'zelmo:play-recording';

/**
 * The item a plain-address request plays as: marked as a trailer, so it
 * resolves as given and leaves no history; null without an address.
 */
export function plainUrlRequest(detail: unknown): { request: VodRequest; mode?: PlayMode } | null {
  const { url, title, backdropUrl, logoUrl, targetMode } = (detail ?? {}) as Record<string, unknown>;
  if (typeof url !== 'string' || !/^https?:\/\//i.test(url.trim())) return null;
  const request: VodRequest = {
    url: url.trim(),
    title: typeof title === 'string' ? title : undefined,
    type: 'movie',
    source_id: 'trailer',
    backdrop: typeof backdropUrl === 'string' ? backdropUrl : undefined,
    logo: typeof logoUrl === 'string' ? logoUrl : undefined,
  };
  return { request, mode: targetMode === 'external' ? 'external' : undefined };
}

export function PlayerHost() {
  const settingsLoaded = useSettingsStore((s) => s.layoutSettingsLoaded);
  const timeshiftEnabled = useSettingsStore((s) => s.timeshiftEnabled);
  const timeshiftCacheBytes = useSettingsStore((s) => s.timeshiftCacheBytes);
  const endFile = useRef<(payload: EndFilePayload) => void>(() => undefined);
  const mpv = useMpvState({
    settingsLoaded: settingsLoaded === true,
    timeshiftEnabled: timeshiftEnabled !== false,
    timeshiftCacheBytes: Number(timeshiftCacheBytes) || 268435456,
    onEndFile: (payload) => endFile.current(payload),
  });
  const playback = usePlayback({ mpvListeners: mpv });
  const coordination = usePlaybackCoordination(playback);
  endFile.current = (payload) => void coordination.onEndFile(payload);
  // What a channel change would otherwise wait for, ready before the first one.
  useEffect(() => {
    void hearPlayerVerdicts();
    rememberSources().catch(() => undefined);
  }, []);

  useAppEvents({
    [PLAY_CHANNEL_EVENT]: (detail) => {
      const { streamId, sourceId, url, exact } = (detail ?? {}) as { streamId?: unknown; sourceId?: unknown; url?: unknown; exact?: unknown };
      if (typeof streamId !== 'string' || streamId === '') return;
      // The stream first; the channel's record, and with it the screen and the history, follow.
      if (typeof sourceId === 'string' && typeof url === 'string' && url !== '') playback.loadChannelAhead(streamId, sourceId, url);
      void getChannel(streamId).then((channel) => {
        if (channel !== null) return coordination.routeChannelPlay(channel, undefined, exact === true);
        if (playback.dropAhead(streamId)) return playback.handleStop();
      });
    },
    [PLAY_VOD_EVENT]: (detail) => {
      const { request, mode } = (detail ?? {}) as { request?: VodRequest; mode?: PlayMode };
      if (request === undefined || typeof request.url !== 'string' || request.url === '') return;
      void coordination.routeVodPlay(request, undefined, mode === 'external' ? 'external' : undefined);
    },
    [PLAY_RECORDING_EVENT]: (detail) => {
      const { recording } = (detail ?? {}) as { recording?: Recording };
      if (typeof recording?.file_path !== 'string' || recording.file_path === '') return;
      void playback.handlePlayRecording(recording);
    },
    [PLAY_URL_EVENT]: (detail) => {
      const plain = plainUrlRequest(detail);
      if (plain !== null) void coordination.routeVodPlay(plain.request, undefined, plain.mode);
    },
    'zelmo:gamepad-channel-step': (detail) => {
      const step = Number((detail as { step?: unknown } | null)?.step);
      void coordination.stepPlayback(step > 0 ? 1 : -1);
    },
    'zelmo:gamepad-play-pause': () => playback.handleTogglePlay(),
  });

  return (
    <>
      <PlayerOverlay screen={playerScreen(playback.requested, playback.started, playback.error)} onRetry={playback.handleRetry} />
      <PlayerPanels
        playback={playback}
        onPlayChannel={(channel) => void coordination.routeChannelPlay(channel, undefined, true)}
        onBack={() => void playback.handleStop()}
      />
      <PlayerChrome playback={playback} onStop={() => void playback.handleStop()} />
    </>
  );
}
