// What the TV calendar reads and writes: the show-tracking commands of the
// desktop, the day's schedule from TVmaze (a plain GET through the desktop's
// HTTP plugin, which applies the user's proxy and address rules; a test run
// moves the service to this machine), the sync that fills the watchlist, and
// the kept next episodes of the tracked shows.
import { invoke } from '../bridge';
import { endpointFor } from '../bridge/endpoints';
import { readStoredText, writeStoredText } from '../common/storage';
import { desktopFetch, type ProviderFetch } from '../sources';
import { addEpisodesToWatchlist, type WatchlistEpisode } from '../watchlist';
import {
  isCacheStale, upcomingEpisodes, type CalendarEpisode, type EpisodeCacheEntry, type TrackedShow, type TvMazeEpisode, type TvMazeShow,
} from './calendarRules';
import { tvmazeRequestQueue } from './requestQueue';

const TVMAZE_SERVICE = 'tvmaze';
const TVMAZE_BASE = 'https://api.tvmaze.com';

export const getCalendarEpisodes = (month: string) => invoke<CalendarEpisode[]>('get_calendar_episodes', { month });
export const getTrackedShows = () => invoke<TrackedShow[]>('get_tracked_shows');
export const searchTvmaze = (query: string) => invoke<{ score?: number; show: TvMazeShow }[]>('search_tvmaze', { query });
export const removeTvFavorite = (tvmazeId: number) => invoke('remove_tv_favorite', { tvmazeId });
export const getEpisodeDetails = (tvmazeEpisodeId: number) => invoke<TvMazeEpisode & { _embedded?: { show?: TvMazeShow } }>('get_episode_details', { tvmazeEpisodeId });

/** Tracks a show; the channel named is the one passed, else the show's network. */
export function addTvFavorite(show: TvMazeShow, channelName?: string | null): Promise<unknown> {
  return invoke('add_tv_favorite', {
    tvmazeId: show.id,
    showName: show.name ?? '',
    showImage: show.image?.medium ?? null,
    channelName: channelName ?? show.network?.name ?? null,
    channelId: null,
    status: show.status ?? null,
  });
}

/** The US schedule of one day; fails with the date when TVmaze does not answer it. */
export async function fetchSchedule(day: string, fetch: ProviderFetch = desktopFetch): Promise<TvMazeEpisode[]> {
  const url = `${endpointFor(TVMAZE_SERVICE, TVMAZE_BASE)}/schedule?country=US&date=${encodeURIComponent(day)}`;
  const answer = await fetch(url, { Accept: 'application/json' });
  if (answer.status < 200 || answer.status > 299) throw new Error(`Failed to fetch schedule for ${day}`);
  const list = JSON.parse(answer.text) as unknown;
  return Array.isArray(list) ? (list as TvMazeEpisode[]) : [];
}

interface SyncAnswer {
  synced_count?: number;
  episodes_to_add?: WatchlistEpisode[];
}

/**
 * Refreshes every tracked show on the desktop, then puts each show's new
 * upcoming episodes into the watchlist in place of the ones it added before.
 * Answers how many shows were synced and how many rows were added.
 */
export async function syncTrackedShows(): Promise<{ synced: number; added: number }> {
  const answer = (await invoke<SyncAnswer>('sync_tvmaze_shows')) ?? {};
  const byShow = new Map<number, WatchlistEpisode[]>();
  for (const episode of answer.episodes_to_add ?? []) byShow.set(episode.tvmaze_id, [...(byShow.get(episode.tvmaze_id) ?? []), episode]);
  let added = 0;
  for (const [tvmazeId, episodes] of byShow) added += await addEpisodesToWatchlist(tvmazeId, episodes);
  return { synced: Number(answer.synced_count) || 0, added };
}

const CACHE_KEY = 'tvmaze_episode_cache';
function storedCache(): Record<string, EpisodeCacheEntry> {
  try {
    const stored = JSON.parse(readStoredText(CACHE_KEY) ?? '{}') as unknown;
    return typeof stored === 'object' && stored !== null && !Array.isArray(stored) ? (stored as Record<string, EpisodeCacheEntry>) : {};
  } catch {
    return {};
  }
}

// Read once with the page code and kept for its lifetime; written back after each refresh.
let episodeCache = storedCache();

/** For tests: the cache as the page code would read it now. */
export function reloadEpisodeCache(): void {
  episodeCache = storedCache();
}

/** The upcoming episodes of each show known now: fresh cache entries only. */
export function cachedNextEpisodes(shows: readonly TrackedShow[], now: number): { known: Record<number, TvMazeEpisode[]>; stale: TrackedShow[] } {
  const known: Record<number, TvMazeEpisode[]> = {};
  const stale: TrackedShow[] = [];
  for (const show of shows) {
    const entry = episodeCache[String(show.tvmaze_id)];
    if (isCacheStale(entry, now)) stale.push(show);
    else known[show.tvmaze_id] = entry.episodes;
  }
  return { known, stale };
}

/**
 * Fetches the upcoming episodes of the given shows through the request
 * queue and keeps them; a failed fetch keeps what was cached (or nothing).
 */
export async function fetchNextEpisodes(shows: readonly TrackedShow[]): Promise<Record<number, TvMazeEpisode[]>> {
  const found: Record<number, TvMazeEpisode[]> = {};
  await Promise.all(
    shows.map((show) =>
      tvmazeRequestQueue
        .add(() => invoke<{ episodes?: TvMazeEpisode[] }>('get_show_details_with_episodes', { tvmazeId: show.tvmaze_id }))
        .then(
          (details) => {
            const episodes = upcomingEpisodes(details?.episodes ?? [], Date.now());
            episodeCache[String(show.tvmaze_id)] = { episodes, nextAirDate: episodes[0]?.airdate ?? null, lastFetched: Date.now() };
            found[show.tvmaze_id] = episodes;
          },
          () => {
            found[show.tvmaze_id] = episodeCache[String(show.tvmaze_id)]?.episodes ?? [];
          },
        ),
    ),
  );
  writeStoredText(CACHE_KEY, JSON.stringify(episodeCache));
  return found;
}
