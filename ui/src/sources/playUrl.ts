// What a play request becomes before the player gets it: the playable URL of
// a stored channel or item (portal links asked of the portal, catch-up links
// built from the channel's catch-up attributes or the provider's timeshift
// form) and the user agent the player sends with it.
import type { Source } from '../common/settings/source';
import { DEFAULT_USER_AGENT, playableUrl, type ProviderFetch } from './providerHttp';
import { MAG_USER_AGENT, StalkerClient } from './stalkerClient';
import { loadCatchupUrlChunk } from './catchup';
import { useSettingsStore } from '../common/settings/useSettingsStore';

export interface CatchupPlayRequest {
  rawStreamId?: string;
  startTimeMs: number;
  durationMinutes: number;
  catchupSource?: string | null;
  catchupType?: string | null;
  catchupDays?: number | string | null;
  epgChannelId?: string | null;
}

export interface ResolvedPlayUrl {
  url: string;
  userAgent?: string;
  sourceName?: string | null;
  /** The kind of the stored source the URL was resolved with ("m3u", "xtream", "stalker"). */
  sourceType?: string;
}

export interface ResolveOptions {
  /** How the provider clients reach the provider; the desktop's HTTP plugin unless given. */
  fetch?: ProviderFetch;
}

declare global {
  interface Window {
    /** True while a play request is resolved; background guide downloads wait for it. */
    isPlaybackResolving?: boolean;
    /** When the last play request began, in milliseconds. */
    lastPlaybackTime?: number;
  }
}

/** The user agent of a source: its own, else the global live-TV one, else the default of its kind. */
export function chooseUserAgent(source: Pick<Source, 'user_agent' | 'type'>, globalUserAgent: string): string | undefined {
  if (typeof source.user_agent === 'string' && source.user_agent !== '') return source.user_agent;
  const global = globalUserAgent.trim();
  if (global !== '') return global;
  if (source.type === 'stalker') return MAG_USER_AGENT;
  if (source.type === 'xtream' || source.type === 'm3u') return DEFAULT_USER_AGENT;
  return undefined;
}

/**
 * The server's clock minus the true clock, in milliseconds, from an Xtream
 * login's `time_now` (the server's wall clock, "YYYY-MM-DD hh:mm:ss") and
 * `timestamp_now` (Unix seconds); 0 when either is missing or unreadable.
 */
export function xtreamClockOffsetMs(serverInfo: { time_now?: unknown; timestamp_now?: unknown } | undefined): number {
  if (serverInfo?.time_now === undefined || serverInfo.timestamp_now === undefined) return 0;
  const wall = Date.parse(`${String(serverInfo.time_now).replace(' ', 'T')}Z`);
  const stamp = Number(serverInfo.timestamp_now) * 1000;
  return Number.isFinite(wall) && Number.isFinite(stamp) ? wall - stamp : 0;
}

