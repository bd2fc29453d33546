// How a Jellyfin play request and the other items of the same server become
// items of our player: titles and the season line, the outside ids, the
// direct stream address, and the subtitle and audio tracks chosen to follow
// what the user listened to and read before.
import { languageCodeOf, languageNameOf } from '../i18n';
import { serverBase } from './login';

/** A player item as the Jellyfin hand-off writes it (the player's on-demand item). */
export interface JellyfinPlayItem {
  url: string;
  [member: string]: unknown;
}

/** A subtitle or audio track as the player item keeps it. */
export interface JellyfinTrack {
  index: number;
  title: string;
  lang: string;
  codec?: string;
  isExternal?: boolean;
  deliveryUrl?: string;
  selected?: boolean;
  default?: boolean;
  isDefault?: boolean;
}

/** Another item of the same server: an episode of the list or an entry of the queue. */
export interface JellyfinTarget {
  id: string;
  type?: string | null;
  name?: string | null;
  seriesId?: string | null;
  seriesName?: string | null;
  indexNumber?: number | null;
  parentIndexNumber?: number | null;
  positionTicks?: number | null;
  queueIndex?: number | null;
}

export interface ExternalIds {
  imdbId?: string;
  tmdbId?: number;
  year?: number;
}

const text = (value: unknown): string | undefined => {
  if (typeof value !== 'string') return undefined;
  const trimmed = value.trim();
  return trimmed === '' ? undefined : trimmed;
};
const whole = (value: unknown): number | undefined => (typeof value === 'number' && Number.isInteger(value) ? value : undefined);
const noDashes = (id: string) => id.replace(/-/g, '');

/** "S2 E5 · Pilot", "E5 · Pilot" without a season; undefined without an episode number. */
export function episodeLine(season: number | undefined, episode: number | undefined, name: string | undefined): string | undefined {
  if (episode === undefined) return undefined;
  const numbers = season !== undefined ? `S${season} E${episode}` : `E${episode}`;
  return name !== undefined ? `${numbers} · ${name}` : numbers;
}

const POSITIVE_LIMIT = 2 ** 53;
function positiveWhole(value: unknown): number | undefined {
  const digits = typeof value === 'number' ? value : typeof value === 'string' && /^\d+$/.test(value.trim()) ? Number(value.trim()) : NaN;
  return Number.isInteger(digits) && digits > 0 && digits < POSITIVE_LIMIT ? digits : undefined;
}

/** The outside ids found in a provider-id object and a production year; empty when none counts. */
export function providerIds(ids: unknown, year: unknown): ExternalIds {
  const found: ExternalIds = {};
  const record = (typeof ids === 'object' && ids !== null ? ids : {}) as Record<string, unknown>;
  const imdb = text(record.Imdb ?? record.imdb);
  if (imdb !== undefined && /^tt\d{7,8}$/i.test(imdb)) found.imdbId = imdb;
  const tmdb = positiveWhole(record.Tmdb ?? record.tmdb);
  if (tmdb !== undefined) found.tmdbId = tmdb;
  const productionYear = positiveWhole(year);
  if (productionYear !== undefined) found.year = productionYear;
  return found;
}

export const hasIds = (ids: ExternalIds) => ids.imdbId !== undefined || ids.tmdbId !== undefined;

/** Ids as the player item carries them: the year as text. */
export function idMembers(ids: ExternalIds): Record<string, unknown> {
  return { imdbId: ids.imdbId, tmdbId: ids.tmdbId, year: ids.year === undefined ? undefined : String(ids.year) };
}

/** Where the found ids of an item are kept: per server and item, for the page's life. */
export const idCacheKey = (server: string, id: string) => `${serverBase(server)}|${id}`;

/** The queue of a play request: its entries, the handed-off position and the playlist name. */
function queueOf(queue: unknown): { items?: unknown[]; index?: number; name?: string } {
  if (typeof queue !== 'object' || queue === null) return {};
  const { items, index, playlistName } = queue as Record<string, unknown>;
  const at = whole(index);
  return { items: Array.isArray(items) ? items : undefined, index: at !== undefined && at >= 0 ? at : undefined, name: text(playlistName) };
}

