// The patches of fetch and XMLHttpRequest: the identity header, our device
// profile in PlaybackInfo, the web client's own session reports answered
// here (the desktop reports what our player plays), and the answers the
// hand-off reads on their way past.
import { zelmoIsAuthHeaderName, rewriteHeaders, zelmoRewriteAuthHeader } from './authHeader';
import { capture, recordPlaybackInfoReq } from './capture';
import { injectMpvDeviceProfile } from './deviceProfile';
import { diag } from './diagnostics';
import { rememberItemDto, rememberPlaylistItems, rememberPlayQueue, rememberSeriesEpisodes } from './metadata';
import type { Dto } from './types';
import { absoluteUrl, findMediaSegment, noDashes } from './webClient';

const pathOf = (url: string) => url.split(/[?#]/)[0];
const isPlaybackInfo = (url: string) => /playbackinfo/i.test(url);
export const isSessionReport = (url: string) => /\/Sessions\/Playing(?:\/Progress|\/Stopped)?\/?$/i.test(pathOf(url));
const isStreamUrl = (url: string) => /\/(?:Videos|Audio)\/[^/?#]+\/(?:stream|master\.m3u8)/i.test(url);
const isPlaylistItems = (url: string) => /\/Playlists\/[^/?#]+\/Items(?:\/|$)/i.test(pathOf(url));
const isItemUrl = (url: string) => /\/Items\/[^/]+$/i.test(pathOf(url)) || /[?&]Ids=/i.test(url);
const isSeriesEpisodes = (url: string) => /\/Shows\/[^/?#]+\/Episodes(?:\/|$)/i.test(pathOf(url));

export function recordHlsMaster(url: string): void {
  const absolute = absoluteUrl(url);
  const segment = findMediaSegment(absolute);
  if (!segment || !/\/(?:master|main)\.m3u8(?:[/?#]|$)/i.test(absolute)) return;
  capture.lastHlsStream = { url: absolute, itemId: segment.itemId, at: Date.now() };
}

function storePlaybackInfo(url: string, body: unknown): void {
  const info = body as Dto | null;
  if (!info || typeof info !== 'object' || !Array.isArray(info.MediaSources)) return;
  const fromUrl = /\/Items\/([^/]+)\/PlaybackInfo/i.exec(pathOf(url))?.[1];
  const raw = fromUrl ?? capture.lastPlaybackInfoReq?.itemId ?? null;
  const itemId = raw ? noDashes(raw) : null;
  capture.playbackInfo = info;
  capture.lastPlaybackInfoAt = Date.now();
  if (itemId) capture.playbackInfoByItem[itemId] = info;
  diag('playback-info-response', {
    itemId,
    sources: info.MediaSources.length,
    playSession: typeof info.PlaySessionId === 'string' ? info.PlaySessionId.slice(0, 12) : null,
  });
}

/** An answer the hand-off wants, by its address; anything else is not read. */
function readAnswer(url: string, body: unknown): void {
  try {
    if (isPlaybackInfo(url)) storePlaybackInfo(url, body);
    else if (isPlaylistItems(url)) rememberPlaylistItems(url, body);
    else if (isSeriesEpisodes(url)) rememberSeriesEpisodes(body);
    else if (isItemUrl(url)) rememberItemDto(body);
  } catch {
    // an answer of an unexpected shape is not ours to read
  }
}

const wantsAnswer = (url: string) => isPlaybackInfo(url) || isPlaylistItems(url) || isSeriesEpisodes(url) || isItemUrl(url);

type Fetch = typeof fetch & { __zelmoPatched?: boolean };

function patchFetch(): void {
  const original = window.fetch as Fetch;
  if (typeof original !== 'function' || original.__zelmoPatched) return;
  const replacement: Fetch = function (this: unknown, input: RequestInfo | URL, init?: RequestInit) {
    let url = '';
    try {
      url = typeof input === 'string' ? input : input instanceof URL ? input.href : (input as Request).url || '';
      if (init) rewriteHeaders(init.headers);
      else if (input instanceof Request) rewriteHeaders(input.headers);
      if (isPlaybackInfo(url)) {
        if (init && init.body !== undefined && init.body !== null) init = { ...init, body: injectMpvDeviceProfile(init.body) };
        recordPlaybackInfoReq(url, init?.body);
      }
      recordHlsMaster(url);
      if (isSessionReport(url)) {
        rememberPlayQueue(init?.body);
        diag('suppressed-web-session-report', url);
        return Promise.resolve(new Response(null, { status: 204, statusText: 'No Content' }));
      }
      if (isPlaybackInfo(url) || isStreamUrl(url)) diag('fetch', url);
    } catch {
      // the page's own request goes out as it was
    }
    const answer = original.call(this, input, init);
    if (url && wantsAnswer(url)) {
      answer
        .then((response) => response.clone().json())
        .then((body) => readAnswer(url, body))
        .catch(() => {});
    }
    return answer;
  } as Fetch;
  replacement.__zelmoPatched = true;
  window.fetch = replacement;
}

type Marked = XMLHttpRequest & { __zelmoUrl?: string; __zelmoSuppressed?: boolean };
type Patched<F> = F & { __zelmoPatched?: boolean };

function presentNoContent(request: Marked): void {
  const answer = { readyState: 4, status: 204, statusText: 'No Content', responseText: '', response: '' };
  for (const [name, value] of Object.entries(answer)) {
    Object.defineProperty(request, name, { configurable: true, get: () => value });
  }
  for (const kind of ['readystatechange', 'load', 'loadend']) {
    try {
      request.dispatchEvent(new ProgressEvent(kind));
    } catch {
      // a handler of the page failed: its own business
    }
  }
}

function xhrBody(request: XMLHttpRequest): unknown {
  if (request.responseType === 'json') return request.response;
  if (request.responseType !== '' && request.responseType !== 'text') return null;
  try {
    return JSON.parse(request.responseText);
  } catch {
    return null;
  }
}

function patchXhr(): void {
  const proto = XMLHttpRequest.prototype;
  const open = proto.open as Patched<typeof proto.open>;
  const send = proto.send as Patched<typeof proto.send>;
  const setHeader = proto.setRequestHeader as Patched<typeof proto.setRequestHeader>;
  if (open.__zelmoPatched) return;

  const patchedOpen = function (this: Marked, method: string, url: string | URL, ...rest: unknown[]) {
    try {
      const text = String(url);
      this.__zelmoUrl = text;
      this.__zelmoSuppressed = isSessionReport(text);
      recordHlsMaster(text);
      if (isPlaybackInfo(text) || isStreamUrl(text)) diag('xhr-open', { method, url: text });
      if (wantsAnswer(text)) this.addEventListener('loadend', () => readAnswer(text, xhrBody(this)));
    } catch {
      // the request opens as the page asked
    }
    return (open as (...args: unknown[]) => void).call(this, method, url, ...rest);
  } as Patched<typeof proto.open>;

  const patchedSend = function (this: Marked, body?: Document | XMLHttpRequestBodyInit | null) {
    try {
      const url = this.__zelmoUrl ?? '';
      if (this.__zelmoSuppressed) {
        rememberPlayQueue(body);
        diag('suppressed-web-session-xhr', url);
        setTimeout(() => presentNoContent(this), 0);
        return;
      }
      if (isPlaybackInfo(url)) {
        if (body !== undefined && body !== null) body = injectMpvDeviceProfile(body as string);
        recordPlaybackInfoReq(url, body);
      }
    } catch {
      // sent as the page built it
    }
    return send.call(this, body);
  } as Patched<typeof proto.send>;

  const patchedSetHeader = function (this: XMLHttpRequest, name: string, value: string) {
    let sent = value;
    try {
      if (zelmoIsAuthHeaderName(name)) sent = String(zelmoRewriteAuthHeader(value));
    } catch {
      sent = value;
    }
    return setHeader.call(this, name, sent);
  } as Patched<typeof proto.setRequestHeader>;

  patchedOpen.__zelmoPatched = patchedSend.__zelmoPatched = patchedSetHeader.__zelmoPatched = true;
  proto.open = patchedOpen;
  proto.send = patchedSend;
  proto.setRequestHeader = patchedSetHeader;
}

export function installNetworkPatches(): void {
  try {
    patchFetch();
  } catch (error) {
    diag('fetch-patch-error', String(error));
  }
  try {
    patchXhr();
  } catch (error) {
    diag('xhr-patch-error', String(error));
  }
}
