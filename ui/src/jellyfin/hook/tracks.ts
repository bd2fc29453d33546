// At hand-off: which subtitle and audio stream our player starts with, and
// every track with an address it can load. Read from the media element (its
// track elements) and from the item's PlaybackInfo answer, before the
// element is blanked.
import { capture, firstMediaSource, playbackInfoFor } from './capture';
import { diag } from './diagnostics';
import { cachedItem } from './metadata';
import { activeSubChoiceByItem, subtitleDropdowns } from './subtitleDropdowns';
import { cleanSubLabel, getRememberedSubPref, rememberSubPrefDetailed, resolveContextItemId } from './subtitlePrefs';
import type { Dto } from './types';
import { extractMediaItemId, noDashes, pickApiClient, queryParameter, serverBase, withToken } from './webClient';

const REQUEST_FRESH_MS = 15_000;
const UNNAMED_REQUEST_FRESH_MS = 5000;

export interface SubtitleTrack {
  index: number;
  title: string;
  lang: string;
  codec?: string;
  isExternal: boolean;
  deliveryUrl: string;
  selected: boolean;
  default: boolean;
}

export interface AudioTrack {
  index: number;
  title: string;
  lang: string;
  codec: string;
  isDefault: boolean;
}

export interface ElementTracks {
  itemId: string | null;
  mediaSourceId: string | null;
  subtitleUrl: string | null;
  subtitleStreamId: null;
  subtitleTracks: SubtitleTrack[];
}

export interface PlaybackInfoTracks {
  posterUrl?: string;
  audioTracks: AudioTrack[];
  subtitleTracks: SubtitleTrack[];
  subtitleStreamId?: number | null;
  audioStreamId?: number | null;
  subtitleUrl?: string;
}

const integerParameter = (url: string, name: string) => {
  const value = queryParameter(url, name);
  return value !== null && /^-?\d+$/.test(value) ? Number(value) : null;
};

function sourceText(media: HTMLMediaElement, captured: string | null): string {
  let source = captured || media.currentSrc || media.src || '';
  if (source.startsWith('blob:') && capture.lastHlsStream) source = capture.lastHlsStream.url;
  return source;
}

function itemIdFor(media: HTMLMediaElement, source: string): string | null {
  const requested = capture.lastPlaybackInfoReq?.itemId;
  return extractMediaItemId(source) ?? (requested ? noDashes(requested) : null) ?? resolveContextItemId(media);
}

export function subtitleStreamInfo(media: HTMLMediaElement, captured: string | null): ElementTracks {
  const empty: ElementTracks = { itemId: null, mediaSourceId: null, subtitleUrl: null, subtitleStreamId: null, subtitleTracks: [] };
  try {
    const textTracks = Array.from(media.textTracks ?? []);
    diag('subtitle-metadata-scan', { apiClient: pickApiClient() !== null, textTracks: textTracks.length });
    const elements = Array.from(media.querySelectorAll('track'));
    const showing = elements.find((track) => track.track?.mode === 'showing' && track.src) ?? elements[0];
    const source = sourceText(media, captured);
    const itemId = itemIdFor(media, source);
    const mediaSourceId =
      queryParameter(source, 'mediaSourceId') ?? firstMediaSource(playbackInfoFor(itemId))?.Id ?? itemId;
    const subtitleTracks = elements.flatMap((track, index) =>
      ['subtitles', 'captions', ''].includes(track.kind)
        ? [{
            index,
            title: track.label,
            lang: track.srclang,
            isExternal: true,
            deliveryUrl: track.src ? withToken(track.src) : '',
            selected: track.default,
            default: track.default,
          }]
        : [],
    );
    return { itemId, mediaSourceId, subtitleUrl: showing?.src || null, subtitleStreamId: null, subtitleTracks };
  } catch {
    return empty;
  }
}

const lower = (text: unknown) => (typeof text === 'string' ? text.toLowerCase().trim() : '');
const withoutBrackets = (text: string) => text.replace(/\[[^\]]*?\]|\([^)]*?\)/g, '').toLowerCase().trim();
const overlaps = (a: string, b: string) => a === b || a.includes(b) || b.includes(a);

function freshRequest(itemId: string | null): PlaybackInfoRequestView | null {
  const request = capture.lastPlaybackInfoReq;
  if (!request) return null;
  const age = Date.now() - request.at;
  if (age >= REQUEST_FRESH_MS) return null;
  if (request.itemId) return !itemId || noDashes(request.itemId).toLowerCase() === itemId.toLowerCase() ? request : null;
  return !itemId || age < UNNAMED_REQUEST_FRESH_MS ? request : null;
}
type PlaybackInfoRequestView = NonNullable<typeof capture.lastPlaybackInfoReq>;

function absoluteDelivery(url: unknown): string {
  const trimmed = typeof url === 'string' ? url.trim() : '';
  if (!trimmed) return '';
  const absolute = trimmed.includes('://') ? trimmed : serverBase() + (trimmed.startsWith('/') ? '' : '/') + trimmed;
  return withToken(absolute);
}