/** The player item of a play request of the embedded client. */
export function payloadItem(payload: Record<string, unknown>, ids: ExternalIds): JellyfinPlayItem {
  const url = String(payload.url);
  const seriesId = text(payload.seriesId);
  const season = whole(payload.episodeParentIndex);
  const episode = whole(payload.episodeIndex);
  const isEpisode = seriesId !== undefined && episode !== undefined;
  const title = (isEpisode ? text(payload.seriesName) : undefined) ?? text(payload.title) ?? 'Jellyfin';
  const queue = queueOf(payload.queue);
  return {
    url,
    title,
    type: isEpisode ? 'series' : 'movie',
    episodeInfo: isEpisode ? episodeLine(season, episode, text(payload.episodeName)) : undefined,
    seriesId,
    seasonNum: season,
    episodeNum: episode,
    source_id: 'jellyfin',
    mediaId: jellyfinMediaId(url),
    ...idMembers(ids),
    posterUrl: text(payload.posterUrl),
    jellyfinItemId: text(payload.itemId),
    jellyfinMediaSourceId: text(payload.mediaSourceId),
    jellyfinServerUrl: text(payload.serverUrl),
    jellyfinApiKey: text(payload.apiKey),
    jellyfinUserId: text(payload.userId),
    jellyfinSubtitlePrefs: payload.subtitlePrefs ?? undefined,
    jellyfinSeriesId: seriesId,
    jellyfinSeriesName: text(payload.seriesName),
    jellyfinEpisodeIndexNumber: episode,
    jellyfinEpisodeParentIndexNumber: season,
    jellyfinEpisodes: Array.isArray(payload.episodes) ? payload.episodes : undefined,
    jellyfinQueue: queue.items,
    jellyfinQueueName: queue.name,
    jellyfinQueueIndex: queue.index,
    jellyfinSubtitleStreamId: whole(payload.subtitleStreamId),
    jellyfinSubtitleTracks: Array.isArray(payload.subtitleTracks) ? payload.subtitleTracks : undefined,
    jellyfinAudioStreamId: whole(payload.audioStreamId),
    jellyfinAudioTracks: Array.isArray(payload.audioTracks) ? payload.audioTracks : undefined,
    jellyfinChapters: Array.isArray(payload.chapters) ? payload.chapters : undefined,
  };
}

/**
 * The player's id of a Jellyfin stream: its address without the access key,
 * since the id travels on to places (scrobbling, the player's records) where a
 * key must never be.
 */
export function jellyfinMediaId(url: string): string {
  try {
    const parsed = new URL(url);
    for (const name of [...parsed.searchParams.keys()]) if (name.toLowerCase() === 'api_key') parsed.searchParams.delete(name);
    return `jellyfin_${parsed.toString()}`;
  } catch {
    return `jellyfin_${url.replace(/([?&])api_key=[^&#]*&?/gi, '$1').replace(/[?&]$/, '')}`;
  }
}

/** Whether a target counts as an episode: by its type, else by its numbers. */
export function targetIsEpisode(target: JellyfinTarget): boolean {
  const type = text(target.type);
  if (type !== undefined) return type.toLowerCase() === 'episode';
  return whole(target.indexNumber) !== undefined || whole(target.parentIndexNumber) !== undefined;
}

/** The current item's series id (Jellyfin's, else the player's). */
export const currentSeriesId = (current: JellyfinPlayItem) => text(current.jellyfinSeriesId) ?? text(current.seriesId);

export function sameSeries(current: JellyfinPlayItem, target: JellyfinTarget): boolean {
  const mine = currentSeriesId(current);
  const theirs = text(target.seriesId) ?? mine;
  return mine !== undefined && theirs !== undefined && noDashes(mine) === noDashes(theirs);
}

/** The target's place in the current queue: given, else found by id, else -1. */
export function queuePosition(current: JellyfinPlayItem, target: JellyfinTarget): number {
  const given = whole(target.queueIndex);
  if (given !== undefined) return given;
  const queue = Array.isArray(current.jellyfinQueue) ? (current.jellyfinQueue as { id?: unknown }[]) : [];
  const wanted = noDashes(target.id);
  return queue.findIndex((entry) => typeof entry?.id === 'string' && noDashes(entry.id) === wanted);
}

/** The server's stream of an item, its token as `api_key` (the desktop's reports read it from there). */
export function streamUrl(server: string, itemId: string, mediaSourceId: string, token: string, positionTicks?: number | null): string {
  const start = typeof positionTicks === 'number' && positionTicks !== 0 ? `&startTimeTicks=${positionTicks}` : '';
  return (
    `${server}/Videos/${encodeURIComponent(itemId)}/stream?Static=true&mediaSourceId=${encodeURIComponent(mediaSourceId)}` +
    `&api_key=${encodeURIComponent(token)}${start}`
  );
}

export const posterUrl = (server: string, itemId: string, token: string) =>
  `${server}/Items/${encodeURIComponent(itemId)}/Images/Primary?maxWidth=400&api_key=${encodeURIComponent(token)}`;

/** An external subtitle's address made absolute and given the token. */
export function deliveryUrl(server: string, raw: unknown, token: string): string {
  let url = typeof raw === 'string' ? raw.trim() : '';
  if (url === '') return '';
  if (!url.includes('://')) url = `${server}${url.startsWith('/') ? '' : '/'}${url}`;
  if (!url.includes('api_key=')) url += `${url.includes('?') ? '&' : '?'}api_key=${encodeURIComponent(token)}`;
  return url;
}

interface ServerStream {
  Type?: unknown;
  Index?: unknown;
  DisplayTitle?: unknown;
  Title?: unknown;
  Language?: unknown;
  Codec?: unknown;
  IsExternal?: unknown;
  IsDefault?: unknown;
  DeliveryUrl?: unknown;
}

