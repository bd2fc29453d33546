// What the user's Discord profile shows, and when the desktop is told. The
// page keeps one presence state: the six options, what plays and what the
// user browses. Every change schedules one sync 800 ms after the first
// change of a burst; the sync composes the presence, drops it when it shows
// the same as the last one sent (the steady advance of a playing title moves
// nothing but its time bar) and sends one of the desktop's three presence
// commands. The desktop publishes to Discord on its own pace.
import i18next from 'i18next';
import { invoke } from '../bridge';

export interface PresenceConfig {
  enabled: boolean;
  hideTitle: boolean;
  showWhenPaused: boolean;
  showWhenBrowsing: boolean;
  showPoster: boolean;
  showTimestamp: boolean;
}

export const DEFAULT_PRESENCE_CONFIG: PresenceConfig = {
  enabled: false,
  hideTitle: false,
  showWhenPaused: true,
  showWhenBrowsing: true,
  showPoster: true,
  showTimestamp: true,
};

/** What plays, as the presence needs it; times in Unix seconds. */
export interface NowPlayingPresence {
  title: string;
  subtitle?: string;
  posterUrl?: string;
  smallImageUrl?: string;
  year?: string | number;
  paused: boolean;
  positionSec: number;
  durationSec: number;
  startTs?: number;
  endTs?: number;
}

export interface BrowsingPresence {
  details?: string;
  state?: string;
  largeImage?: string;
  largeText?: string;
}

/** The record the desktop's `discord_set_presence` takes. */
export interface PresencePayload {
  details?: string;
  state?: string;
  posterUrl?: string;
  smallImageUrl?: string;
  largeText?: string;
  startTs?: number;
  endTs?: number;
  paused?: boolean;
}

export interface ComposedPresence {
  payload: PresencePayload | null;
  /** What the payload shows, apart from its time values. */
  key: string;
}

export const PRESENCE_SYNC_DELAY_MS = 800;
/** A time bar that moved by more than this is sent again (a seek, a programme that changed its times). */
const START_DRIFT_SECONDS = 4;

/** The text of each view of the shell while nothing plays. */
export const PRESENCE_VIEW_KEYS: Record<string, string> = {
  none: 'discord:browsingZeLmo',
  guide: 'discord:browsingLiveTv',
  movies: 'discord:browsingMovies',
  series: 'discord:browsingSeries',
  dvr: 'discord:checkingDvrRecordings',
  sports: 'discord:checkingSportsHub',
  calendar: 'discord:checkingTvCalendar',
  stremio: 'discord:browsingStremio',
  nuvio: 'discord:browsingNuvio',
  settings: 'discord:tweakingSettings',
};
const FALLBACK_VIEW_KEY = 'discord:browsingZeLmo';

let config: PresenceConfig = { ...DEFAULT_PRESENCE_CONFIG };
let nowPlaying: NowPlayingPresence | null = null;
let browsing: BrowsingPresence | null = null;
let lastEnabledSent: boolean | null = null;
let lastKey = '';
let lastStart: number | null = null;
let pendingSync: ReturnType<typeof setTimeout> | null = null;

function text(key: string, options?: Record<string, unknown>): string {
  const value = i18next.t(key, options);
  return typeof value === 'string' && value !== '' && value !== key ? value : '';
}

function browsingVantrel(): string {
  return text(FALLBACK_VIEW_KEY) || 'Browsing Vantrel';
}

/** One desktop call; the desktop side retries its own publication, so a failure here is let go. */
export function sendPresenceCommand(command: string, args?: Record<string, unknown>): void {
  invoke(command, args).catch(() => undefined);
}

function nowSeconds(): number {
  return Math.floor(Date.now() / 1000);
}

