// The Trakt account: device-code sign-in, the token refresh that concurrent
// callers share, requests on the user's behalf and the scrobbles. Tokens are
// kept with the settings, which the desktop protects at rest and keeps out of
// the page's mirror; nothing here writes them anywhere else or logs them.
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { TRAKT_API_VERSION, traktBase, traktClientId, traktClientSecret, USER_AGENT } from './config';
import { scrobbleFetch, type ScrobbleAnswer } from './scrobbleFetch';
import { scrobbleBody, type PollResult, type ScrobbleAction, type ScrobbleMedia } from './types';

/** Left alone while the token has more than this ahead of it. */
export const REFRESH_MARGIN_MS = 172_800_000;
export const DEVICE_CODE_EXPIRED = 'Device code expired';
export const AUTHORIZATION_FAILED = 'Authorization failed';

export interface TraktDeviceCode {
  device_code: string;
  user_code: string;
  verification_url: string;
  expires_in: number;
  interval?: number;
}

interface TokenAnswer {
  access_token?: unknown;
  refresh_token?: unknown;
  expires_in?: unknown;
}

const settings = () => useSettingsStore.getState();

function clientHeaders(): Record<string, string> {
  return { 'trakt-api-version': TRAKT_API_VERSION, 'trakt-api-key': traktClientId(), 'User-Agent': USER_AGENT };
}

function tokenValues(answer: unknown) {
  const body = (answer ?? {}) as TokenAnswer;
  const expiresIn = typeof body.expires_in === 'number' ? body.expires_in : 0;
  return {
    traktAccessToken: typeof body.access_token === 'string' ? body.access_token : null,
    traktRefreshToken: typeof body.refresh_token === 'string' ? body.refresh_token : null,
    traktTokenExpiresAt: Date.now() + expiresIn * 1000,
  };
}

export const traktConnected = () => settings().traktEnabled === true && typeof settings().traktAccessToken === 'string';

export class TraktAccount {
  private pendingRefresh: Promise<boolean> | null = null;

  async generateDeviceCode(): Promise<TraktDeviceCode> {
    const answer = await scrobbleFetch(`${traktBase()}/oauth/device/code`, {
      method: 'POST',
      headers: clientHeaders(),
      body: { client_id: traktClientId() },
    });
    if (!answer.ok) throw new Error('Failed to generate Trakt device code');
    return answer.json as TraktDeviceCode;
  }

  /** One look at the device code: pending (no error) until the user approved it or it ran out. */
  async pollToken(deviceCode: string): Promise<PollResult> {
    let body: Record<string, string>;
    try {
      body = { code: deviceCode, client_id: traktClientId(), client_secret: traktClientSecret() };
    } catch (error) {
      // A build without the secret can never be approved: say so now, not when the code runs out.
      return { success: false, error: error instanceof Error ? error.message : String(error) };
    }
    let answer: ScrobbleAnswer;
    try {
      answer = await scrobbleFetch(`${traktBase()}/oauth/device/token`, { method: 'POST', headers: clientHeaders(), body });
    } catch {
      // A request that did not get through says nothing about the code: ask again next time.
      return { success: false };
    }
    if (answer.status === 400) return { success: false };
    if (answer.status === 404 || answer.status === 410) return { success: false, error: DEVICE_CODE_EXPIRED };
    if (!answer.ok) return { success: false, error: AUTHORIZATION_FAILED };
    settings().setTraktSettings({
      traktEnabled: true,
      ...tokenValues(answer.json),
      traktScrobbleEnabled: true,
      traktSyncEnabled: false,
      traktCatalogsEnabled: {},
      traktNuvioCatalogsEnabled: {},
    });
    return { success: true };
  }

  /** True while a usable token remains; concurrent callers wait for the same refresh. */
  refreshToken(force = false): Promise<boolean> {
    this.pendingRefresh ??= this.refreshOnce(force).finally(() => {
      this.pendingRefresh = null;
    });
    return this.pendingRefresh;
  }

  private async refreshOnce(force: boolean): Promise<boolean> {
    const { traktRefreshToken, traktTokenExpiresAt } = settings();
    if (typeof traktRefreshToken !== 'string' || traktRefreshToken === '') return false;
    if (!force && typeof traktTokenExpiresAt === 'number' && traktTokenExpiresAt - Date.now() > REFRESH_MARGIN_MS) return true;
    let answer: ScrobbleAnswer;
    try {
      answer = await scrobbleFetch(`${traktBase()}/oauth/token`, {
        method: 'POST',
        headers: clientHeaders(),
        body: {
          grant_type: 'refresh_token',
          refresh_token: traktRefreshToken,
          client_id: traktClientId(),
          client_secret: traktClientSecret(),
          redirect_uri: 'urn:ietf:wg:oauth:2.0:oob',
        },
      });
    } catch {
      return false;
    }
    if (answer.ok) {
      settings().setTraktSettings(tokenValues(answer.json));
      return true;
    }
    // The service refused the refresh token itself: it will never work again.
    if (answer.status === 400 || answer.status === 401 || answer.status === 403) this.logout();
    return false;
  }

  logout(): void {
    settings().setTraktSettings({
      traktEnabled: false,
      traktAccessToken: null,
      traktRefreshToken: null,
      traktTokenExpiresAt: null,
      traktScrobbleEnabled: false,
      traktSyncEnabled: false,
      traktCatalogsEnabled: undefined,
      traktCatalogOrder: undefined,
      traktCatalogsBeforeAddon: undefined,
      traktEnabledLists: undefined,
      traktNuvioCatalogsEnabled: undefined,
      traktNuvioCatalogOrder: undefined,
      traktNuvioCatalogsBeforeAddon: undefined,
      traktNuvioEnabledLists: undefined,
    });
  }

  /**
   * A request on the user's behalf; null when not connected. A 401 refreshes
   * the token once and asks again with the new one. Throws what the
   * transport throws.
   */
  async authorizedFetch(path: string, method = 'GET', body?: unknown): Promise<ScrobbleAnswer | null> {
    if (!traktConnected()) return null;
    const send = () =>
      scrobbleFetch(`${traktBase()}${path}`, {
        method,
        headers: { Authorization: `Bearer ${settings().traktAccessToken as string}`, ...clientHeaders() },
        body,
      });
    const answer = await send();
    if (answer.status !== 401) return answer;
    return (await this.refreshToken(true)) && traktConnected() ? send() : answer;
  }

  async scrobble(action: ScrobbleAction, media: ScrobbleMedia, percent: number): Promise<void> {
    const state = settings();
    if (!state.traktEnabled || !state.traktScrobbleEnabled || typeof state.traktAccessToken !== 'string') return;
    if (media.sourceId === 'jellyfin' && state.jellyfinTraktScrobbleEnabled !== true) return;
    try {
      await this.authorizedFetch(`/scrobble/${action}`, 'POST', scrobbleBody(media, percent, 'trakt'));
    } catch {
      // Scrobbles are best effort: playback never hears of a failure.
    }
  }
}
