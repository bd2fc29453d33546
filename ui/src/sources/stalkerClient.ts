// The interface's Stalker (MAG) portal client: a handshake for a token, the
// profile call that activates it, then the itv, vod and series calls with the
// MAC cookie and the Bearer token. A token the portal no longer takes
// ("Authorization failed.") is renewed once per call by a new handshake.
import { desktopFetch, fetchText, parseJson, playableUrl, providerError, textOf, trimBaseUrl, type ProviderFetch } from './providerHttp';


export interface StalkerConfig {
  baseUrl: string;
  mac: string;
  userAgent?: string;
}

export interface StalkerClientOptions {
  fetch?: ProviderFetch;
  /** The clock of the guide windows, in milliseconds. */
  now?: () => number;
}

export interface StalkerEpgEntry {
  name: string;
  descr: string;
  time: string;
  time_to: string;
  start_timestamp: number;
  stop_timestamp: number;
  [field: string]: unknown;
}

export interface StalkerAccountInfo {
  error: string | null;
  expiry: string | null;
  mac: string | null;
}

export interface StalkerCategory {
  category_id: string;
  category_name: string;
  provider_id: string;
}

export interface StalkerPage {
  items: Record<string, unknown>[];
  total: number;
  perPage: number;
}

export interface StalkerSearchOptions {
  categoryId?: string;
  fromPage?: number;
  maxPages?: number;
  phrase?: boolean;
  endpoint?: string;
  onProgress?: (progress: { page: number; total: number }) => void;
}

export interface StalkerSearchResult {
  items: Record<string, unknown>[];
  total: number;
  nextPage: number | null;
  hasMore: boolean;
  unsupported: boolean;
  phrase: boolean;
  matchKind: 'phrase' | 'words';
  endpoint: string;
}

/** What MAG set-top boxes send; many portals answer nothing else. */
export const MAG_USER_AGENT =
  'Mozilla/5.0 (QtEmbedded; U; Linux; C) AppleWebKit/533.3 (KHTML, like Gecko) MAG200 stbapp ver: 2 rev: 250 Safari/533.3';

const AUTHORIZATION_FAILED = /^\s*Authorization failed/i;

/** Stored link forms of portal items: the prefix names the portal call that makes them playable. */
export const STALKER_CHANNEL_PREFIX = 'stalker_ch:';
export const STALKER_VOD_PREFIX = 'stalker_vod:';
/**
 * An episode of a portal whose series listing carries one command per
 * season: "stalker_ep:" + the episode number + ":" + the season's command,
 * played by asking create_link for that command with `series` = the number.
 */
export const STALKER_EPISODE_PREFIX = 'stalker_ep:';

/** The stored link of episode `episode` of a season played by its one command. */
export function seasonEpisodeLink(episode: number, seasonCmd: string): string {
  return `${STALKER_EPISODE_PREFIX}${episode}:${seasonCmd.trim()}`;
}

/** The API addresses to try for a portal address, most likely first. */
export function portalEndpoints(url: string): string[] {
  const base = trimBaseUrl(url);
  if (/\.php$/i.test(base)) return [base];
  if (/\/c$/i.test(base)) return [`${base.slice(0, -2)}/server/load.php`, `${base.slice(0, -2)}/portal.php`];
  return [`${base}/portal.php`, `${base}/server/load.php`, `${base}/stalker_portal/server/load.php`];
}

/** A portal command ("ffmpeg http://...", "auto http://...") as a bare link. */
export function commandUrl(cmd: string): string {
  return cmd.trim().replace(/^(ffmpeg|ffrt\d*|auto)\s+/i, '');
}

function pad2(n: number): string {
  return String(n).padStart(2, '0');
}

/**
 * A time as the portal writes it, YYYY-MM-DD hh:mm:ss, in UTC: the zone the
 * cookie announces, so the portal reads it as meant on any machine.
 */
function portalTime(ms: number): string {
  const d = new Date(ms);
  return `${d.getUTCFullYear()}-${pad2(d.getUTCMonth() + 1)}-${pad2(d.getUTCDate())} ${pad2(d.getUTCHours())}:${pad2(d.getUTCMinutes())}:${pad2(d.getUTCSeconds())}`;
}

function objectOf(value: unknown): Record<string, unknown> | null {
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
}

export class StalkerClient {
  readonly baseUrl: string;
  readonly mac: string;
  readonly userAgent: string;
  private readonly fetch: ProviderFetch;
  private readonly now: () => number;
  private endpoint: string | null = null;
  private token: string | null = null;
  private handshaking: Promise<void> | null = null;

