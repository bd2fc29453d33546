// What the network patches saw, shared by the hand-off's readers: the
// PlaybackInfo answers and the latest request, and the latest HLS master
// address. It only grows or is replaced until a re-enable or a playback end
// clears it.
import { diag } from './diagnostics';
import type { Dto, HlsStream, PlaybackInfoRequest } from './types';
import { queryParameter } from './webClient';

export const capture = {
  playbackInfo: null as Dto | null,
  playbackInfoByItem: {} as Record<string, Dto>,
  lastPlaybackInfoAt: 0,
  lastPlaybackInfoReq: null as PlaybackInfoRequest | null,
  lastHlsStream: null as HlsStream | null,
};

export function clearCapture(): void {
  capture.playbackInfo = null;
  capture.playbackInfoByItem = {};
  capture.lastPlaybackInfoAt = 0;
  capture.lastPlaybackInfoReq = null;
  capture.lastHlsStream = null;
}

/** For an item, only its own answer (never another item's latest); without one, the latest. */
export function playbackInfoFor(itemId?: string | null): Dto | null {
  if (!itemId) return capture.playbackInfo;
  return capture.playbackInfoByItem[itemId.replace(/-/g, '')] ?? null;
}

export function firstMediaSource(info: Dto | null): Dto | null {
  const sources = info?.MediaSources;
  return Array.isArray(sources) && sources[0] && typeof sources[0] === 'object' ? sources[0] : null;
}

const signedInteger = (value: string | null | undefined) =>
  value !== null && value !== undefined && /^-?\d+$/.test(value.trim()) ? Number(value) : null;

/**
 * Every PlaybackInfo request the page sends, for the track choice at hand-off.
 * It is never taken as the user's preference: the web client sends its
 * server's default there as often as a pick.
 */
export function recordPlaybackInfoReq(url: string, body: unknown): void {
  if (!/playbackinfo/i.test(url)) return;
  const path = url.split(/[?#]/)[0];
  const request: PlaybackInfoRequest = {
    itemId: /\/Items\/([^/]+)/i.exec(path)?.[1] ?? null,
    subtitleStreamIndex: signedInteger(queryParameter(url, 'SubtitleStreamIndex')),
    audioStreamIndex: signedInteger(queryParameter(url, 'AudioStreamIndex')),
    mediaSourceId: queryParameter(url, 'MediaSourceId'),
    at: Date.now(),
  };
  let parsed: Dto | null = null;
  try {
    parsed = typeof body === 'string' ? JSON.parse(body) : body && typeof body === 'object' ? (body as Dto) : null;
  } catch {
    parsed = null;
  }
  if (parsed && typeof parsed === 'object') {
    if (!request.itemId && (typeof parsed.Id === 'string' || typeof parsed.ItemId === 'string')) {
      request.itemId = parsed.Id || parsed.ItemId;
    }
    if (typeof parsed.SubtitleStreamIndex === 'number') request.subtitleStreamIndex = parsed.SubtitleStreamIndex;
    if (typeof parsed.AudioStreamIndex === 'number') request.audioStreamIndex = parsed.AudioStreamIndex;
    if (typeof parsed.MediaSourceId === 'string' && parsed.MediaSourceId) request.mediaSourceId = parsed.MediaSourceId;
  }
  capture.lastPlaybackInfoReq = request;
  diag('playback-info-request', request);
}
