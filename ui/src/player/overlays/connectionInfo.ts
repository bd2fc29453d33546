// What the connection-info panel shows of the account behind the current
// stream: connections in use and allowed, expiry and status, asked of the
// provider (Xtream's login answer, a portal's account query, an M3U list's
// Xtream catch-up account) and, when the provider cannot be reached, taken
// from what the last sync stored for the source, marked as cached.
import { db } from '../../data/database';
import type { Source } from '../../common/settings/source';
import type { Channel } from '../../live';
import { StalkerClient, XtreamClient, type ProviderFetch } from '../../sources';
import type { CatchupInfo, VodRequest } from '../playbackItems';

export type ConnectionStatus = 'active' | 'expired' | 'banned' | 'disabled' | 'error';

export interface ConnectionInfo {
  sourceId: string;
  sourceName: string;
  sourceType: string;
  streamTitle: string;
  status: ConnectionStatus;
  statusText: string;
  activeConnections: string;
  /** A number, "Unlimited" or "N/A". */
  maxConnections: string;
  expiryDate: string;
  username?: string;
  mac?: string;
  serverUrl?: string;
  /** The values come from the source's stored metadata, not from a live answer. */
  isCachedFallback?: boolean;
  rawError?: string;
}

export interface StoredAccountMeta {
  active_cons?: string | number | null;
  max_connections?: string | number | null;
  expiry_date?: string | number | null;
}

/** Where the facts come from; the desktop's unless a test gives its own. */
export interface ConnectionInfoDeps {
  getSource?(id: string): Promise<Source | undefined>;
  readMeta?(id: string): Promise<StoredAccountMeta | undefined>;
  fetch?: ProviderFetch;
}

export const UNLIMITED = 'Unlimited';
export const NOT_AVAILABLE = 'N/A';
export const STORAGE_UNAVAILABLE = 'Storage service is unavailable';
export const INVALID_XTREAM_ANSWER = 'Invalid authentication response from Xtream server';

const text = (value: unknown): string =>
  typeof value === 'string' ? value : typeof value === 'number' && Number.isFinite(value) ? String(value) : '';

const LONG_DATE = new Intl.DateTimeFormat('en-US', { month: 'long', day: 'numeric', year: 'numeric' });

/**
 * An account expiry as people read it ("March 5, 2027"): Unix seconds or a
 * date text; nothing, "null" or "0" is "Unlimited"; text that is no date is
 * shown as the provider wrote it.
 */
export function formatExpiryDate(value: unknown): string {
  const raw = text(value).trim();
  if (raw === '' || raw === 'null' || raw === '0') return UNLIMITED;
  let date: Date;
  if (/^\d{9,11}$/.test(raw) && Number(raw) > 0) date = new Date(Number(raw) * 1000);
  else date = new Date(raw.replace(' at ', ' '));
  return Number.isNaN(date.getTime()) ? raw : LONG_DATE.format(date);
}

/** The account's limit: the answer's own when it names one (not "0"), else the source's, else unlimited. */
function limitOf(answered: unknown, own: unknown, otherwise = UNLIMITED): string {
  const given = text(answered).trim();
  if (given !== '' && given !== '0') return given;
  const stored = text(own).trim();
  return stored !== '' ? stored : otherwise;
}

/** The server as shown: scheme and host, or the address without any credentials in it. */
export function serverOf(url: string | undefined): string {
  const raw = (url ?? '').trim();
  try {
    const parsed = new URL(raw);
    if (parsed.origin !== 'null') return parsed.origin;
  } catch {
    // Shown without what lies between "//" and "@".
  }
  return raw.replace(/\/\/[^/@]*@/, '//');
}

/** The stream as the panel names it: the channel, the catch-up programme, or the on-demand item. */
export function streamTitleOf(channel: Channel | null, vodInfo: VodRequest | null, catchupInfo: CatchupInfo | null): string {
  if (vodInfo !== null) {
    const title = text(vodInfo.title);
    if (vodInfo.type === 'series') {
      const episode = text(vodInfo.episodeInfo) || `S${vodInfo.seasonNum ?? 1} E${vodInfo.episodeNum ?? 1}`;
      return title === '' ? episode : `${title} · ${episode}`;
    }
    const year = text(vodInfo.year);
    return year === '' ? title : `${title} (${year})`;
  }
  if (channel === null) return '';
  const name = (channel.alias ?? '').trim() || channel.name;
  return catchupInfo !== null ? `${name} · ${catchupInfo.programTitle}` : name;
}

