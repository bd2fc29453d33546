// The one scrobble service of the page: the sign-in flows of both accounts,
// the Trakt token refresh, the session of what plays now and the Trakt
// catalogue reads. Scrobble failures stay here: playback never hears of them.
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { TraktCatalogs } from './catalogs';
import { SimklAccount } from './simkl';
import { TraktAccount } from './trakt';
import type { CatalogPage, PollResult, ScrobbleAction, ScrobbleMedia, TraktList } from './types';

function tmdbNumber(value: number | string | null | undefined): number | undefined {
  if (typeof value === 'number') return Number.isFinite(value) ? value : undefined;
  if (typeof value !== 'string') return undefined;
  const digits = value.replace(/\D/g, '');
  return digits === '' ? undefined : Number(digits);
}

export class ScrobbleService {
  readonly trakt = new TraktAccount();
  readonly simkl = new SimklAccount();
  private readonly catalogs = new TraktCatalogs(this.trakt);
  lastActiveMedia: ScrobbleMedia | null = null;
  isScrobblingActive = false;
  private session = 0;

  generateTraktDeviceCode = () => this.trakt.generateDeviceCode();
  pollTraktToken = (deviceCode: string): Promise<PollResult> => this.trakt.pollToken(deviceCode);
  refreshTraktToken = (force = false) => this.trakt.refreshToken(force);
  logoutTrakt = () => this.trakt.logout();
  generateSimklPinCode = () => this.simkl.generatePin();
  pollSimklPin = (userCode: string): Promise<PollResult> => this.simkl.pollPin(userCode);
  logoutSimkl = () => this.simkl.logout();
  fetchTraktCatalog = (key: string, page = 1): Promise<CatalogPage> => this.catalogs.fetchCatalog(key, page);
  fetchTraktLists = (): Promise<TraktList[]> => this.catalogs.fetchLists();
  fetchTraktListCatalog = (slug: string, page = 1): Promise<CatalogPage> => this.catalogs.fetchListCatalog(slug, page);

  /** Writes a patch of either account's settings, each key to its own account's setter. */
  saveSettings(patch: Record<string, unknown>): void {
    const pick = (prefix: string) => Object.fromEntries(Object.entries(patch).filter(([key]) => key.startsWith(prefix)));
    const trakt = pick('trakt');
    const simkl = pick('simkl');
    if (Object.keys(trakt).length > 0) useSettingsStore.getState().setTraktSettings(trakt);
    if (Object.keys(simkl).length > 0) useSettingsStore.getState().setSimklSettings(simkl);
  }

  private send(action: ScrobbleAction, media: ScrobbleMedia, percent: number, traktOnly = false): Promise<unknown> {
    const sends = [this.trakt.scrobble(action, media, percent)];
    if (!traktOnly) sends.push(this.simkl.scrobble(action, media, percent));
    return Promise.allSettled(sends);
  }

  async startScrobble(media: ScrobbleMedia): Promise<void> {
    this.session += 1;
    this.lastActiveMedia = { ...media };
    this.isScrobblingActive = true;
    await this.send('start', this.lastActiveMedia, media.progressPercent ?? 0);
  }

  updateActiveMediaIds(imdbId?: string | null, tmdbId?: number | string | null): void {
    const media = this.lastActiveMedia;
    if (media === null) return;
    if (typeof imdbId === 'string' && imdbId !== '' && imdbId !== media.imdbId) media.imdbId = imdbId;
    const tmdb = tmdbNumber(tmdbId);
    if (tmdb !== undefined && tmdb !== media.tmdbId) media.tmdbId = tmdb;
  }

  async updateScrobble(percent: number): Promise<void> {
    const media = this.lastActiveMedia;
    if (!this.isScrobblingActive || media === null) return;
    media.progressPercent = percent;
    await this.send('start', media, percent, true);
  }

  async pauseScrobble(): Promise<void> {
    const media = this.lastActiveMedia;
    if (!this.isScrobblingActive || media === null) return;
    await this.send('pause', media, media.progressPercent ?? 0);
  }

  async stopScrobble(percent: number): Promise<void> {
    const media = this.lastActiveMedia;
    if (!this.isScrobblingActive || media === null) return;
    const session = this.session;
    media.progressPercent = percent;
    this.isScrobblingActive = false;
    await this.send('stop', media, percent);
    // A session that began while the stop was on its way keeps its media.
    if (this.session === session) this.lastActiveMedia = null;
  }

  async markAsWatched(media: ScrobbleMedia): Promise<void> {
    await this.send('stop', media, 100);
  }
}

export const scrobbleService = new ScrobbleService();
