// The Simkl account: PIN sign-in and the scrobbles, which wait and try again
// when the service says it is asked too often. The token is kept with the
// settings, which the desktop protects at rest; it is never logged.
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { SIMKL_APP_QUERY, simklBase, simklClientId, USER_AGENT } from './config';
import { scrobbleFetch, type ScrobbleAnswer } from './scrobbleFetch';
import { mediaIds, scrobbleBody, type PollResult, type ScrobbleAction, type ScrobbleMedia } from './types';

/** The waits before the second and third attempt, and after the third. */
export const SIMKL_RATE_LIMIT_WAITS_MS = [2_000, 4_000, 8_000] as const;
export const SIMKL_CODE_EXPIRED = 'The code has expired. Please try again.';
export const SIMKL_POLL_REQUEST_FAILED = 'Simkl PIN poll request failed';

export interface SimklPin {
  user_code: string;
  verification_uri?: string;
  verification_url?: string;
  expires_in: number;
  interval?: number;
}

/** A failure whose text is a translation key and its values, so the screen can say it in the user's language. */
export class SimklError extends Error {
  constructor(
    readonly key: string,
    readonly values: Record<string, unknown> = {},
    english = key,
  ) {
    super(english);
  }
}

const settings = () => useSettingsStore.getState();
const query = () => `client_id=${encodeURIComponent(simklClientId())}&${SIMKL_APP_QUERY}`;
const wait = (ms: number) => new Promise<void>((done) => setTimeout(done, ms));

function rateLimited(answer: ScrobbleAnswer): boolean {
  return answer.status === 429 || (answer.status === 400 && /rate_limit/i.test(answer.text));
}

export class SimklAccount {
  async generatePin(): Promise<SimklPin> {
    const answer = await scrobbleFetch(`${simklBase()}/oauth/pin?${query()}`, { headers: { 'User-Agent': USER_AGENT } });
    if (!answer.ok) {
      throw new SimklError('settings:simkl.failedRequestPin', { status: answer.status }, `Failed to request Simkl PIN code (${answer.status})`);
    }
    const pin = answer.json as Partial<SimklPin>;
    if (typeof pin.user_code !== 'string' || pin.user_code === '') {
      throw new SimklError('settings:simkl.missingUserCode', {}, 'Simkl PIN response missing user_code');
    }
    return pin as SimklPin;
  }

  /** One look at the PIN: pending (no error) until the user approved it. */
  async pollPin(userCode: string): Promise<PollResult> {
    let answer: ScrobbleAnswer;
    try {
      answer = await scrobbleFetch(`${simklBase()}/oauth/pin/${encodeURIComponent(userCode)}?${query()}`, {
        headers: { 'User-Agent': USER_AGENT },
      });
    } catch {
      return { success: false, error: SIMKL_POLL_REQUEST_FAILED };
    }
    if (!answer.ok) return { success: false, error: `Simkl PIN poll failed (${answer.status})` };
    const body = (answer.json ?? {}) as { device_code?: unknown; result?: unknown; access_token?: unknown };
    // The service hands a fresh device code once the old one is gone.
    if (body.device_code !== undefined) return { success: false, error: SIMKL_CODE_EXPIRED };
    if (body.result === 'OK' && typeof body.access_token === 'string' && body.access_token !== '') {
      settings().setSimklSettings({ simklEnabled: true, simklAccessToken: body.access_token, simklScrobbleEnabled: true });
      return { success: true, accessToken: body.access_token };
    }
    return { success: false };
  }

  logout(): void {
    settings().setSimklSettings({ simklEnabled: false, simklAccessToken: null, simklScrobbleEnabled: false });
  }

  async scrobble(action: ScrobbleAction, media: ScrobbleMedia, percent: number): Promise<void> {
    const state = settings();
    const token = state.simklAccessToken;
    if (!state.simklEnabled || !state.simklScrobbleEnabled || typeof token !== 'string' || token === '') return;
    if (media.sourceId === 'jellyfin' && state.jellyfinSimklScrobbleEnabled !== true) return;
    const title = (media.title ?? '').trim();
    if (mediaIds(media) === undefined && (title === '' || title === 'Unknown Video')) return;
    const url = `${simklBase()}/scrobble/${action}?${query()}`;
    const body = scrobbleBody(media, percent, 'simkl');
    for (const pause of SIMKL_RATE_LIMIT_WAITS_MS) {
      let answer: ScrobbleAnswer;
      try {
        answer = await scrobbleFetch(url, {
          method: 'POST',
          headers: { Authorization: `Bearer ${token}`, 'User-Agent': USER_AGENT },
          body,
        });
      } catch {
        return;
      }
      if (answer.status === 401) {
        settings().setSimklSettings({ simklEnabled: false, simklAccessToken: null });
        return;
      }
      if (!rateLimited(answer)) return;
      await wait(pause);
    }
  }
}
