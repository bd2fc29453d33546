// The tracks a Jellyfin item was asked to play with, in the player's terms.
// The server names a stream by its `Index` among all streams of the file; the
// player numbers the audio and subtitle tracks of a file per type, from 1, in
// container order, which is the order of the server's embedded streams of that
// type by `Index`. A subtitle file the server delivers beside the media is not
// in the file: the player is given its address to load.
import type { JellyfinPlayItem, JellyfinTrack } from './items';
import { onServerOrigin } from './useJellyfinPlayback';

/** A subtitle the player loads from an address, then shows. */
export interface SubtitleAddress {
  url: string;
  title: string;
  lang: string;
}

/** The chosen tracks: a player track id (0 = subtitles off) or a subtitle to load; absent = no explicit choice. */
export interface JellyfinTrackChoice {
  audio?: number;
  subtitle?: number | SubtitleAddress;
}

const whole = (value: unknown): number | undefined => (typeof value === 'number' && Number.isInteger(value) ? value : undefined);
const text = (value: unknown) => (typeof value === 'string' ? value : '');

function trackList(tracks: unknown): JellyfinTrack[] {
  return Array.isArray(tracks) ? (tracks as JellyfinTrack[]).filter((track) => whole(track?.index) !== undefined) : [];
}

/** The player's id of the embedded stream `streamIndex` among `tracks` of one type; undefined when it is not one of them. */
export function playerTrackId(streamIndex: number, tracks: readonly JellyfinTrack[]): number | undefined {
  const embedded = tracks.filter((track) => track.isExternal !== true).map((track) => track.index).sort((a, b) => a - b);
  const at = embedded.indexOf(streamIndex);
  return at < 0 ? undefined : at + 1;
}

function subtitleChoice(item: JellyfinPlayItem): JellyfinTrackChoice['subtitle'] {
  const streamId = whole(item.jellyfinSubtitleStreamId);
  if (streamId === undefined) return undefined;
  if (streamId === -1) return 0;
  const tracks = trackList(item.jellyfinSubtitleTracks);
  const chosen = tracks.find((track) => track.index === streamId);
  if (chosen?.isExternal !== true) return chosen === undefined ? undefined : playerTrackId(streamId, tracks);
  // Only the server that streams the item may hand the player a subtitle address.
  const url = text(chosen.deliveryUrl).trim();
  if (!onServerOrigin(url, item.url)) return undefined;
  return { url, title: text(chosen.title), lang: text(chosen.lang) };
}

/** What a Jellyfin item asks the player to switch on; null for any other item. */
export function jellyfinTrackChoice(item: JellyfinPlayItem | null | undefined): JellyfinTrackChoice | null {
  if (item === null || item === undefined || item.source_id !== 'jellyfin') return null;
  const choice: JellyfinTrackChoice = {};
  const audioId = whole(item.jellyfinAudioStreamId);
  const audio = audioId === undefined ? undefined : playerTrackId(audioId, trackList(item.jellyfinAudioTracks));
  if (audio !== undefined) choice.audio = audio;
  const subtitle = subtitleChoice(item);
  if (subtitle !== undefined) choice.subtitle = subtitle;
  return choice;
}
