// Catch-up links of live channels, loaded on first use (`loadCatchupUrlChunk`):
// the M3U catch-up forms and the Xtream live link's stream id. The Xtream
// client and its timeshift form are handed on from the main script.
import { XtreamClient } from '../xtreamClient';

export { XtreamClient };

export interface CatchupRequest {
  /** The channel's `catchup-source` template, if any. */
  catchupSource?: string | null;
  /** The channel's `catchup` type: append, shift, siptv, flussonic, fs, xc, default. */
  catchupType?: string | null;
  /** The channel's live link. */
  directUrl: string;
  startTimeMs: number;
  durationMinutes: number;
  /** The channel's guide id, for templates that name the channel. */
  epgChannelId?: string | null;
  /** The clock, in milliseconds (the time "now" placeholders stand for). */
  nowMs?: number;
}

const pad2 = (n: number) => String(n).padStart(2, '0');

// Date parts of a UTC time by the two template styles: strftime-like
// letters ({utc:Y-m-d}) and Java-like runs (${(b)yyyy-MM-dd}).
function utcParts(date: Date): Record<string, string> {
  return {
    Y: String(date.getUTCFullYear()),
    m: pad2(date.getUTCMonth() + 1),
    d: pad2(date.getUTCDate()),
    H: pad2(date.getUTCHours()),
    M: pad2(date.getUTCMinutes()),
    S: pad2(date.getUTCSeconds()),
  };
}

const JAVA_RUNS: Record<string, string> = { yyyy: 'Y', MM: 'm', dd: 'd', HH: 'H', mm: 'M', ss: 'S' };

function strftimeParts(format: string, date: Date): string {
  const parts = utcParts(date);
  return format.replace(/[YmdHMS]/g, (letter) => parts[letter]);
}

function javaParts(format: string, date: Date): string {
  const parts = utcParts(date);
  return format.replace(/yyyy|MM|dd|HH|mm|ss/g, (run) => parts[JAVA_RUNS[run]]);
}

/**
 * A catch-up template with its placeholders filled, all times in UTC:
 * {utc} ${start} {start} (start, Unix seconds), {utcend} ${end} {end},
 * {lutc} ${now} {now} ${timestamp} {timestamp}, {duration} ${duration}
 * (seconds), {duration:N} (seconds divided by N), {offset:N} ${offset}
 * (seconds from the start to now, divided by N), {Y} {m} {d} {H} {M} {S}
 * (parts of the start), {utc:FORMAT} {utcend:FORMAT} {lutc:FORMAT} (FORMAT
 * of those letters), ${(b)FORMAT} ${(e)FORMAT} (start and end by yyyy MM dd
 * HH mm ss), and {catchup-id} {channel} ${channel} (the guide id, encoded).
 */
export function fillCatchupTemplate(template: string, request: CatchupRequest): string {
  const startMs = request.startTimeMs;
  const durationSec = Math.round(request.durationMinutes * 60);
  const startSec = Math.floor(startMs / 1000);
  const endSec = startSec + durationSec;
  const nowSec = Math.floor((request.nowMs ?? Date.now()) / 1000);
  const start = new Date(startSec * 1000);
  const end = new Date(endSec * 1000);
  const now = new Date(nowSec * 1000);
  const channel = encodeURIComponent(request.epgChannelId ?? '');
  const divided = (value: number, by: string | undefined) => {
    const n = Number(by);
    return String(by !== undefined && n > 0 ? Math.floor(value / n) : value);
  };
  return template
    .replace(/\$\{\((b|e)\)([^}]*)\}/g, (_, which: string, format: string) => javaParts(format, which === 'b' ? start : end))
    .replace(/\{(utc|utcend|lutc):([^}]*)\}/g, (_, which: string, format: string) =>
      strftimeParts(format, which === 'utc' ? start : which === 'utcend' ? end : now),
    )
    .replace(/\$?\{duration(?::(\d+))?\}/g, (_, by: string | undefined) => divided(durationSec, by))
    .replace(/\$?\{offset(?::(\d+))?\}/g, (_, by: string | undefined) => divided(nowSec - startSec, by))
    .replace(/\{utcend\}|\$?\{end\}/g, String(endSec))
    .replace(/\{utc\}|\$?\{start\}/g, String(startSec))
    .replace(/\{lutc\}|\$?\{now\}|\$?\{timestamp\}/g, String(nowSec))
    .replace(/\{catchup-id\}|\$?\{channel\}/g, channel)
    .replace(/\{([YmdHMS])\}/g, (_, letter: string) => strftimeParts(letter, start));
}