const ALWAYS_ACTIVE: Record<string, { name: (vod: VodRequest | null) => string; type: string }> = {
  jellyfin: { name: () => 'Jellyfin', type: 'Jellyfin Server' },
  stremio: {
    name: (vod) => (text(vod?.addonName) === '' ? 'Stremio' : `Stremio (${text(vod?.addonName)})`),
    type: 'Stremio Addon',
  },
  nuvio: { name: () => 'Nuvio', type: 'Nuvio Stream' },
  local: { name: () => 'Local Storage', type: 'Local Media' },
};

const STATUS_TEXT: Record<string, [ConnectionStatus, string]> = {
  active: ['active', 'Active'],
  expired: ['expired', 'Expired'],
  banned: ['banned', 'Banned'],
  disabled: ['disabled', 'Disabled'],
};

interface UserInfo {
  auth?: unknown;
  status?: unknown;
  message?: unknown;
  active_cons?: unknown;
  max_connections?: unknown;
  exp_date?: unknown;
  username?: unknown;
}

function userInfoOf(answer: unknown): UserInfo | null {
  const info = (answer as { user_info?: unknown } | null)?.user_info;
  return typeof info === 'object' && info !== null ? (info as UserInfo) : null;
}

const hasStoredAccount = (meta: StoredAccountMeta | undefined): meta is StoredAccountMeta =>
  meta !== undefined && [meta.active_cons, meta.max_connections, meta.expiry_date].some((v) => text(v).trim() !== '');

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

async function defaultSource(id: string): Promise<Source | undefined> {
  if (window.storage === undefined) throw new Error(STORAGE_UNAVAILABLE);
  return (await window.storage.getSource(id)).data as Source | undefined;
}

const defaultMeta = (id: string) => db.sourcesMeta.get(id) as Promise<StoredAccountMeta | undefined>;

/**
 * The connection record of the stream that plays from the source; fails
 * with the text to show when neither the provider nor the stored account
 * can say anything.
 */
export async function gatherConnectionInfo(
  sourceId: string,
  channel: Channel | null,
  vodInfo: VodRequest | null,
  catchupInfo: CatchupInfo | null,
  deps: ConnectionInfoDeps = {},
): Promise<ConnectionInfo> {
  const streamTitle = streamTitleOf(channel, vodInfo, catchupInfo);
  const fixed = ALWAYS_ACTIVE[sourceId];
  if (fixed !== undefined) {
    return {
      sourceId, sourceName: fixed.name(vodInfo), sourceType: fixed.type, streamTitle, status: 'active', statusText: 'Active',
      activeConnections: '1', maxConnections: UNLIMITED, expiryDate: UNLIMITED,
    };
  }
  const source = await (deps.getSource ?? defaultSource)(sourceId);
  if (source === undefined || source === null) throw new Error(`Source not found (ID: ${sourceId})`);
  const readMeta = () => (deps.readMeta ?? defaultMeta)(sourceId).catch(() => undefined);
  const base = {
    sourceId,
    sourceName: text(source.name).trim() || 'IPTV Provider',
    streamTitle,
    serverUrl: serverOf(source.url),
  };
  const enabled = source.enabled !== false;
  switch (source.type) {
    case 'xtream':
      return xtreamInfo(source, base, readMeta, deps.fetch);
    case 'stalker':
      return stalkerInfo(source, base, readMeta, deps.fetch);
    case 'm3u':
      return m3uInfo(source, base, enabled, readMeta, deps.fetch);
    default:
      return {
        ...base, sourceType: text(source.type).toUpperCase(), ...enabledStatus(enabled), activeConnections: '1',
        maxConnections: limitOf(undefined, source.max_connections), expiryDate: UNLIMITED,
      };
  }
}

type Base = Pick<ConnectionInfo, 'sourceId' | 'sourceName' | 'streamTitle' | 'serverUrl'>;

const enabledStatus = (enabled: boolean): Pick<ConnectionInfo, 'status' | 'statusText'> =>
  enabled ? { status: 'active', statusText: 'Active' } : { status: 'disabled', statusText: 'Disabled' };

/** The figures of a login answer with `user_info`, as Xtream and an M3U list's catch-up account share them. */
function accountFigures(info: UserInfo, source: Source) {
  return {
    activeConnections: text(info.active_cons) || '1',
    maxConnections: limitOf(info.max_connections, source.max_connections),
    expiryDate: formatExpiryDate(info.exp_date),
  };
}