  constructor(config: StalkerConfig, readonly sourceId = '', options: StalkerClientOptions = {}) {
    this.baseUrl = trimBaseUrl(config.baseUrl);
    this.mac = config.mac.trim().toUpperCase();
    this.userAgent = config.userAgent?.trim() || MAG_USER_AGENT;
    this.fetch = options.fetch ?? desktopFetch;
    this.now = options.now ?? Date.now;
  }

  private headers(withToken: boolean): Record<string, string> {
    const headers: Record<string, string> = {
      'User-Agent': this.userAgent,
      'X-User-Agent': 'Model: MAG250; Link: WiFi',
      Cookie: `mac=${encodeURIComponent(this.mac)}; stb_lang=en; timezone=UTC`,
    };
    if (withToken && this.token !== null) headers.Authorization = `Bearer ${this.token}`;
    return headers;
  }

  private static query(params: Record<string, string | number>): string {
    return Object.entries(params)
      .map(([key, value]) => `${key}=${encodeURIComponent(String(value))}`)
      .join('&');
  }

  private async handshakeAt(endpoint: string): Promise<string | null> {
    const url = `${endpoint}?${StalkerClient.query({ type: 'stb', action: 'handshake', token: '', JsHttpRequest: '1-xml' })}`;
    const answer = objectOf(parseJson(await fetchText(this.fetch, url, this.headers(false))));
    const token = textOf(objectOf(answer?.js)?.token);
    return token === '' ? null : token;
  }

  /** A new token; the first handshake also finds the portal's API address. */
  async handshake(): Promise<void> {
    if (this.handshaking !== null) return this.handshaking;
    this.handshaking = (async () => {
      const endpoints = this.endpoint === null ? portalEndpoints(this.baseUrl) : [this.endpoint];
      let lastError: unknown = null;
      for (const endpoint of endpoints) {
        try {
          const token = await this.handshakeAt(endpoint);
          if (token === null) throw providerError('The portal refused the MAC address');
          this.endpoint = endpoint;
          this.token = token;
          await this.call({ type: 'stb', action: 'get_profile', hd: 1, num_banks: 2, stb_type: 'MAG250', JsHttpRequest: '1-xml' }, false);
          return;
        } catch (error) {
          lastError = error;
        }
      }
      this.token = null;
      throw lastError instanceof Error ? lastError : providerError('The portal did not answer the handshake');
    })();
    try {
      await this.handshaking;
    } finally {
      this.handshaking = null;
    }
  }

  /** One portal call's `js` value; an expired token is renewed once. */
  private async call(params: Record<string, string | number>, renew = true): Promise<unknown> {
    if (this.token === null || this.endpoint === null) await this.handshake();
    const url = `${this.endpoint}?${StalkerClient.query({ ...params, JsHttpRequest: '1-xml' })}`;
    const text = await fetchText(this.fetch, url, this.headers(true));
    if (AUTHORIZATION_FAILED.test(text)) {
      if (!renew) throw providerError('The portal refused the session token');
      this.token = null;
      await this.handshake();
      return this.call(params, false);
    }
    const answer = objectOf(parseJson(text));
    if (answer === null || !('js' in answer)) throw providerError("The portal's answer has no data");
    return answer.js;
  }

  /** The account's state: `error` when the portal reports one, the expiry as the portal writes it, the MAC. */
  async getAccountInfo(): Promise<StalkerAccountInfo> {
    try {
      const info = objectOf(await this.call({ type: 'account_info', action: 'get_main_info' }));
      const expiry = textOf(info?.end_date) || textOf(info?.phone) || textOf(info?.expire_billing_date);
      return { error: null, expiry: expiry === '' ? null : expiry, mac: textOf(info?.mac) || this.mac };
    } catch (error) {
      return { error: error instanceof Error ? error.message : String(error), expiry: null, mac: this.mac };
    }
  }

  private async genres(type: 'itv' | 'vod' | 'series', action: string): Promise<StalkerCategory[]> {
    const answer = await this.call({ type, action });
    if (!Array.isArray(answer)) throw providerError(`The portal's ${type} categories are not a list`);
    return answer
      .map(objectOf)
      .filter((item): item is Record<string, unknown> => item !== null)
      .filter((item) => textOf(item.id) !== '' && textOf(item.id) !== '*')
      .map((item) => ({
        provider_id: textOf(item.id),
        category_id: `${this.sourceId}_${type === 'series' ? 'series_' : ''}${textOf(item.id)}`,
        category_name: textOf(item.title) || textOf(item.name),
      }));
  }

