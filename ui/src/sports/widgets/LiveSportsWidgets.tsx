// The live-sports widgets as the shell draws them over the player: the score
// strip and the sidebar while their settings are on, the live-games dialog
// for the controller, and "Send to screen" while a multiview layout shows.
// One live-scores reader serves them all, and polls only while one shows.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useAppEvents } from '../../common/pageEvents';
import { getChannel, type Channel } from '../../live';
import { resolvePlayUrl } from '../../sources';
import { isEventLive } from '../data/eventHelpers';
import { useLiveScores } from '../hub/liveGames';
import { useSportsPrefsStore } from '../preferences/sportsPrefsStore';
import { LiveGamesModal } from './LiveGamesModal';
import { LiveGamesSidebar } from './LiveGamesSidebar';
import { LiveSportsTicker } from './LiveSportsTicker';
import { MultiviewTargetPicker, type PickerSlot } from './MultiviewTargetPicker';
import { channelForName, channelForStream } from './channelByName';
import { useSteadyEvents } from './useSteadyEvents';
import type { GameCentreActions } from './WidgetGameCentre';
import { widgetsOverPlayback } from './widgetRules';
import './sportsTicker.css';
import './liveGames.css';
import './sportsDialogs.css';
import { useSportsWidgetSettings } from './widgetSettings';

export const TOGGLE_LIVE_GAMES_EVENT = 'zelmo:gamepad-toggle-live-game-sidebar';
export const LIVE_POLLING_MS = 30_000;

export interface WidgetMultiview {
  layout: string;
  slots: readonly PickerSlot[];
  mainChannel: { channelName: string | null };
  sendToSlot(slot: number, name: string | null, url: string, source: string | null): void;
}

export interface LiveSportsWidgetsProps {
  activeView: string;
  showControls: boolean;
  pictureInPicture: boolean;
  nowPlaying: { streamId: string | null; live: boolean; idle: boolean };
  multiview: WidgetMultiview;
  /** Plays a channel in the main player, also one the library no longer holds; filled by the player. */
  mainChannelPlay: { current: ((channel: Channel) => void) | null };
}

export function LiveSportsWidgets({ activeView, showControls, pictureInPicture, nowPlaying, multiview, mainChannelPlay }: LiveSportsWidgetsProps) {
  const playChannel = useCallback((channel: Channel) => mainChannelPlay.current?.(channel), [mainChannelPlay]);
  const tickerMode = useSportsWidgetSettings((s) => s.tickerMode);
  const sidebarEnabled = useSportsWidgetSettings((s) => s.sidebarEnabled);
  const prefsLoaded = useSportsPrefsStore((s) => s.loaded);
  const liveLeagues = useSportsPrefsStore((s) => s.liveLeagues);
  const [sidebarOpen, setSidebarOpen] = useState(false);
  const [modalOpen, setModalOpen] = useState(false);
  const [waiting, setWaiting] = useState<Channel | null>(null);
  const [playing, setPlaying] = useState<Channel | null>(null);

  const onPlayer = activeView === 'none';
  const overPlayback = widgetsOverPlayback(nowPlaying, pictureInPicture);
  const tickerDrawn = tickerMode !== null && overPlayback;
  const sidebarDrawn = sidebarEnabled && overPlayback && onPlayer;
  const scores = useLiveScores({ pollingInterval: LIVE_POLLING_MS, enabled: prefsLoaded && (tickerDrawn || sidebarDrawn || modalOpen), leagues: liveLeagues });
  const allEvents = useSteadyEvents(scores.events);
  const live = useMemo(() => allEvents.filter((event) => isEventLive(event)), [allEvents]);

  // Another view over the player closes what lists the games on it.
  useEffect(() => {
    if (onPlayer) return;
    setSidebarOpen(false);
    setModalOpen(false);
  }, [onPlayer]);
  useEffect(() => {
    if (!sidebarEnabled) setSidebarOpen(false);
  }, [sidebarEnabled]);
  useAppEvents({ [TOGGLE_LIVE_GAMES_EVENT]: () => setModalOpen((open) => !open) });

  // The playing channel's row, for its name and its link to a team.
  useEffect(() => {
    let current = true;
    if (nowPlaying.streamId === null) setPlaying(null);
    else void getChannel(nowPlaying.streamId).then((row) => current && setPlaying(row), () => current && setPlaying(null));
    return () => {
      current = false;
    };
  }, [nowPlaying.streamId]);

  const playOrPickScreen = useCallback(
    (channel: Channel) => {
      if (multiview.layout === 'main') playChannel(channel);
      else setWaiting(channel);
    },
    [multiview.layout, playChannel],
  );
  // A game centre's channels: a broadcaster by its name, a linked or found channel by its stream id.
  const centre = useMemo<GameCentreActions>(
    () => ({
      onChannelClickName: (name) => void channelForName(name, playing).then((channel) => channel !== null && playOrPickScreen(channel)),
      onPlayStream: (streamId) => void channelForStream(streamId).then((channel) => channel !== null && playOrPickScreen(channel)),
    }),
    [playing, playOrPickScreen],
  );
  const { sendToSlot } = multiview;
  // A viewer plays the address the main player would: a portal link or bare id becomes the stream's own address.
  const sendChannelToSlot = useCallback(
    (slot: number, channel: Channel) => {
      setWaiting(null);
      const url = typeof channel.direct_url === 'string' ? channel.direct_url : '';
      if (url === '') return;
      void resolvePlayUrl(channel.source_id, url).then(
        (resolved) => sendToSlot(slot, channel.alias || channel.name, resolved.url, resolved.sourceName ?? null),
        () => undefined,
      );
    },
    [sendToSlot],
  );

  return (
    <>
      {tickerDrawn && tickerMode !== null && <LiveSportsTicker events={live} mode={tickerMode} showControls={showControls} activeView={activeView} centre={centre} />}
      {sidebarDrawn && (
        <LiveGamesSidebar events={live} loading={scores.loading} open={sidebarOpen} onOpenChange={setSidebarOpen} onPlay={playOrPickScreen} playingChannel={playing} centre={centre} />
      )}
      <LiveGamesModal open={modalOpen} onClose={() => setModalOpen(false)} events={live} loading={scores.loading} onPlay={playOrPickScreen} playingChannel={playing} centre={centre} />
      <MultiviewTargetPicker
        channel={waiting}
        layout={multiview.layout}
        slots={multiview.slots}
        mainChannelName={multiview.mainChannel.channelName}
        onPlayMain={(channel) => {
          setWaiting(null);
          playChannel(channel);
        }}
        onSendToSlot={sendChannelToSlot}
        onClose={() => setWaiting(null)}
      />
    </>
  );
}
