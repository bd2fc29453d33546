// What the main player shows and offers to controls outside its own bar (the
// guide preview's mini bar): the host publishes its state and operations
// here, so every control acts on the one player and one remembered volume.
import { create } from 'zustand';
import { Bridge } from './Bridge';
import type { TimeshiftReport } from './useTimeshiftState';
import type { Channel } from '../live';

export interface MainPlayerOperations {
  togglePlay(): void;
  stop(): void;
  step(direction: 1 | -1): void;
  seek(seconds: number): void;
}

/** The live channel on the main player, as the phone remote shows it. */
export interface PlayingLiveChannel {
  stream_id: string;
  name: string;
  alias?: string | null;
  stream_icon?: string | null;
  channel_num?: number | null;
}

export interface MainPlayerStatus {
  ready: boolean;
  /** The player engine takes loads (whether or not anything plays). */
  engineReady: boolean;
  hasChannel: boolean;
  /** Null unless a live channel plays. */
  liveChannel: PlayingLiveChannel | null;
  playing: boolean;
  muted: boolean;
  volume: number;
  timeshift: TimeshiftReport | null;
  /** The channel playing, and whether its stream has no video (a radio). */
  channel: Channel | null;
  audioOnly: boolean;
  operations: MainPlayerOperations;
}

const idle: MainPlayerOperations = { togglePlay: () => undefined, stop: () => undefined, step: () => undefined, seek: () => undefined };

export const useMainPlayerStatus = create<MainPlayerStatus>()(() => ({
  ready: false,
  engineReady: false,
  hasChannel: false,
  liveChannel: null,
  playing: false,
  muted: false,
  volume: 100,
  timeshift: null,
  channel: null,
  audioOnly: false,
  operations: idle,
}));

// A fresh record only when the channel's shown fields change, so readers can compare by identity.
let lastLive: PlayingLiveChannel | null = null;
export function liveChannelSnapshot(channel: PlayingLiveChannel): PlayingLiveChannel {
  const { stream_id, name, alias, stream_icon, channel_num } = channel;
  const last = lastLive;
  if (last !== null && last.stream_id === stream_id && last.name === name && last.alias === alias
    && last.stream_icon === stream_icon && last.channel_num === channel_num) return last;
  lastLive = { stream_id, name, alias, stream_icon, channel_num };
  return lastLive;
}

export function publishMainPlayerStatus(status: Partial<MainPlayerStatus>): void {
  useMainPlayerStatus.setState(status);
}

const ignore = () => undefined;

/** Mute on or off; unmuting at volume 0 brings the volume back to 100. */
export function toggleMainMute(): void {
  const { muted, volume } = useMainPlayerStatus.getState();
  if (muted && volume === 0) {
    void Bridge.setVolume(100).catch(ignore);
    useMainPlayerStatus.setState({ volume: 100 });
  }
  void Bridge.toggleMute().catch(ignore);
  useMainPlayerStatus.setState({ muted: !muted });
}

/** The volume (a value above 0 also unmutes), through the main bar's own write, which remembers it. */
export function setMainVolume(volume: number): void {
  const value = Math.round(volume);
  const { muted } = useMainPlayerStatus.getState();
  void Bridge.setVolume(value).catch(ignore);
  if (muted && value > 0) {
    void Bridge.toggleMute().catch(ignore);
    useMainPlayerStatus.setState({ muted: false });
  }
  useMainPlayerStatus.setState({ volume: value });
}
