// The interface's Xtream Codes client: the player_api.php calls the native
// live sync does not make (login details, categories on demand, VOD and
// series details, the short guide) and the provider's URL forms.
import {
  DEFAULT_USER_AGENT,
  desktopFetch,
  fetchText,
  parseJson,
  providerError,
  textOf,
  trimBaseUrl,
  type ProviderFetch,
} from './providerHttp';

export interface XtreamUserInfo {
  auth: number;
  status?: string;
  message?: string;
  active_cons?: string | number;
  max_connections?: string | number;
  exp_date?: string | number | null;
  username?: string;
  [field: string]: unknown;
}

export interface XtreamServerInfo {
  url?: string;
  port?: string | number;
  https_port?: string | number;
  server_protocol?: string;
  time_now?: string;
  timestamp_now?: number;
  [field: string]: unknown;
}

export interface XtreamLogin {
  user_info: XtreamUserInfo;
  server_info: XtreamServerInfo;
}

export interface XtreamCategory {
  category_id: string;
  category_name: string;
  parent_id?: number | string;
  [field: string]: unknown;
}

export interface XtreamClientOptions {
  fetch?: ProviderFetch;
}

export const AUTHENTICATION_FAILED = 'Authentication failed';

const pad2 = (n: number) => String(n).padStart(2, '0');

/** The account's expiry as Unix seconds, when the provider gives one. */
export function expirySeconds(info: XtreamUserInfo): number | null {
  const value = Number(textOf(info.exp_date));
  return textOf(info.exp_date) !== '' && Number.isFinite(value) && value > 0 ? value : null;
}

/**
 * What a login answer says of the account: usable, refused credentials
 * (`auth` 0), expired (by its status or its `exp_date`), another status than
 * "Active" (Disabled, Banned, ...), or not a login answer at all.
 */
export type LoginVerdict =
  | { kind: 'active'; login: XtreamLogin }
  | { kind: 'refused' }
  | { kind: 'expired' }
  | { kind: 'inactive'; status: string }
  | { kind: 'not_xtream' };

export function readLogin(answer: unknown, now = Date.now()): LoginVerdict {
  const info = (answer as Partial<XtreamLogin> | null)?.user_info;
  if (info === undefined || info === null || typeof info !== 'object') return { kind: 'not_xtream' };
  if (Number(info.auth) !== 1) return { kind: 'refused' };
  const status = textOf(info.status);
  const expiry = expirySeconds(info);
  if (/^expired$/i.test(status) || (expiry !== null && expiry * 1000 < now)) return { kind: 'expired' };
  if (status !== '' && !/^active$/i.test(status)) return { kind: 'inactive', status };
  return { kind: 'active', login: { user_info: info, server_info: ((answer as Partial<XtreamLogin>).server_info ?? {}) as XtreamServerInfo } };
}

export class XtreamClient {
  readonly baseUrl: string;
  private readonly fetch: ProviderFetch;

  constructor(
    baseUrl: string,
    readonly username: string,
    readonly password: string,
    readonly userAgent: string | undefined = undefined,
    readonly sourceId = '',
    options: XtreamClientOptions = {},
  ) {
    // A pasted API address keeps working as the base address.
    this.baseUrl = trimBaseUrl(baseUrl).replace(/\/player_api\.php$/i, '');
    this.fetch = options.fetch ?? desktopFetch;
  }

  /**
   * The catch-up link of the provider's timeshift form:
   * base/timeshift/user/password/minutes/YYYY-MM-DD:HH-MM/id.ext, the start in UTC.
   */
  static buildTimeshiftUrl(
    streamId: string | number,
    baseUrl: string,
    username: string,
    password: string,
    durationMinutes: number,
    start: Date,
    extension = 'ts',
  ): string {
    const when =
      `${start.getUTCFullYear()}-${pad2(start.getUTCMonth() + 1)}-${pad2(start.getUTCDate())}:` +
      `${pad2(start.getUTCHours())}-${pad2(start.getUTCMinutes())}`;
    return (
      `${baseUrl.replace(/\/+$/, '')}/timeshift/${encodeURIComponent(username)}/${encodeURIComponent(password)}/` +
      `${Math.round(durationMinutes)}/${when}/${streamId}.${extension}`
    );
  }

  private credentials(): string {
    return `username=${encodeURIComponent(this.username)}&password=${encodeURIComponent(this.password)}`;
  }

  private headers(): Record<string, string> {
    return { 'User-Agent': this.userAgent?.trim() || DEFAULT_USER_AGENT };
  }

  private async api(action?: string, params: Record<string, string | number> = {}): Promise<unknown> {
    let url = `${this.baseUrl}/player_api.php?${this.credentials()}`;
    if (action !== undefined) url += `&action=${encodeURIComponent(action)}`;
    for (const [key, value] of Object.entries(params)) url += `&${key}=${encodeURIComponent(String(value))}`;
    const answer = parseJson(await fetchText(this.fetch, url, this.headers()));
    // Providers answer an action of refused credentials with the refused login.
    const login = (answer as { user_info?: { auth?: unknown } } | null)?.user_info;
    if (action !== undefined && !Array.isArray(answer) && login !== undefined && Number(login?.auth) !== 1) {
      throw providerError(AUTHENTICATION_FAILED);
    }
    return answer;
  }

  private async list(action: string, params: Record<string, string | number> = {}): Promise<Record<string, unknown>[]> {
    const answer = await this.api(action, params);
    if (!Array.isArray(answer)) {
      // Providers answer an action they do not offer with {} or null.
      if (answer === null || (typeof answer === 'object' && Object.keys(answer).length === 0)) return [];
      throw providerError(`The provider's answer to ${action} is not a list`);
    }
    return answer.filter((item): item is Record<string, unknown> => typeof item === 'object' && item !== null);
  }