async function xtreamInfo(source: Source, base: Base, readMeta: () => Promise<StoredAccountMeta | undefined>, fetch?: ProviderFetch): Promise<ConnectionInfo> {
  const own = { ...base, sourceType: 'Xtream Codes', username: text(source.username) || undefined };
  try {
    const client = new XtreamClient(text(source.url), text(source.username), text(source.password), text(source.user_agent) || undefined, source.id, { fetch });
    const info = userInfoOf(await client.account());
    if (info === null) throw new Error(INVALID_XTREAM_ANSWER);
    const figures = { ...accountFigures(info, source), username: text(info.username) || own.username };
    if (Number(info.auth) === 0) {
      return { ...own, ...figures, status: 'error', statusText: text(info.message) || 'Auth Failed' };
    }
    const said = text(info.status).trim();
    const known = STATUS_TEXT[said.toLowerCase()];
    const status = known ?? ['active', said === '' ? 'Active' : said];
    return { ...own, ...figures, status: status[0], statusText: status[1] };
  } catch (error) {
    const meta = await readMeta();
    if (!hasStoredAccount(meta)) throw error;
    return {
      ...own, status: 'active', statusText: 'Active', activeConnections: text(meta.active_cons) || '1',
      maxConnections: limitOf(meta.max_connections, source.max_connections), expiryDate: formatExpiryDate(meta.expiry_date),
      isCachedFallback: true, rawError: errorText(error),
    };
  }
}

async function stalkerInfo(source: Source, base: Base, readMeta: () => Promise<StoredAccountMeta | undefined>, fetch?: ProviderFetch): Promise<ConnectionInfo> {
  const own = {
    ...base, sourceType: 'Stalker Portal', status: 'active' as const, statusText: 'Active', activeConnections: '1',
    maxConnections: limitOf(undefined, source.max_connections, NOT_AVAILABLE),
  };
  let stored: string;
  try {
    const client = new StalkerClient({ baseUrl: text(source.url), mac: text(source.mac), userAgent: text(source.user_agent) || undefined }, source.id, { fetch });
    const answer = await client.getAccountInfo();
    stored = text((await readMeta())?.expiry_date).trim();
    if (answer.error !== null && stored === '') throw new Error(answer.error);
    const portal = text(answer.expiry).trim();
    const fromPortal = portal !== '' && portal !== 'null' && portal !== '0';
    const expiry = fromPortal ? portal : stored !== '' ? stored : null;
    return {
      ...own,
      expiryDate: expiry === null ? NOT_AVAILABLE : formatExpiryDate(expiry),
      mac: text(answer.mac) || text(source.mac) || undefined,
      ...(!fromPortal && stored !== '' || answer.error !== null ? { isCachedFallback: true } : {}),
      ...(answer.error !== null ? { rawError: answer.error } : {}),
    };
  } catch (error) {
    stored = text((await readMeta())?.expiry_date).trim();
    if (stored === '') throw error;
    return { ...own, expiryDate: formatExpiryDate(stored), mac: text(source.mac) || undefined, isCachedFallback: true, rawError: errorText(error) };
  }
}

async function m3uInfo(
  source: Source,
  base: Base,
  enabled: boolean,
  readMeta: () => Promise<StoredAccountMeta | undefined>,
  fetch?: ProviderFetch,
): Promise<ConnectionInfo> {
  const catchup = source.xtream_catchup;
  if (catchup?.url && catchup.username && catchup.password) {
    try {
      const client = new XtreamClient(catchup.url, catchup.username, catchup.password, text(source.user_agent) || undefined, source.id, { fetch });
      const info = userInfoOf(await client.account());
      if (info !== null && Number(info.auth) !== 0) {
        const said = text(info.status).trim();
        return {
          ...base, sourceType: 'M3U (Xtream Catchup)', status: 'active',
          statusText: said === '' ? 'Active' : said[0].toUpperCase() + said.slice(1),
          ...accountFigures(info, source), username: text(info.username) || catchup.username, serverUrl: serverOf(catchup.url),
        };
      }
    } catch {
      // The playlist's own facts below.
    }
  }
  const meta = await readMeta();
  return {
    ...base, sourceType: 'M3U Playlist', ...enabledStatus(enabled), activeConnections: '1',
    maxConnections: limitOf(source.max_connections, meta?.max_connections), expiryDate: formatExpiryDate(meta?.expiry_date),
  };
}
