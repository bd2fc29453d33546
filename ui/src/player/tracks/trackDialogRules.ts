// What the track dialog lists and stores: a stream's audio or subtitle tracks
// with its closed captions apart, the delay steps and their label, the
// per-channel audio delay the next start of the channel restores, and the
// output devices with the system default first.
import { isClosedCaptionTrack, type PlayerTrack } from './trackChoice';

export type TrackKind = 'audio' | 'subtitle';

export interface CaptionTrack {
  track: PlayerTrack;
  /** The caption service: the digit after "CC" in the title, else 1. */
  number: number;
}

/** The player's type name of a dialog kind. */
const PLAYER_TYPE: Record<TrackKind, string> = { audio: 'audio', subtitle: 'sub' };

export function asTrackList(value: unknown): PlayerTrack[] {
  if (!Array.isArray(value)) return [];
  return value.filter((t): t is PlayerTrack => typeof t === 'object' && t !== null && Number.isFinite(Number((t as PlayerTrack).id)));
}

export function captionNumber(track: PlayerTrack): number {
  const digit = /cc\s*(\d)/i.exec(track.title ?? '');
  return digit === null ? 1 : Number(digit[1]);
}

/** The kind's tracks in the player's order, and the closed captions listed apart. */
export function dialogTracks(tracks: readonly PlayerTrack[], kind: TrackKind): { tracks: PlayerTrack[]; captions: CaptionTrack[] } {
  const ofKind = tracks.filter((t) => t.type === PLAYER_TYPE[kind]);
  // Captions only ever come as subtitles; an audio track named "cc" is still sound.
  if (kind === 'audio') return { tracks: ofKind, captions: [] };
  return {
    tracks: ofKind.filter((t) => !isClosedCaptionTrack(t)),
    captions: ofKind.filter(isClosedCaptionTrack).map((track) => ({ track, number: captionNumber(track) })),
  };
}

/** A delay as the dialog shows it: one decimal, "+" when positive ("+0.5s", "-1.0s", "0.0s"). */
export function formatDelay(seconds: number): string {
  const value = Number.isFinite(seconds) ? Math.round(seconds * 10) / 10 : 0;
  return `${value > 0 ? '+' : ''}${(value === 0 ? 0 : value).toFixed(1)}s`;
}

/** One step of the delay buttons, kept on tenths so repeated steps do not drift. */
export function steppedDelay(current: number, step: number): number {
  const next = Math.round(((Number.isFinite(current) ? current : 0) + step) * 10) / 10;
  return next === 0 ? 0 : next;
}

/** The key of a channel's saved audio delay: its source and stream ids. */
export function channelDelayKey(channel: { source_id?: string | null; stream_id: string }): string {
  return `${channel.source_id ?? ''}_${channel.stream_id}`;
}

/** The saved delays with the channel's set to the value; 0 removes its entry. */
export function withChannelDelay(delays: Readonly<Record<string, number>> | undefined, key: string, value: number): Record<string, number> {
  const next = { ...(delays ?? {}) };
  if (value === 0) delete next[key];
  else next[key] = value;
  return next;
}

export interface AudioDevice {
  name: string;
  /** Null for the system default, which the dialog names itself. */
  description: string | null;
}

/** "auto" first, then the player's devices other than it, each by description (else name). */
export function audioDeviceChoices(list: unknown): AudioDevice[] {
  const devices: AudioDevice[] = [{ name: 'auto', description: null }];
  if (!Array.isArray(list)) return devices;
  for (const entry of list) {
    const name = typeof entry?.name === 'string' ? entry.name : '';
    if (name === '' || name === 'auto' || devices.some((d) => d.name === name)) continue;
    const description = typeof entry.description === 'string' && entry.description.trim() !== '' ? entry.description : name;
    devices.push({ name, description });
  }
  return devices;
}
