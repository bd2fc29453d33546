// Scoreboards: one league's day, today's live scores over many leagues,
// the coming days' games and one team's schedule.
import { espnFetchJson } from './espnFetch';
import { filterTodayEvents, sortEventsLiveFirst } from './eventHelpers';
import { siteUrl } from './hosts';
import { arr, obj } from './json';
import { DEFAULT_LIVE_LEAGUES, DEFAULT_UPCOMING_LEAGUES, leagueConfig } from './leagues';
import { normalizeEvent } from './normalizeEvent';
import type { SportsEvent } from './types';

export const LEAGUE_BATCH_SIZE = 5;
// Keeps the request rate to the service low when many leagues are asked.
export const BATCH_PAUSE_MS = 5_000;
const DAY_MS = 24 * 3_600_000;

const pad = (value: number) => String(value).padStart(2, '0');
const localDay = (date: Date) => `${date.getFullYear()}${pad(date.getMonth() + 1)}${pad(date.getDate())}`;
const utcDay = (date: Date) => `${date.getUTCFullYear()}${pad(date.getUTCMonth() + 1)}${pad(date.getUTCDate())}`;

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function eventsOf(answer: unknown, leagueKey: string): SportsEvent[] {
  return arr(obj(answer).events).map((event) => normalizeEvent(event, leagueKey));
}

/** A league's scoreboard; null when the service gave no usable answer. */
async function scoreboardOrFailure(leagueKey: string, query: string): Promise<SportsEvent[] | null> {
  const config = leagueConfig(leagueKey);
  if (config === undefined) return [];
  try {
    const answer = await espnFetchJson(siteUrl(config, `/scoreboard${query}`));
    return answer === null ? null : eventsOf(answer, leagueKey);
  } catch {
    return null;
  }
}

async function scoreboard(leagueKey: string, query: string): Promise<SportsEvent[]> {
  return (await scoreboardOrFailure(leagueKey, query)) ?? [];
}

/** Every event of a league's scoreboard, of `date`'s local day when one is given. */
export function fetchScoreboard(leagueKey: string, date?: Date): Promise<SportsEvent[]> {
  return scoreboard(leagueKey, date === undefined ? '' : `?dates=${localDay(date)}`);
}

/** Runs `work` over the leagues in batches of 5, with a pause before every batch but the first. */
async function inBatches(
  leagues: readonly string[],
  work: (league: string, batch: number, batches: number) => Promise<void>,
): Promise<void> {
  const batches = Math.ceil(leagues.length / LEAGUE_BATCH_SIZE);
  for (let batch = 0; batch < batches; batch += 1) {
    if (batch > 0) await pause(BATCH_PAUSE_MS);
    const members = leagues.slice(batch * LEAGUE_BATCH_SIZE, (batch + 1) * LEAGUE_BATCH_SIZE);
    await Promise.all(members.map((league) => work(league, batch, batches)));
  }
}

export type LiveScoresProgress = (
  events: SportsEvent[],
  batch: number,
  batchCount: number,
  leaguesDone: number,
  leagueCount: number,
) => void;

const todayLiveFirst = (byLeague: Map<string, SportsEvent[]>) =>
  sortEventsLiveFirst(filterTodayEvents([...byLeague.values()].flat()));

/**
 * Today's events of the leagues, live first; progress is told after every
 * league. The leagues whose request failed are added to `failed` when given.
 */
export async function fetchLiveScores(
  leagues: readonly string[] = DEFAULT_LIVE_LEAGUES,
  onProgress?: LiveScoresProgress,
  previous: readonly SportsEvent[] = [],
  failed?: Set<string>,
): Promise<SportsEvent[]> {
  const byLeague = new Map<string, SportsEvent[]>();
  for (const event of previous) {
    const list = byLeague.get(event.league.id) ?? [];
    list.push(event);
    byLeague.set(event.league.id, list);
  }
  let done = 0;
  await inBatches(leagues, async (league, batch, batches) => {
    // A league whose request fails keeps the games it had: a short outage of
    // the service does not empty a list of running games.
    const fresh = await scoreboardOrFailure(league, '');
    if (fresh === null) failed?.add(league);
    if (fresh !== null || !byLeague.has(league)) byLeague.set(league, fresh ?? []);
    done += 1;
    try {
      onProgress?.(todayLiveFirst(byLeague), batch, batches, done, leagues.length);
    } catch {
      // A screen's progress handler never stops the other leagues.
    }
  });
  return todayLiveFirst(byLeague);
}

/** Refetches only `leagues`, keeping the other leagues' previous events. */
export async function refreshLiveScores(
  leagues: readonly string[],
  previous: readonly SportsEvent[],
  onProgress?: LiveScoresProgress,
  failed?: Set<string>,
): Promise<SportsEvent[]> {
  if (leagues.length === 0) return sortEventsLiveFirst(filterTodayEvents(previous));
  return fetchLiveScores(leagues, onProgress, previous, failed);
}

/** The scheduled games of the next `days` days, by start time. */
export async function fetchUpcomingEvents(
  days = 7,
  leagues: readonly string[] = DEFAULT_UPCOMING_LEAGUES,
): Promise<SportsEvent[]> {
  const from = Date.now();
  const to = from + days * DAY_MS;
  const range = `?dates=${utcDay(new Date(from))}-${utcDay(new Date(to))}`;
  const found: SportsEvent[] = [];
  await inBatches(leagues, async (league) => {
    for (const event of await scoreboard(league, range)) {
      const start = event.startTime.getTime();
      if (event.status === 'scheduled' && start >= from && start <= to) found.push(event);
    }
  });
  return found.sort((a, b) => a.startTime.getTime() - b.startTime.getTime());
}

/** A team's games still to come (in the answer's order) and those played (latest first). */
export async function fetchTeamSchedule(
  teamId: string,
  leagueKey: string,
): Promise<{ upcoming: SportsEvent[]; past: SportsEvent[] }> {
  const config = leagueConfig(leagueKey);
  if (config === undefined) return { upcoming: [], past: [] };
  try {
    const answer = await espnFetchJson(siteUrl(config, `/teams/${encodeURIComponent(teamId)}/schedule`));
    const events = eventsOf(answer, leagueKey);
    const now = Date.now();
    const isUpcoming = (event: SportsEvent) => event.status === 'scheduled' && event.startTime.getTime() > now;
    return { upcoming: events.filter(isUpcoming), past: events.filter((event) => !isUpcoming(event)).reverse() };
  } catch {
    return { upcoming: [], past: [] };
  }
}