  /** Live categories in portal order, ids in the stored form (source id, "_", portal id). */
  getLiveCategories(): Promise<StalkerCategory[]> {
    return this.genres('itv', 'get_genres');
  }

  getVodCategories(): Promise<StalkerCategory[]> {
    return this.genres('vod', 'get_categories');
  }

  getSeriesCategories(): Promise<StalkerCategory[]> {
    return this.genres('series', 'get_categories');
  }

  /** Every live channel of the portal, in portal order. */
  async getAllChannels(): Promise<Record<string, unknown>[]> {
    const answer = objectOf(await this.call({ type: 'itv', action: 'get_all_channels' }));
    const data = answer?.data;
    if (!Array.isArray(data)) throw providerError("The portal's channel list is not a list");
    return data.map(objectOf).filter((item): item is Record<string, unknown> => item !== null);
  }

  /**
   * One page of a VOD or series category (pages count from 1). With a
   * series' `movieId` the portal lists that series' seasons (`seasonId` 0)
   * or the episodes of one season (the season's id).
   */
  async getOrderedList(
    type: 'vod' | 'series',
    params: { category?: string; page: number; search?: string; movieId?: string; seasonId?: string },
  ): Promise<StalkerPage> {
    const query: Record<string, string | number> = { type, action: 'get_ordered_list', p: params.page, sortby: 'added' };
    if (params.category !== undefined) query.category = params.category;
    if (params.search !== undefined) query.search = params.search;
    if (params.movieId !== undefined) {
      query.movie_id = params.movieId;
      query.season_id = params.seasonId ?? '0';
      query.episode_id = '0';
    }
    const answer = objectOf(await this.call(query));
    const items = Array.isArray(answer?.data) ? (answer.data as unknown[]).map(objectOf).filter((i) => i !== null) : [];
    return {
      items: items as Record<string, unknown>[],
      total: Number(textOf(answer?.total_items)) || 0,
      perPage: Number(textOf(answer?.max_page_items)) || items.length,
    };
  }

  /**
   * Asks the portal for the titles matching a query, `maxPages` pages from
   * `fromPage` (pages count from 1; 0 reads as 1). The portal's own match is
   * loose, so its hits are kept only when their name holds the query (as a
   * whole with `phrase`, else every word of it). A portal that ignores the
   * query answers its plain catalogue: when not one title of its first page
   * holds any word of the query, that page is returned as it came, marked
   * `unsupported`, with nothing further to read.
   */
  private async search(type: 'vod' | 'series', query: string, options: StalkerSearchOptions): Promise<StalkerSearchResult> {
    const phrase = options.phrase ?? true;
    const fromPage = Math.max(1, options.fromPage ?? 1);
    const maxPages = Math.max(1, options.maxPages ?? 5);
    const endpoint = options.endpoint ?? `${type}.get_ordered_list`;
    const matchKind = phrase ? 'phrase' : 'words';
    const words = query.toLowerCase().split(/\s+/).filter((w) => w !== '');
    const nameOf = (item: Record<string, unknown>) => `${textOf(item.name)} ${textOf(item.o_name)}`.toLowerCase();
    const matches = (item: Record<string, unknown>) => {
      const name = nameOf(item);
      return phrase ? name.includes(query.trim().toLowerCase()) : words.every((w) => name.includes(w));
    };
    const items: Record<string, unknown>[] = [];
    let total = 0;
    let nextPage: number | null = null;
    for (let page = fromPage; page < fromPage + maxPages; page += 1) {
      const found = await this.getOrderedList(type, { category: options.categoryId, page, search: query });
      total = found.total;
      const pages = found.perPage > 0 ? Math.ceil(found.total / found.perPage) : page;
      options.onProgress?.({ page, total: pages });
      if (page === 1 && found.items.length > 0 && !found.items.some((item) => words.some((w) => nameOf(item).includes(w)))) {
        return { items: found.items, total, nextPage: null, hasMore: false, unsupported: true, phrase, matchKind, endpoint };
      }
      items.push(...found.items.filter(matches));
      const more = page < pages && found.items.length > 0;
      nextPage = more ? page + 1 : null;
      if (!more) break;
    }
    return { items, total, nextPage, hasMore: nextPage !== null, unsupported: false, phrase, matchKind, endpoint };
  }