function withQuery(url: string, query: string): string {
  const hash = url.indexOf('#');
  const base = hash < 0 ? url : url.slice(0, hash);
  return `${base}${base.includes('?') ? '&' : '?'}${query}${hash < 0 ? '' : url.slice(hash)}`;
}

const FLUSSONIC = /^(https?:\/\/[^/]+)\/(.+)\/([^/]*?)(mpegts|\.m3u8)(\?[^#]*)?$/i;

// Flussonic's archive forms of a live link: HLS lists become
// {list}-{start}-{duration}.m3u8, MPEG-TS becomes timeshift_abs-{start}.ts.
function flussonicUrl(request: CatchupRequest): string | null {
  const match = FLUSSONIC.exec(request.directUrl.trim());
  if (match === null) return null;
  const [, origin, channelPath, list, kind, query = ''] = match;
  const start = Math.floor(request.startTimeMs / 1000);
  if (kind.toLowerCase() === 'mpegts') return `${origin}/${channelPath}/timeshift_abs-${start}.ts${query}`;
  const duration = Math.round(request.durationMinutes * 60);
  return `${origin}/${channelPath}/${list === '' ? 'index' : list}-${start}-${duration}.m3u8${query}`;
}

function shiftUrl(request: CatchupRequest): string {
  const start = Math.floor(request.startTimeMs / 1000);
  const now = Math.floor((request.nowMs ?? Date.now()) / 1000);
  return withQuery(request.directUrl.trim(), `utc=${start}&lutc=${now}`);
}

const XTREAM_LIVE = /^(https?:\/\/[^/?#]+(?:\/[^/?#]+)*?)\/(?:live\/)?([^/?#]+)\/([^/?#]+)\/(\d+)(?:\.([a-z0-9]+))?(?:[?#].*)?$/i;

function xtreamParts(url: string): { base: string; username: string; password: string; streamId: string; extension?: string } | null {
  const trimmed = url.trim();
  const withLive = /\/live\/[^/?#]+\/[^/?#]+\/\d+(?:\.[a-z0-9]+)?(?:[?#].*)?$/i.test(trimmed);
  // Without "/live/" only the short form host/user/password/id counts.
  if (!withLive && !/^https?:\/\/[^/?#]+\/[^/?#]+\/[^/?#]+\/\d+(?:\.[a-z0-9]+)?(?:[?#].*)?$/i.test(trimmed)) return null;
  const match = XTREAM_LIVE.exec(trimmed);
  if (match === null) return null;
  const [, base, username, password, streamId, extension] = match;
  const decode = (text: string) => {
    try {
      return decodeURIComponent(text);
    } catch {
      return text;
    }
  };
  return { base, username: decode(username), password: decode(password), streamId, extension };
}

/** The numeric stream id of an Xtream live link (…/live/user/password/ID.ext, or host/user/password/ID), else undefined. */
export function extractXtreamStreamId(url: string | null | undefined): string | undefined {
  if (typeof url !== 'string') return undefined;
  return xtreamParts(url)?.streamId;
}

/**
 * The catch-up link of an M3U channel. With a catch-up source template:
 * "append" adds the filled template to the live link, any other type (or
 * none) takes the filled template as the whole link when it is one, else
 * appends it. Without a template: "shift"/"siptv" and "default" add
 * utc/lutc to the live link, "flussonic"/"fs" use the Flussonic archive
 * forms (falling back to utc/lutc for other link shapes), "xc" the Xtream
 * timeshift form of an Xtream live link.
 */
export function buildM3uCatchupUrl(request: CatchupRequest): string {
  const type = (request.catchupType ?? '').trim().toLowerCase();
  const template = (request.catchupSource ?? '').trim();
  const live = request.directUrl.trim();
  if (template !== '') {
    const filled = fillCatchupTemplate(template, request);
    if (type === 'append') return `${live}${filled}`;
    if (/^[a-z][a-z0-9+.-]*:\/\//i.test(filled)) return filled;
    return filled.startsWith('?') || filled.startsWith('&') ? withQuery(live, filled.slice(1)) : `${live}${filled}`;
  }
  if (type === 'flussonic' || type === 'flussonic-hls' || type === 'flussonic-ts' || type === 'fs') {
    return flussonicUrl(request) ?? shiftUrl(request);
  }
  if (type === 'xc') {
    const parts = xtreamParts(live);
    if (parts !== null) {
      return XtreamClient.buildTimeshiftUrl(
        parts.streamId,
        parts.base,
        parts.username,
        parts.password,
        request.durationMinutes,
        new Date(request.startTimeMs),
        parts.extension ?? 'ts',
      );
    }
  }
  return shiftUrl(request);
}