const XTREAM_LIVE_PATH =
  /^(https?:\/\/[^/?#]+)(?:\/live)?\/([^/?#]+)\/([^/?#]+)\/(\d+)(?:\.(?:ts|m3u8|m3u))?(?:[?#].*)?$/i;

/** Base, user, password and stream id of an Xtream live link, for catch-up when the source lacks some. */
export function xtreamLiveParts(url: string): { base: string; username: string; password: string; streamId: string } | null {
  const match = XTREAM_LIVE_PATH.exec(url.trim());
  if (match === null) return null;
  const decode = (text: string) => {
    try {
      return decodeURIComponent(text);
    } catch {
      return text;
    }
  };
  return { base: match[1], username: decode(match[2]), password: decode(match[3]), streamId: match[4] };
}

// The sources as last read, by id. A channel change resolves from them at
// once, so that no read of the settings file stands between the click and
// the load; every resolution that reads a source puts its answer here.
const knownSources = new Map<string, Source>();

async function readSource(sourceId: string): Promise<Source | undefined> {
  try {
    const source = (await window.storage?.getSource(sourceId))?.data as Source | undefined;
    if (source === undefined) knownSources.delete(sourceId);
    else knownSources.set(sourceId, source);
    return source;
  } catch {
    return undefined;
  }
}

/** Reads every stored source for the resolution at once (the player does when it is mounted). */
export async function rememberSources(): Promise<void> {
  const sources = ((await window.storage?.getSources())?.data ?? []) as Source[];
  knownSources.clear();
  for (const source of sources) if (typeof source?.id === 'string') knownSources.set(source.id, source);
}

const nonEmpty = (value: unknown) => (typeof value === 'string' && value !== '' ? value : undefined);

async function xtreamCatchupUrl(
  source: Source,
  url: string,
  catchup: CatchupPlayRequest,
  options: ResolveOptions,
): Promise<string | null> {
  const stored = source.xtream_catchup ?? {};
  // A playlist source's own address is its playlist, not a server to ask for the archive.
  let base = nonEmpty(stored.url) ?? (source.type === 'xtream' ? nonEmpty(source.url) : undefined);
  let username = nonEmpty(stored.username) ?? nonEmpty(source.username);
  let password = nonEmpty(stored.password) ?? nonEmpty(source.password);
  let streamId = nonEmpty(catchup.rawStreamId);
  if ((base === undefined || username === undefined || password === undefined || streamId === undefined) && url.includes('://')) {
    const parts = xtreamLiveParts(url);
    base ??= parts?.base;
    username ??= parts?.username;
    password ??= parts?.password;
    streamId ??= parts?.streamId;
  }
  if (base === undefined || username === undefined || password === undefined || streamId === undefined) return null;
  const { XtreamClient } = await loadCatchupUrlChunk();
  const minutes = Math.max(1, Math.ceil(catchup.durationMinutes));
  let offset = 0;
  try {
    const client = new XtreamClient(base, username, password, source.user_agent, source.id, { fetch: options.fetch });
    offset = xtreamClockOffsetMs((await client.authenticate()).server_info);
  } catch {
    // The provider's clock stays unknown: the programme's own time is asked for.
  }
  return XtreamClient.buildTimeshiftUrl(streamId, base, username, password, minutes, new Date(catchup.startTimeMs + offset));
}

async function m3uCatchupUrl(url: string, catchup: CatchupPlayRequest): Promise<string> {
  const { buildM3uCatchupUrl } = await loadCatchupUrlChunk();
  return buildM3uCatchupUrl({
    catchupSource: catchup.catchupSource,
    catchupType: catchup.catchupType,
    directUrl: url,
    startTimeMs: catchup.startTimeMs,
    durationMinutes: catchup.durationMinutes,
    epgChannelId: catchup.epgChannelId,
  });
}

/** A portal's own link of a channel or item, which only the portal turns into an address. */
const portalLink = (url: string) => url.startsWith('stalker_') || url.startsWith('/media/');

async function resolveWithSource(
  source: Source,
  url: string,
  catchup: CatchupPlayRequest | undefined,
  options: ResolveOptions,
): Promise<string> {
  if (source.type === 'stalker' && (portalLink(url) || catchup !== undefined)) {
    const client = new StalkerClient(
      { baseUrl: String(source.url ?? ''), mac: String(source.mac ?? ''), userAgent: source.user_agent },
      source.id,
      { fetch: options.fetch },
    );
    return client.resolveStreamUrl(
      url,
      catchup === undefined ? {} : { startTimeMs: catchup.startTimeMs, durationMinutes: catchup.durationMinutes },
    );
  }
  if (catchup === undefined) return url;
  if ((catchup.catchupSource ?? '').trim() !== '') return m3uCatchupUrl(url, catchup);
  const xtream = await xtreamCatchupUrl(source, url, catchup, options);
  if (xtream !== null) return xtream;
  if ((catchup.catchupType ?? '') !== '' || source.type === 'm3u') return m3uCatchupUrl(url, catchup);
  return url;
}

/**
 * The URL, user agent and source name a play request plays with. Without the
 * bridge, a source id or a stored source the URL stays as given. The result
 * is a link the player may be handed: a provider's answer of another scheme
 * (file:, javascript:, a leading "-") is refused here. Failures of the portal
 * and of the catch-up builders propagate.
 */
export async function resolvePlayUrl(
  sourceId: string | null | undefined,
  url: string,
  catchup?: CatchupPlayRequest,
  options: ResolveOptions = {},
): Promise<ResolvedPlayUrl> {
  if (window.storage === undefined || !sourceId) return { url };
  window.isPlaybackResolving = true;
  window.lastPlaybackTime = Date.now();
  try {
    const source = await readSource(sourceId);
    if (source === undefined) return { url };
    return playedWith(source, await resolveWithSource(source, url, catchup, options));
  } finally {
    window.isPlaybackResolving = false;
  }
}

/** The stored channel fields an archive link is built from. */
export interface CatchupChannel {
  stream_id: string;
  source_id: string;
  direct_url: string;
  xtream_stream_id?: string | null;
  catchup_source?: string | null;
  catchup_type?: string | null;
  catchup_days?: number | string | null;
  epg_channel_id?: string | null;
}

/**
 * The archive link of a stored channel for a window of so many minutes from
 * a start in milliseconds. The provider's stream id is the one stored at the
 * sync, else the one in the channel's live link, else the stored id without
 * the source's prefix.
 */
export async function resolveChannelCatchup(
  channel: CatchupChannel,
  startTimeMs: number,
  durationMinutes: number,
): Promise<ResolvedPlayUrl> {
  const { extractXtreamStreamId } = await loadCatchupUrlChunk();
  const prefix = `${channel.source_id}_`;
  const rawStreamId =
    channel.xtream_stream_id ||
    extractXtreamStreamId(channel.direct_url) ||
    (channel.stream_id.startsWith(prefix) ? channel.stream_id.slice(prefix.length) : channel.stream_id);
  return resolvePlayUrl(channel.source_id, channel.direct_url, {
    rawStreamId,
    startTimeMs,
    durationMinutes,
    catchupSource: channel.catchup_source,
    catchupType: channel.catchup_type,
    catchupDays: channel.catchup_days,
    epgChannelId: channel.epg_channel_id || channel.stream_id,
  });
}

function playedWith(source: Source, resolved: string): ResolvedPlayUrl {
  return {
    url: playableUrl(resolved),
    userAgent: chooseUserAgent(source, useSettingsStore.getState().globalLiveTvUserAgent ?? ''),
    sourceName: typeof source.name === 'string' ? source.name : null,
    sourceType: typeof source.type === 'string' ? source.type : undefined,
  };
}

/**
 * What `resolvePlayUrl` answers for a live link, without waiting: from the
 * sources as last read. Null when that needs a wait (a source not read yet,
 * a portal link the portal must turn into an address) or fails; the caller
 * then resolves as usual. A source changed since it was read is seen by the
 * next `resolvePlayUrl`, which the caller runs after the load to check.
 */
export function resolvePlayUrlAtOnce(sourceId: string | null | undefined, url: string): ResolvedPlayUrl | null {
  if (window.storage === undefined || !sourceId) return { url };
  const source = knownSources.get(sourceId);
  if (source === undefined) return null;
  if (source.type === 'stalker' && portalLink(url)) return null;
  try {
    return playedWith(source, url);
  } catch {
    return null;
  }
}