  searchVod(query: string, options: StalkerSearchOptions = {}): Promise<StalkerSearchResult> {
    return this.search('vod', query, options);
  }

  searchSeries(query: string, options: StalkerSearchOptions = {}): Promise<StalkerSearchResult> {
    return this.search('series', query, options);
  }

  private async createLink(type: 'itv' | 'vod' | 'tv_archive', cmd: string, episode = ''): Promise<string> {
    const answer = objectOf(
      await this.call({ type, action: 'create_link', cmd, series: episode, forced_storage: 'undefined', disable_ad: 0, download: 0 }),
    );
    const link = commandUrl(textOf(answer?.cmd));
    if (link === '') throw providerError('The portal gave no playable link');
    return playableUrl(link);
  }

  /**
   * A stored portal link as a playable URL: "stalker_ch:" + a channel command
   * (asked of itv create_link), "stalker_vod:" + a movie command,
   * "stalker_ep:" + an episode number and its season's command, a "/media/"
   * archive path (tv_archive create_link, also for a catch-up window), or a
   * bare channel command.
   */
  async resolveStreamUrl(link: string, catchup: { startTimeMs?: number; durationMinutes?: number } = {}): Promise<string> {
    const text = link.trim();
    // The portal plays its archive by programme ("/media/<id>.mpg"), not by a
    // window of a channel's stream.
    if (catchup.startTimeMs !== undefined && !text.startsWith('/media/')) {
      throw providerError('Catch-up on a portal needs the programme\'s archive path (/media/…), not the channel link');
    }
    if (text.startsWith(STALKER_CHANNEL_PREFIX)) {
      const cmd = text.slice(STALKER_CHANNEL_PREFIX.length).trim();
      if (cmd === '') throw providerError('Malformed portal link: no channel command');
      return this.createLink('itv', cmd);
    }
    if (text.startsWith(STALKER_VOD_PREFIX)) {
      const cmd = text.slice(STALKER_VOD_PREFIX.length).trim();
      if (cmd === '') throw providerError('Malformed portal link: no movie command');
      return this.createLink('vod', cmd);
    }
    if (text.startsWith(STALKER_EPISODE_PREFIX)) {
      const episode = /^(\d+):(.*)$/s.exec(text.slice(STALKER_EPISODE_PREFIX.length));
      const cmd = episode?.[2].trim() ?? '';
      if (episode === null || Number(episode[1]) < 1 || cmd === '') throw providerError('Malformed portal link: no episode number or season command');
      return this.createLink('vod', cmd, String(Number(episode[1])));
    }
    if (text.startsWith('stalker_')) throw providerError('Malformed portal link: unknown kind');
    if (text.startsWith('/media/')) return this.createLink('tv_archive', `auto ${text}`);
    if (text === '') throw providerError('Malformed portal link: empty');
    return this.createLink('itv', text);
  }

  /**
   * The portal guide of every channel: max(hours ahead, 48) hours from
   * `hoursBack` before now, keyed by stored stream id. Empty on any failure.
   */
  async getEpg(hoursAhead: number, hoursBack: number): Promise<Map<string, StalkerEpgEntry[]>> {
    const byChannel = new Map<string, StalkerEpgEntry[]>();
    try {
      const from = this.now() - hoursBack * 3_600_000;
      const answer = objectOf(
        await this.call({ type: 'itv', action: 'get_epg_info', period: Math.max(hoursAhead, 48), from: portalTime(from) }),
      );
      const data = objectOf(answer?.data) ?? {};
      for (const [channelId, entries] of Object.entries(data)) {
        if (Array.isArray(entries)) byChannel.set(`${this.sourceId}_${channelId}`, entries as StalkerEpgEntry[]);
      }
    } catch {
      byChannel.clear();
    }
    return byChannel;
  }

  /** The short guide of one channel: at least 20 entries from `hoursBack` before now. */
  async getShortEpg(channelId: string | number, size: number, hoursBack = 0): Promise<StalkerEpgEntry[]> {
    const from = this.now() - hoursBack * 3_600_000;
    const answer = await this.call({ type: 'itv', action: 'get_short_epg', ch_id: channelId, size: Math.max(size, 20), from: portalTime(from) });
    if (Array.isArray(answer)) return answer as StalkerEpgEntry[];
    const data = objectOf(answer)?.data;
    if (Array.isArray(data)) return data as StalkerEpgEntry[];
    throw providerError("The portal's short guide is not a list");
  }
}
