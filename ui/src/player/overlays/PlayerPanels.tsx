// The panels over the main player, as the host mounts them: the channel-info
// overlay when a live channel starts, the connection-info panel that the page
// event (its shortcut, the bar's button) toggles, and the playback header
// while an on-demand item plays.
import { useCallback, useEffect, useState } from 'react';
import { bindingLabel, effectiveBinding, userBindings } from '../../common/shortcuts';
import { emitAppEvent, useAppEvents } from '../../common/pageEvents';
import { useShallow } from 'zustand/react/shallow';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import type { Channel } from '../../live';
import { openFailoverGroups } from '../../failover';
import type { Playback } from '../usePlayback';
import { ChannelInfoOverlay } from './ChannelInfoOverlay';
import { ConnectionInfoPanel, isPlaceholderChannel } from './ConnectionInfoPanel';
import { FailoverStreamsDropdown } from './FailoverStreamsDropdown';
import { PlaybackHeader } from './PlaybackHeader';

/** Page event that opens the connection-info panel, or closes it when open. */
export const TOGGLE_CONNECTION_INFO_EVENT = 'zelmo:toggle-connection-info';
/**
 * Page event of the player's bar: detail {visible}, whether its controls
 * show; the channel-info overlay shows with them.
 */
export const PLAYER_CONTROLS_SHOWN_EVENT = 'zelmo:player-controls-shown';
/** Page event asking for the details of the on-demand item that plays: detail {request}. */
export const OPEN_TITLE_DETAILS_EVENT = 'zelmo:open-title-details';

/** How long the overlay stays after a channel starts. */
const OVERLAY_MS = 4000;

export interface PlayerPanelsProps {
  playback: Playback;
  /** The shell's channel selection, asked to play that very channel (not its group's primary). */
  onPlayChannel(channel: Channel): void;
  onBack(): void;
}

export function PlayerPanels({ playback, onPlayChannel, onBack }: PlayerPanelsProps) {
  const { currentChannel, vodInfo, catchupInfo, isCatchup, position, duration } = playback;
  const overlay = useSettingsStore(useShallow((s) => ({
    enabled: s.channelInfoOverlayEnabled === true,
    hideDescription: s.channelInfoOverlayHideDescription === true,
    hideMetaBadge: s.channelInfoOverlayHideMetaBadge === true,
    hideLogo: s.channelInfoOverlayHideLogo === true,
    hideTimer: s.channelInfoOverlayHideTimer === true,
    position: s.channelInfoOverlayPosition === 'right' ? ('right' as const) : ('left' as const),
    shape: s.channelInfoOverlayLogoShape === 'horizontal' ? ('horizontal' as const) : ('square' as const),
    failoverWidget: s.showFailoverLiveTvWidget !== false,
  })));
  const [connectionOpen, setConnectionOpen] = useState(false);
  const [controlsShown, setControlsShown] = useState(false);
  const [justStarted, setJustStarted] = useState(false);
  // The key named in the panel's footer is the one the shortcuts dispatch to it.
  const connectionKey = useSettingsStore((s) => bindingLabel(effectiveBinding('toggleConnectionInfo', userBindings(s.shortcuts))));
  const closeConnection = useCallback(() => setConnectionOpen(false), []);
  const live = currentChannel !== null && !isPlaceholderChannel(currentChannel) && vodInfo === null;

  useAppEvents({
    [TOGGLE_CONNECTION_INFO_EVENT]: () => setConnectionOpen((open) => !open),
    [PLAYER_CONTROLS_SHOWN_EVENT]: (detail) => setControlsShown((detail as { visible?: unknown } | null)?.visible === true),
  });

  const streamId = live ? currentChannel.stream_id : null;
  useEffect(() => {
    if (streamId === null) return;
    setJustStarted(true);
    const timer = setTimeout(() => setJustStarted(false), OVERLAY_MS);
    return () => clearTimeout(timer);
  }, [streamId]);

  return (
    <>
      {overlay.enabled && live && (
        <ChannelInfoOverlay
          channel={currentChannel}
          visible={justStarted || controlsShown}
          hideDescription={overlay.hideDescription}
          hideMetaBadge={overlay.hideMetaBadge}
          hideLogo={overlay.hideLogo}
          hideTimer={overlay.hideTimer}
          overlayPosition={overlay.position}
          logoShape={overlay.shape}
          isCatchup={isCatchup}
          catchupInfo={catchupInfo}
          position={position}
          duration={duration}
        />
      )}
      {overlay.failoverWidget && live && (
        <div className="player-widget-strip">
          <FailoverStreamsDropdown currentChannel={currentChannel} onChannelClick={(channel) => onPlayChannel(channel)} onOpenGroupList={openFailoverGroups} showLabel />
        </div>
      )}
      <ConnectionInfoPanel
        isOpen={connectionOpen}
        onClose={closeConnection}
        channel={currentChannel}
        vodInfo={vodInfo}
        catchupInfo={catchupInfo}
        shortcutKey={connectionKey}
      />
      <PlaybackHeader
        visible={vodInfo !== null}
        sourceView={vodInfo === null ? null : String(vodInfo.playbackSourceView ?? vodInfo.type ?? 'vod')}
        title={vodInfo?.title}
        subtitle={vodInfo?.episodeInfo ?? ''}
        sourceName={typeof vodInfo?.sourceName === 'string' ? vodInfo.sourceName : undefined}
        onBack={onBack}
        onOpenDetails={vodInfo === null ? undefined : () => emitAppEvent(OPEN_TITLE_DETAILS_EVENT, { request: vodInfo })}
      />
    </>
  );
}
