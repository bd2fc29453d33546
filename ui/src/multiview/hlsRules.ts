// The rules of an in-page HLS viewer that need no screen: the address it
// plays, the player's buffer settings, when a fatal error is retried and when
// it ends the cell, and the loader that fetches playlists and segments
// through the desktop's HTTP client, so servers without CORS headers, the
// user's proxy and the address rules apply as for every other request.
import type { HlsConfig, Loader, LoaderCallbacks, LoaderConfiguration, LoaderContext, LoaderStats } from 'hls.js';
import { logWarn } from '../common/logger';
import { redactSecrets } from '../common/redact';
import type { FetchProxy } from '../bridge/windowObjects/types';

export const ERROR_WINDOW_MS = 30_000;
export const RETRY_STEP_MS = 1000;
export const MAX_FATAL_RETRIES = 3;

/** A `.ts` link of a provider plays its playlist: the same path ending `.m3u8`. */
export function hlsPlaylistUrl(url: string): string {
  try {
    const parsed = new URL(url);
    if (parsed.pathname.endsWith('.ts')) parsed.pathname = `${parsed.pathname.slice(0, -3)}.m3u8`;
    return parsed.toString();
  } catch {
    // Not an absolute address: the path is the text before any query or fragment.
    const cut = url.search(/[?#]/);
    const path = cut < 0 ? url : url.slice(0, cut);
    const rest = cut < 0 ? '' : url.slice(cut);
    return path.endsWith('.ts') ? `${path.slice(0, -3)}.m3u8${rest}` : url;
  }
}

/** The player's settings besides the loader: live playback with a modest buffer per viewer. */
export const HLS_PLAYER_CONFIG = {
  enableWorker: true,
  lowLatencyMode: false,
  backBufferLength: 90,
  maxBufferLength: 30,
  maxMaxBufferLength: 60,
  maxBufferSize: 60_000_000,
  liveSyncDurationCount: 3,
} as const satisfies Partial<HlsConfig>;

export type FatalKind = 'network' | 'media' | 'other';
export type FatalStep = { action: 'restart' | 'recover'; afterMs: number } | { action: 'fail'; details: string };

/**
 * Counts fatal errors: a pause of more than 30 s since the previous one starts
 * the count again; up to three in a row are retried, later and later; the
 * fourth, or any error that is neither network nor media, ends the cell with
 * its details, credentials scrubbed from them.
 */
export function fatalErrorCounter() {
  let count = 0;
  let last: number | null = null;
  return (kind: FatalKind, details: string, now: number): FatalStep => {
    const fail = { action: 'fail' as const, details: redactSecrets(details) };
    if (kind === 'other') return fail;
    if (last !== null && now - last > ERROR_WINDOW_MS) count = 0;
    last = now;
    count += 1;
    if (count > MAX_FATAL_RETRIES) return fail;
    return { action: kind === 'network' ? 'restart' : 'recover', afterMs: RETRY_STEP_MS * count };
  };
}

const freshStats = (): LoaderStats => ({
  aborted: false,
  loaded: 0,
  retry: 0,
  total: 0,
  chunkCount: 0,
  bwEstimate: 0,
  loading: { start: 0, first: 0, end: 0 },
  parsing: { start: 0, end: 0 },
  buffering: { start: 0, first: 0, end: 0 },
});

/**
 * A loader class for hls.js over `fetchBinary`, sending the stream's user
 * agent. Aborting or destroying it aborts the request, which ends the
 * transfer on the desktop too.
 */
export function proxyLoader(proxy: () => FetchProxy, userAgent: string | undefined) {
  return class ProxyLoader implements Loader<LoaderContext> {
    context: LoaderContext | null = null;
    stats: LoaderStats = freshStats();
    private controller: AbortController | null = null;

    constructor(_config: unknown) {}

    load(context: LoaderContext, _config: LoaderConfiguration, callbacks: LoaderCallbacks<LoaderContext>): void {
      this.context = context;
      this.stats = freshStats();
      const stats = this.stats;
      const controller = new AbortController();
      this.controller = controller;
      const headers: Record<string, string> = {};
      if (userAgent !== undefined && userAgent !== '') headers['User-Agent'] = userAgent;
      if (context.rangeEnd !== undefined && context.rangeStart !== undefined) headers.Range = `bytes=${context.rangeStart}-${context.rangeEnd - 1}`;
      stats.loading.start = performance.now();
      void proxy()
        .fetchBinary(context.url, { headers, signal: controller.signal })
        .then((answer) => {
          if (controller.signal.aborted) return;
          this.controller = null;
          if (!answer.success || answer.data === undefined) {
            logWarn('[Multiview] HLS request failed:', redactSecrets(context.url), redactSecrets(answer.error ?? ''));
            const code = /^HTTP (\d+)$/.exec(answer.error ?? '')?.[1];
            callbacks.onError({ code: code === undefined ? 0 : Number(code), text: redactSecrets(answer.error ?? 'Request failed') }, context, null, stats);
            return;
          }
          const bytes = answer.data;
          const now = performance.now();
          stats.loading.first = Math.max(stats.loading.start, now);
          stats.loading.end = now;
          stats.loaded = bytes.byteLength;
          stats.total = bytes.byteLength;
          stats.chunkCount = 1;
          const data = context.responseType === 'arraybuffer'
            ? bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength)
            : new TextDecoder().decode(bytes);
          callbacks.onSuccess({ url: context.url, data: data as ArrayBuffer, code: 200 }, stats, context, null);
        });
    }

    abort(): void {
      const controller = this.controller;
      this.controller = null;
      if (controller === null) return;
      this.stats.aborted = true;
      controller.abort();
    }

    destroy(): void {
      this.abort();
      this.context = null;
    }
  };
}