  /**
   * The login answer. Refused credentials fail with "Authentication failed";
   * an account the provider reports as expired, banned or disabled fails with
   * a text that says so.
   */
  async authenticate(): Promise<XtreamLogin> {
    const verdict = await this.login();
    switch (verdict.kind) {
      case 'active':
        return verdict.login;
      case 'expired':
        throw providerError('The provider account has expired');
      case 'inactive':
        throw providerError(`The provider account is ${verdict.status.toLowerCase()}`);
      default:
        throw providerError(AUTHENTICATION_FAILED);
    }
  }

  /**
   * The login answer as the provider sent it, whatever it says of the account
   * (refused, expired and banned ones included), for the screens that show it.
   */
  account(): Promise<unknown> {
    return this.api();
  }

  /** The provider's answer to the login (player_api.php without an action); a failed request throws. */
  async login(now = Date.now()): Promise<LoginVerdict> {
    return readLogin(await this.api(), now);
  }

  private categories(action: string, idPrefix: string): Promise<XtreamCategory[]> {
    return this.list(action).then((items) =>
      items
        .filter((item) => textOf(item.category_id) !== '')
        .map((item) => ({
          ...item,
          category_id: `${this.sourceId}_${idPrefix}${textOf(item.category_id)}`,
          category_name: textOf(item.category_name),
        })),
    );
  }

  /** Live categories in provider order, ids in the stored form (source id, "_", provider id). */
  getLiveCategories(): Promise<XtreamCategory[]> {
    return this.categories('get_live_categories', '');
  }

  getVodCategories(): Promise<XtreamCategory[]> {
    return this.categories('get_vod_categories', '');
  }

  /** Series categories carry "series_" so that they never collide with movie categories. */
  getSeriesCategories(): Promise<XtreamCategory[]> {
    return this.categories('get_series_categories', 'series_');
  }

  getLiveStreams(categoryId?: string): Promise<Record<string, unknown>[]> {
    return this.list('get_live_streams', categoryId === undefined ? {} : { category_id: categoryId });
  }

  getVodStreams(categoryId?: string): Promise<Record<string, unknown>[]> {
    return this.list('get_vod_streams', categoryId === undefined ? {} : { category_id: categoryId });
  }

  getSeries(categoryId?: string): Promise<Record<string, unknown>[]> {
    return this.list('get_series', categoryId === undefined ? {} : { category_id: categoryId });
  }

  /** A series with its seasons and episodes (episodes keyed by season number). */
  async getSeriesInfo(seriesId: string | number): Promise<Record<string, unknown>> {
    const answer = await this.api('get_series_info', { series_id: seriesId });
    if (answer === null || typeof answer !== 'object' || Array.isArray(answer)) {
      throw providerError('The provider sent no details for this series');
    }
    return answer as Record<string, unknown>;
  }

  /** `info` and `movie_data` (with `container_extension`) of one movie. */
  async getVodFullInfo(streamId: string | number): Promise<{ info: Record<string, unknown>; movie_data: Record<string, unknown> }> {
    const answer = (await this.api('get_vod_info', { vod_id: streamId })) as Record<string, unknown> | null;
    const info = answer?.info;
    const movieData = answer?.movie_data;
    if (typeof movieData !== 'object' || movieData === null || Array.isArray(movieData)) {
      throw providerError('The provider sent no details for this movie');
    }
    return {
      info: typeof info === 'object' && info !== null && !Array.isArray(info) ? (info as Record<string, unknown>) : {},
      movie_data: movieData as Record<string, unknown>,
    };
  }

  /** The short guide of one stream; titles and descriptions arrive base64-encoded. */
  async getShortEpg(streamId: string | number, limit = 4): Promise<Record<string, unknown>[]> {
    const answer = (await this.api('get_short_epg', { stream_id: streamId, limit })) as { epg_listings?: unknown } | null;
    const listings = answer?.epg_listings;
    return Array.isArray(listings) ? (listings as Record<string, unknown>[]) : [];
  }

  /** The provider's XMLTV guide. */
  xmltvUrl(): string {
    return `${this.baseUrl}/xmltv.php?${this.credentials()}`;
  }

  liveUrl(streamId: string | number, extension = 'ts'): string {
    return `${this.baseUrl}/live/${encodeURIComponent(this.username)}/${encodeURIComponent(this.password)}/${streamId}.${extension}`;
  }

  movieUrl(streamId: string | number, extension = 'mp4'): string {
    return `${this.baseUrl}/movie/${encodeURIComponent(this.username)}/${encodeURIComponent(this.password)}/${streamId}.${extension}`;
  }

  episodeUrl(episodeId: string | number, extension = 'mp4'): string {
    return `${this.baseUrl}/series/${encodeURIComponent(this.username)}/${encodeURIComponent(this.password)}/${episodeId}.${extension}`;
  }
}

/**
 * The XMLTV address of an account as its server information names it (the
 * server's own host and port, https when it says so), else under the base
 * address.
 */
export function xmltvUrlFromServerInfo(client: XtreamClient, server: XtreamServerInfo): string {
  const host = textOf(server.url).trim();
  if (host === '' || /[/@\s]/.test(host)) return client.xmltvUrl();
  const https = textOf(server.server_protocol).toLowerCase() === 'https';
  const port = textOf(https ? server.https_port : server.port).trim();
  const origin = `${https ? 'https' : 'http'}://${host}${/^\d+$/.test(port) ? `:${port}` : ''}`;
  return `${origin}/xmltv.php?username=${encodeURIComponent(client.username)}&password=${encodeURIComponent(client.password)}`;
}