function rememberedChoice(itemId: string | null, seriesId: string | null, tracks: SubtitleTrack[]): number | null {
  const pref = getRememberedSubPref(itemId, seriesId);
  if (!pref) return null;
  if (pref.isOff) return -1;
  if (pref.streamIndex >= 0 && itemId && noDashes(pref.exactItemId).toLowerCase() === itemId.toLowerCase()) return pref.streamIndex;
  if (!pref.label) return null;
  const clean = pref.cleanLabel || cleanSubLabel(pref.label);
  const full = lower(pref.label);
  const match = tracks.find((track) => {
    const language = lower(track.lang);
    return (
      overlaps(withoutBrackets(track.title), clean) ||
      overlaps(lower(track.title), full) ||
      (language !== '' && (language === clean || clean.includes(language)))
    );
  });
  return match ? match.index : null;
}

function dropdownChoice(itemId: string | null): number | null {
  const dropdowns = subtitleDropdowns();
  if (dropdowns.length === 0) return null;
  if (itemId && activeSubChoiceByItem[itemId] !== undefined) return activeSubChoiceByItem[itemId];
  for (const select of dropdowns) {
    const value = Number(select.value);
    if (select.value.trim() !== '' && Number.isFinite(value)) return value;
  }
  return null;
}

function showingTrackChoice(media: HTMLMediaElement, tracks: SubtitleTrack[]): number | null {
  const showing = Array.from(media.querySelectorAll('track')).find((track) => track.track?.mode === 'showing' && track.src);
  if (!showing) return null;
  const match = tracks.find((track) => track.isExternal && track.deliveryUrl && track.deliveryUrl.includes(showing.src));
  return match ? match.index : null;
}

export function playbackInfoMeta(media: HTMLMediaElement, captured: string | null): PlaybackInfoTracks {
  const result: PlaybackInfoTracks = { audioTracks: [], subtitleTracks: [] };
  try {
    const source = sourceText(media, captured);
    const itemId = itemIdFor(media, source);
    const mediaSource = firstMediaSource(playbackInfoFor(itemId));
    if (itemId) result.posterUrl = withToken(`${serverBase()}/Items/${itemId}/Images/Primary?maxWidth=400&quality=90`);
    const streams: Dto[] = Array.isArray(mediaSource?.MediaStreams) ? mediaSource!.MediaStreams : [];
    streams.forEach((stream, position) => {
      if (!stream || typeof stream.Type !== 'string') return;
      const common = {
        index: typeof stream.Index === 'number' ? stream.Index : position,
        title: stream.DisplayTitle || stream.Title || '',
        lang: stream.Language ?? '',
        codec: stream.Codec ?? '',
      };
      if (stream.Type === 'Audio') result.audioTracks.push({ ...common, isDefault: stream.IsDefault === true });
      if (stream.Type === 'Subtitle') {
        const isExternal = stream.IsExternal === true;
        result.subtitleTracks.push({
          ...common,
          isExternal,
          deliveryUrl: isExternal ? absoluteDelivery(stream.DeliveryUrl) : '',
          selected: false,
          default: false,
        });
      }
    });
    const request = freshRequest(itemId);
    if (streams.length > 0) {
      const seriesId = cachedItem(itemId)?.seriesId ?? null;
      const ranks: Array<() => number | null | undefined> = [
        () => (itemId ? activeSubChoiceByItem[itemId] : undefined),
        () => dropdownChoice(itemId),
        () => rememberedChoice(itemId, seriesId, result.subtitleTracks),
        () => request?.subtitleStreamIndex,
        () => integerParameter(source, 'SubtitleStreamIndex'),
        () => showingTrackChoice(media, result.subtitleTracks),
        () => (typeof mediaSource?.DefaultSubtitleStreamIndex === 'number' ? mediaSource.DefaultSubtitleStreamIndex : null),
      ];
      let choice: number | null = null;
      for (const rank of ranks) {
        const value = rank();
        if (typeof value === 'number' && Number.isFinite(value)) {
          choice = value;
          break;
        }
      }
      if (choice !== null) {
        result.subtitleStreamId = choice;
        let chosenTitle = '';
        for (const track of result.subtitleTracks) {
          const picked = choice !== -1 && track.index === choice;
          track.selected = track.default = picked;
          if (picked) {
            chosenTitle = track.title;
            if (track.isExternal && track.deliveryUrl) result.subtitleUrl = track.deliveryUrl;
          }
        }
        if (itemId) rememberSubPrefDetailed(itemId, seriesId, choice, chosenTitle);
      }
    }
    result.audioStreamId =
      request?.audioStreamIndex ??
      (typeof mediaSource?.DefaultAudioStreamIndex === 'number' ? mediaSource.DefaultAudioStreamIndex : null) ??
      integerParameter(source, 'AudioStreamIndex') ??
      null;
  } catch {
    // what was read so far goes with the hand-off
  }
  return result;
}
