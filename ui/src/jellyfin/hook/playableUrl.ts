// The address our player plays for a stream the web client was about to play
// in its media element: a direct stream as it came (with start and token), a
// media-source player's blob replaced by what the page fetched for it, and an
// HLS master (a transcode made for the web view) turned back into the
// server's static file.
import { capture, firstMediaSource, playbackInfoFor } from './capture';
import { resolveContextItemId } from './subtitlePrefs';
import { absoluteUrl, accessToken, findMediaSegment, noDashes, serverBase, serverOrigin } from './webClient';

const FRESH_MS = 30_000;
const TICKS_PER_SECOND = 10_000_000;
const TRANSCODE_PARAMETERS = [
  'VideoCodec', 'AudioCodec', 'VideoBitrate', 'AudioBitrate', 'AudioSampleRate', 'MaxFramerate',
  'TranscodingMaxAudioChannels', 'RequireAvc', 'EnableAudioVbrEncoding', 'SegmentContainer', 'MinSegments',
  'BreakOnNonKeyFrames', 'TranscodeReasons', 'SubtitleStreamIndex',
].flatMap((name) => [name, name.toLowerCase()]);
const CODEC_PREFIX = /^(?:h264|h265|hevc|av1|vp9)-/i;

export interface PlayableUrl {
  url: string;
  position_ticks: number | null;
}

const fresh = (at: number | undefined) => at !== undefined && Date.now() - at < FRESH_MS;

/** A stream of the API client's server: its own origin, or a blob while the page is fetching a stream. */
export function isJellyfinStreamUrl(source: unknown): boolean {
  if (typeof source !== 'string' || !source || source.startsWith('data:')) return false;
  if (source.startsWith('blob:')) {
    let origin: string;
    try {
      origin = new URL(source.slice('blob:'.length)).origin;
    } catch {
      return false;
    }
    if (origin !== serverOrigin()) return false;
    return (
      fresh(capture.lastPlaybackInfoAt || undefined) ||
      fresh(capture.lastHlsStream?.at) ||
      fresh(capture.lastPlaybackInfoReq?.at)
    );
  }
  try {
    const url = new URL(source);
    if (url.protocol !== 'http:' && url.protocol !== 'https:') return false;
    return /\/(?:videos|audio)\//i.test(url.pathname) && url.origin === serverOrigin();
  } catch {
    return false;
  }
}

function fromPlaybackInfo(candidate: string | null): string | null {
  const source = firstMediaSource(playbackInfoFor(candidate));
  if (!source) return null;
  let url: string | null = null;
  if (typeof source.TranscodingUrl === 'string' && source.TranscodingUrl) url = source.TranscodingUrl;
  else if (typeof source.DirectStreamUrl === 'string' && source.DirectStreamUrl) url = source.DirectStreamUrl;
  else if (typeof source.Id === 'string' && source.Id) {
    const itemId = candidate || noDashes(source.Id);
    url = `/Videos/${encodeURIComponent(itemId)}/stream?Static=true&mediaSourceId=${encodeURIComponent(source.Id)}`;
  }
  if (url && !url.includes('://')) url = serverBase() + (url.startsWith('/') ? '' : '/') + url;
  return url;
}

function startTicks(url: URL, media: HTMLMediaElement): number {
  const fromQuery = Number(url.searchParams.get('startTimeTicks'));
  if (Number.isFinite(fromQuery) && fromQuery > 0) return fromQuery;
  const fragment = /(?:^#|&)t=([\d.]+)/.exec(url.hash)?.[1];
  if (fragment && Number(fragment) > 0) return Math.round(Number(fragment) * TICKS_PER_SECOND);
  if (media.currentTime > 0) return Math.round(media.currentTime * TICKS_PER_SECOND);
  return 0;
}

export function buildPlayableUrl(source: string, media: HTMLMediaElement): PlayableUrl | null {
  let text = source.startsWith('blob:') || source.includes('://') ? source : absoluteUrl(source);
  const requested = capture.lastPlaybackInfoReq?.itemId;
  let candidate = findMediaSegment(text)?.itemId ?? (requested ? noDashes(requested) : null) ?? resolveContextItemId(media);
  if (text.startsWith('blob:')) {
    const hls = capture.lastHlsStream;
    if (hls && fresh(hls.at) && (!candidate || !hls.itemId || hls.itemId === candidate)) {
      text = hls.url;
      candidate = hls.itemId ?? candidate;
    } else {
      const replaced = fromPlaybackInfo(candidate);
      if (!replaced) return null;
      text = replaced;
    }
  }
  const url = new URL(text);
  // Only the API client's own server gets our token and is handed to our player.
  if (url.origin !== serverOrigin()) return null;
  const start = startTicks(url, media);
  url.hash = '';
  const segment = findMediaSegment(url.href);
  const itemId = segment?.itemId ?? candidate;
  const info = firstMediaSource(playbackInfoFor(itemId));
  const live = info?.IsInfiniteStream === true || Boolean(info?.LiveStreamId) || /live\.m3u8/i.test(url.pathname);
  const token = accessToken();
  let playable: URL;
  if (!live && segment && /\/(?:master|main)\.m3u8$/i.test(url.pathname)) {
    playable = new URL(`${serverBase()}/${segment.type}/${segment.itemId}/stream`);
    const query = new URLSearchParams();
    url.searchParams.forEach((value, name) => {
      if (!TRANSCODE_PARAMETERS.includes(name) && !CODEC_PREFIX.test(name)) query.append(name, value);
    });
    const ownToken = url.searchParams.get('api_key');
    for (const name of ['Static', 'static', 'mediaSourceId', 'MediaSourceId', 'startTimeTicks', 'api_key']) query.delete(name);
    query.set('Static', 'true');
    const sourceId =
      url.searchParams.get('MediaSourceId') || url.searchParams.get('mediaSourceId') ||
      (typeof info?.Id === 'string' && info.Id) || segment.itemId;
    query.set('mediaSourceId', sourceId);
    if (start > 0) query.set('startTimeTicks', String(start));
    if (token || ownToken) query.set('api_key', token || ownToken!);
    playable.search = query.toString();
  } else {
    playable = url;
    const given = Number(url.searchParams.get('startTimeTicks'));
    if (start > 0 && (!url.searchParams.has('startTimeTicks') || !(given > 0))) {
      playable.searchParams.set('startTimeTicks', String(start));
    }
    if (token && !playable.searchParams.has('api_key')) playable.searchParams.append('api_key', token);
  }
  return { url: playable.href, position_ticks: start > 0 ? start : null };
}
