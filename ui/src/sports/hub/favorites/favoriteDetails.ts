// The favourites' team details (record, standing, next game), fetched a few
// at a time and kept for the page's life so that coming back to the tab does
// not ask the service again: fresh for 30 s while the team plays, else 5 min.
import { fetchTeamDetails, fetchTeamSchedule, type TeamDetails } from '../../data';
import type { FavoriteTeam } from '../../preferences/favoritesStore';
import { favoriteLeague, favoriteTeamKey } from './favoriteRules';

export const LIVE_FRESH_MS = 30_000;
export const IDLE_FRESH_MS = 5 * 60_000;
export const DETAIL_BATCH_SIZE = 3;
// Spreads a long favourites list over time instead of a burst at the service.
export const DETAIL_BATCH_PAUSE_MS = 500;

export interface FavoriteDetailsEntry {
  details: TeamDetails | null;
  fetchedAt: number;
  hasLive: boolean;
}

interface PageKept {
  __sportsFavoritesCache?: Map<string, FavoriteDetailsEntry>;
  __sportsFavoritesInFlight?: Map<string, Promise<TeamDetails | null>>;
}

const kept = window as unknown as PageKept;

/** The page-wide details cache, kept on the window so that it outlives the tab. */
export function favoriteDetailsCache(): Map<string, FavoriteDetailsEntry> {
  kept.__sportsFavoritesCache ??= new Map();
  return kept.__sportsFavoritesCache;
}

function inFlight(): Map<string, Promise<TeamDetails | null>> {
  kept.__sportsFavoritesInFlight ??= new Map();
  return kept.__sportsFavoritesInFlight;
}

/** The cached details a newly shown tab starts from; entries of no known form are dropped. */
export function seedFavoriteDetails(): Record<string, TeamDetails | null> {
  const cache = favoriteDetailsCache();
  const seeded: Record<string, TeamDetails | null> = {};
  for (const [key, entry] of [...cache]) {
    if (key.includes('-')) seeded[key] = entry.details;
    else cache.delete(key);
  }
  return seeded;
}

/** A team's details with its next scheduled game; a second ask while one runs shares it. */
export function fetchFavoriteTeamDetails(teamId: string, league: string): Promise<TeamDetails | null> {
  const key = `${league.toLowerCase()}-${teamId}`;
  const running = inFlight().get(key);
  if (running !== undefined) return running;
  const fetching = (async () => {
    try {
      const [details, schedule] = await Promise.all([
        fetchTeamDetails(teamId, league, false).catch(() => null),
        fetchTeamSchedule(teamId, league).catch(() => ({ upcoming: [], past: [] })),
      ]);
      if (details === null) return null;
      const now = Date.now();
      const next = schedule.upcoming.find((event) => event.status === 'scheduled' && event.startTime.getTime() > now);
      if (next !== undefined) return { ...details, nextEvent: next };
      const stale = details.nextEvent !== undefined && (details.nextEvent.status !== 'scheduled' || details.nextEvent.startTime.getTime() <= now);
      return stale ? { ...details, nextEvent: undefined } : details;
    } finally {
      inFlight().delete(key);
    }
  })();
  inFlight().set(key, fetching);
  return fetching;
}

/** True when the favourite's cached details are missing or older than its freshness limit. */
export function needsDetails(entry: FavoriteDetailsEntry | undefined, hasLive: boolean, now: number): boolean {
  if (entry === undefined) return true;
  return now - entry.fetchedAt > (hasLive ? LIVE_FRESH_MS : IDLE_FRESH_MS);
}

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * Fetches the details of the favourites that need them, three at a time
 * with a pause between batches; `stopped` ends it between batches (a newer
 * refresh started, or the tab went away).
 */
export async function refreshFavoriteDetails(
  favorites: readonly FavoriteTeam[],
  hasLive: (favorite: FavoriteTeam) => boolean,
  onDetails: (key: string, details: TeamDetails | null) => void,
  stopped: () => boolean,
): Promise<void> {
  const cache = favoriteDetailsCache();
  const due = favorites.filter((favorite) => needsDetails(cache.get(favoriteTeamKey(favorite)), hasLive(favorite), Date.now()));
  for (let start = 0; start < due.length; start += DETAIL_BATCH_SIZE) {
    if (start > 0) await pause(DETAIL_BATCH_PAUSE_MS);
    if (stopped()) return;
    await Promise.all(
      due.slice(start, start + DETAIL_BATCH_SIZE).map(async (favorite) => {
        const league = favoriteLeague(favorite);
        const details = league === null || favorite.needsLeagueResolution ? null : await fetchFavoriteTeamDetails(favorite.id, league);
        const key = favoriteTeamKey(favorite);
        cache.set(key, { details, fetchedAt: Date.now(), hasLive: hasLive(favorite) });
        if (!stopped()) onDetails(key, details);
      }),
    );
  }
}
