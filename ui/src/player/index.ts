// The player as the screens reach it: the host that plays, the page's Bridge
// to mpv, the play events, the video's place on the page and the resume rule.
export { Bridge } from './Bridge';
export { installPlayerObject } from './mpvWindowObject';
export { resumesAt } from './playbackRules';
export { useChannelPath } from './overlays/channelPath';
export { type NowPlaying, PLAY_CATCHUP_EVENT, PLAY_CHANNEL_EVENT, PLAY_RECORDING_EVENT, PLAY_URL_EVENT, PLAY_VOD_EVENT, PlayerHost } from './PlayerHost';
export type { VodRequest } from './usePlayback';
export { reportVideoPlace, resetVideoToFullWindow } from './videoRect';
export { ChannelInfoOverlay, type ChannelInfoOverlayProps } from './overlays/ChannelInfoOverlay';
export { FailoverStreamsDropdown, type FailoverStreamsDropdownProps } from './overlays/FailoverStreamsDropdown';
export { OPEN_TITLE_DETAILS_EVENT, PLAYER_CONTROLS_SHOWN_EVENT, TOGGLE_CONNECTION_INFO_EVENT } from './overlays/PlayerPanels';
// The main player's state and operations for controls outside its bar (the guide preview).
export { type PlayingLiveChannel, setMainVolume, toggleMainMute, useMainPlayerStatus } from './mainPlayerStatus';
export { cacheFill, cacheSeekSeconds, formatPlaybackTime, volumeIcon } from './nowPlayingRules';
export { SeekBar } from './SeekBar';
export { OPEN_AUDIO_PICKER_EVENT, OPEN_SUBTITLE_PICKER_EVENT, REPLAY_LAST_STREAM_EVENT, TOGGLE_STATS_EVENT } from './usePlayerInput';
export { wheelAction, wheelIsTheShells } from './inputRules';
// The radio visualiser in the guide's preview, when the previewed channel plays without video.
export { PreviewVisualizer } from './visualizer/PlayerVisualizers';