export function composePresence(
  settings: PresenceConfig,
  playing: NowPlayingPresence | null,
  browse: BrowsingPresence | null,
): ComposedPresence {
  if (playing !== null && !(playing.paused && !settings.showWhenPaused)) {
    if (settings.hideTitle) {
      const payload: PresencePayload = { details: text('discord:watchingSomething'), paused: playing.paused };
      if (playing.paused) payload.state = text('discord:paused');
      return { payload, key: `hide:${playing.paused}` };
    }
    const now = nowSeconds();
    const { startTs, endTs } = playing;
    const validWindow =
      startTs !== undefined && endTs !== undefined && endTs > startTs && startTs <= now && endTs > now;
    const remaining = playing.durationSec - playing.positionSec;
    const timeBar = !playing.paused && (validWindow || (playing.durationSec > 0 && remaining > 0));
    const year = playing.year !== undefined && playing.year !== '' ? String(playing.year) : undefined;
    const state = playing.paused ? text('discord:paused') : (playing.subtitle ?? year);
    const payload: PresencePayload = {
      details: playing.title,
      state,
      posterUrl: settings.showPoster ? playing.posterUrl : undefined,
      smallImageUrl: settings.showPoster ? playing.smallImageUrl : undefined,
      largeText: year !== undefined ? `${playing.title} (${year})` : playing.title,
      paused: playing.paused,
    };
    if (timeBar && settings.showTimestamp) {
      if (validWindow) {
        payload.startTs = Math.floor(startTs);
        payload.endTs = Math.floor(endTs);
      } else {
        payload.startTs = Math.floor(now - playing.positionSec);
        payload.endTs = Math.floor(now + remaining);
      }
    }
    const key = `play:${playing.title}|${state ?? ''}|${playing.paused}|${playing.posterUrl ?? ''}|${timeBar ? 'ts' : 'nots'}`;
    return { payload, key };
  }
  if (browse !== null && settings.showWhenBrowsing) {
    if (settings.hideTitle) return { payload: { details: browsingVantrel() }, key: 'browse:hide' };
    const payload: PresencePayload = {
      details: browse.details ?? browsingVantrel(),
      state: browse.state,
      posterUrl: settings.showPoster ? browse.largeImage : undefined,
      largeText: browse.largeText ?? browse.details,
    };
    return { payload, key: `browse:${browse.details ?? ''}|${browse.state ?? ''}|${browse.largeImage ?? ''}` };
  }
  return { payload: null, key: 'clear' };
}

function withoutEmpty(payload: PresencePayload): PresencePayload {
  return Object.fromEntries(Object.entries(payload).filter(([, value]) => value !== undefined)) as PresencePayload;
}

export function syncPresence(): void {
  if (config.enabled !== lastEnabledSent) {
    lastEnabledSent = config.enabled;
    if (!config.enabled) {
      sendPresenceCommand('discord_clear');
      sendPresenceCommand('discord_set_enabled', { on: false });
      lastKey = '';
      lastStart = null;
      return;
    }
    sendPresenceCommand('discord_set_enabled', { on: true });
  }
  if (!config.enabled) {
    sendPresenceCommand('discord_clear');
    lastKey = '';
    lastStart = null;
    return;
  }
  const { payload, key } = composePresence(config, nowPlaying, browsing);
  const start = typeof payload?.startTs === 'number' ? payload.startTs : null;
  const drifted = start !== null && lastStart !== null && Math.abs(start - lastStart) > START_DRIFT_SECONDS;
  if (key === lastKey && !drifted) return;
  lastKey = key;
  lastStart = start;
  if (payload === null) sendPresenceCommand('discord_clear');
  else sendPresenceCommand('discord_set_presence', { p: withoutEmpty(payload) });
}

export function schedulePresenceSync(): void {
  if (pendingSync !== null) return;
  pendingSync = setTimeout(() => {
    pendingSync = null;
    syncPresence();
  }, PRESENCE_SYNC_DELAY_MS);
}

export function configurePresence(next: PresenceConfig): void {
  config = { ...next };
  lastKey = '';
  if (pendingSync !== null) {
    clearTimeout(pendingSync);
    pendingSync = null;
  }
  syncPresence();
}

export function setNowPlayingPresence(record: NowPlayingPresence | null): void {
  nowPlaying = record;
  schedulePresenceSync();
}

export function setBrowsingPresence(record: BrowsingPresence | null): void {
  browsing = record;
  schedulePresenceSync();
}

/** A movie or series the browser has selected, as the presence reads it. */
export type BrowsedItem = unknown;

function firstText(item: Record<string, unknown>, keys: string[]): string | undefined {
  for (const key of keys) {
    const value = item[key];
    if (typeof value === 'string' && value !== '') return value;
  }
  return undefined;
}

/** The browsing record of the shell's view, with the selected movie or series where there is one. */
export function browsingRecordFor(view: string, movie: BrowsedItem, series: BrowsedItem): BrowsingPresence {
  const selected = view === 'movies' ? movie : view === 'series' ? series : null;
  if (selected !== null && typeof selected === 'object') {
    const item = selected as Record<string, unknown>;
    const title = firstText(item, ['name', 'title']) ?? '';
    const year = item.year !== undefined && item.year !== null && item.year !== '' ? String(item.year) : undefined;
    const movieView = view === 'movies';
    let state: string;
    if (year !== undefined) state = movieView ? text('discord:movieYear', { year }) : text('discord:seriesYear', { year });
    else state = movieView ? text('discord:movie') : text('discord:series');
    return {
      details: text('discord:browsingItem', { title }),
      state,
      largeImage: firstText(item, ['cover', 'stream_icon', 'poster', 'poster_path']),
      largeText: title,
    };
  }
  return { details: text(PRESENCE_VIEW_KEYS[view] ?? FALLBACK_VIEW_KEY) || browsingVantrel() };
}