const streamText = (value: unknown) => (typeof value === 'string' ? value : '');

/** The subtitle and audio tracks of a media source's streams. */
export function serverTracks(streams: unknown, server: string, token: string): { subtitles: JellyfinTrack[]; audio: JellyfinTrack[] } {
  const subtitles: JellyfinTrack[] = [];
  const audio: JellyfinTrack[] = [];
  for (const stream of Array.isArray(streams) ? (streams as ServerStream[]) : []) {
    const base = {
      index: whole(stream?.Index) ?? 0,
      title: streamText(stream?.DisplayTitle) || streamText(stream?.Title),
      lang: streamText(stream?.Language),
      codec: streamText(stream?.Codec),
    };
    if (stream?.Type === 'Subtitle') {
      const external = stream.IsExternal === true;
      subtitles.push({ ...base, isExternal: external, deliveryUrl: external ? deliveryUrl(server, stream.DeliveryUrl, token) : '', selected: false, default: false });
    } else if (stream?.Type === 'Audio') {
      audio.push({ ...base, isDefault: stream.IsDefault === true });
    }
  }
  return { subtitles, audio };
}

const lower = (value: unknown) => (typeof value === 'string' ? value.trim().toLowerCase() : '');
const stripped = (title: string) => title.replace(/\[[^\]]*\]|\([^)]*\)/g, '').trim();
const related = (a: string, b: string) => a === b || a.includes(b) || b.includes(a);

/** A language as one code: a code or a name to its first two-letter code; empty stays empty. */
export function normalizedLanguage(value: unknown): string {
  const key = lower(value);
  return key === '' ? '' : languageCodeOf(languageNameOf(key));
}

/** The target's track that follows the current one: same language and title, then a like title, then the language. */
export function matchTrack(current: JellyfinTrack, tracks: readonly JellyfinTrack[], kind: 'subtitle' | 'audio'): JellyfinTrack | undefined {
  const language = kind === 'audio' ? normalizedLanguage : lower;
  const title = lower(current.title);
  const lang = language(current.lang);
  if (title !== '' && lang !== '') {
    const same = tracks.find((track) => language(track.lang) === lang && lower(track.title) === title);
    if (same !== undefined) return same;
  }
  const bare = stripped(title);
  if (bare !== '') {
    const like = tracks.find((track) => {
      const theirs = stripped(lower(track.title));
      return theirs !== '' && related(theirs, bare);
    });
    if (like !== undefined) return like;
  }
  if (lang === '') return undefined;
  return tracks.find((track) => {
    const theirs = language(track.lang);
    if (theirs === '') return false;
    return kind === 'audio' ? theirs === lang : theirs === lang || theirs.startsWith(lang) || lang.startsWith(theirs);
  });
}

/** The current item's chosen track of a kind: the entry whose index is the chosen stream. */
function selectedTrack(tracks: unknown, streamId: unknown): JellyfinTrack | undefined {
  if (!Array.isArray(tracks) || whole(streamId) === undefined) return undefined;
  return (tracks as JellyfinTrack[]).find((track) => track?.index === streamId);
}

/** The subtitle stream of the target: the stored choice, off when it was off, a match, else the server's default. */
export function chooseSubtitle(current: JellyfinPlayItem, targetId: string, tracks: readonly JellyfinTrack[], serverDefault: unknown): number | undefined {
  const prefs = current.jellyfinSubtitlePrefs;
  if (typeof prefs === 'object' && prefs !== null) {
    const stored = (prefs as Record<string, unknown>)[targetId];
    if (typeof stored === 'number' && Number.isFinite(stored)) return stored;
  }
  if (current.jellyfinSubtitleStreamId === -1) return -1;
  const chosen = selectedTrack(current.jellyfinSubtitleTracks, current.jellyfinSubtitleStreamId);
  const match = chosen !== undefined ? matchTrack(chosen, tracks, 'subtitle') : undefined;
  return match?.index ?? whole(serverDefault);
}

export function chooseAudio(current: JellyfinPlayItem, tracks: readonly JellyfinTrack[], serverDefault: unknown): number | undefined {
  const chosen = selectedTrack(current.jellyfinAudioTracks, current.jellyfinAudioStreamId);
  const match = chosen !== undefined ? matchTrack(chosen, tracks, 'audio') : undefined;
  return match?.index ?? whole(serverDefault);
}

/** The current item's own ids, for another episode of its series. */
export function currentIds(current: JellyfinPlayItem): ExternalIds {
  const ids: ExternalIds = {};
  if (typeof current.imdbId === 'string' && current.imdbId !== '') ids.imdbId = current.imdbId;
  const tmdb = positiveWhole(current.tmdbId);
  if (tmdb !== undefined) ids.tmdbId = tmdb;
  const year = positiveWhole(current.year);
  if (year !== undefined) ids.year = year;
  return ids;
}

export { noDashes, text as trimmedText, whole as wholeNumber };
