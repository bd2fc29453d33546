// What the show dialogs read and write: a show's details and watchlist
// automation, the channel a show is linked to (looked up by name, or found
// by a search of the user's enabled sources), and the watchlist rows made of
// a show's upcoming episodes.
import { invoke } from '../bridge';
import { db } from '../data/database';
import { buildLikeClause } from '../data/searchTerms';
import { isEnabled, parseCategoryIds } from '../live';
import { addToWatchlist, addEpisodesToWatchlist, WATCHLIST_UPDATED_EVENT, type WatchlistEpisode, type WatchlistOptions } from '../watchlist';
import { seasonEpisodeLabel, type TvMazeEpisode, type TvMazeShow } from './calendarRules';

export interface ShowDetails extends TvMazeShow {
  url?: string | null;
  runtime?: number | null;
  premiered?: string | null;
  ended?: string | null;
  official_site?: string | null;
  schedule?: { time?: string | null; days?: string[] } | null;
  rating?: { average?: number | null } | null;
  network?: { name?: string | null; country?: { name?: string | null } | null } | null;
  web_channel?: { name?: string | null } | null;
  externals?: { imdb?: string | null } | null;
}

export const getShowDetails = (tvmazeId: number) => invoke<{ details?: ShowDetails | null; episodes?: TvMazeEpisode[] }>('get_show_details_with_episodes', { tvmazeId });
export const setShowChannel = (tvmazeId: number, channelId: string | null) => invoke('set_show_channel', { tvmazeId, channelId });
export const getShowWatchlistSettings = (tvmazeId: number) => invoke<{ auto_add_to_watchlist?: boolean | number }>('get_show_watchlist_settings', { tvmazeId });

/** Outside pages open in the user's browser through the desktop, which checks the address. */
export const openOutside = (url: string) => invoke('open_external_url', { url }).catch(() => undefined);

export interface AutomationValues {
  reminder_enabled: boolean;
  reminder_minutes: number;
  autoswitch_enabled: boolean;
  autoswitch_seconds_before: number;
}

/** What turning auto-add off leaves: a reminder 5 minutes before, no auto-switch (30 s). */
export const AUTOMATION_OFF: AutomationValues = { reminder_enabled: true, reminder_minutes: 5, autoswitch_enabled: false, autoswitch_seconds_before: 30 };

export function saveShowWatchlistSettings(tvmazeId: number, autoAdd: boolean, values: AutomationValues): Promise<unknown> {
  return invoke('update_show_watchlist_settings', {
    tvmazeId,
    autoAddToWatchlist: autoAdd,
    watchlistReminderEnabled: values.reminder_enabled,
    watchlistReminderMinutes: values.reminder_minutes,
    watchlistAutoswitchEnabled: values.autoswitch_enabled,
    watchlistAutoswitchSeconds: values.autoswitch_seconds_before,
  });
}

/**
 * Puts the show's upcoming episodes that the desktop chose into the
 * watchlist, in place of those it added before. Answers the rows added, or
 * null when the desktop found no upcoming episode.
 */
export async function addShowEpisodesToWatchlist(tvmazeId: number, values: AutomationValues): Promise<number | null> {
  const episodes = (await invoke<WatchlistEpisode[]>('add_show_episodes_to_watchlist', { tvmazeId })) ?? [];
  if (episodes.length === 0) return null;
  const added = await addEpisodesToWatchlist(tvmazeId, episodes, values);
  if (added > 0) window.dispatchEvent(new Event(WATCHLIST_UPDATED_EVENT));
  return added;
}

export interface FoundChannel {
  stream_id: string;
  name: string;
  source_id?: string | null;
  stream_icon?: string | null;
  category_ids?: unknown;
  enabled?: unknown;
}

/** The channel of that name, whatever its case; null when there is none. */
export async function channelNamed(name: string): Promise<FoundChannel | null> {
  const rows = await db.query<FoundChannel>('SELECT stream_id, name, source_id FROM channels WHERE name = $1 COLLATE NOCASE LIMIT 1', [name]);
  return rows[0] ?? null;
}

export interface CategoryRow {
  category_id: string;
  source_id: string;
  category_name?: string | null;
  alias?: string | null;
  enabled?: unknown;
}

/** The categories of these sources, for the channel picker's category filter. */
export function categoriesOfSources(sourceIds: readonly string[]): Promise<CategoryRow[]> {
  return db.query<CategoryRow>(
    'SELECT category_id, source_id, category_name, alias, enabled FROM categories WHERE source_id IN (SELECT value FROM json_each($1))',
    [JSON.stringify(sourceIds)],
  );
}

/** The network's name without a trailing part in parentheses: "HBO (US)" is searched as "HBO". */
export const stripNetworkSuffix = (name: string | null | undefined) => (name ?? '').replace(/\s*\([^)]*\)\s*$/, '').trim();

export const MIN_SEARCH_LENGTH = 2;

/**
 * The enabled channels of the enabled sources whose name holds every word of
 * the text (taken literally: "%" and "_" are no wildcards), in an enabled
 * category when the sources have any; nothing for fewer than two characters.
 */
export async function searchChannels(text: string, sourceIds: readonly string[], categoryIds: ReadonlySet<string>, limit: number): Promise<FoundChannel[]> {
  if (text.trim().length < MIN_SEARCH_LENGTH || sourceIds.length === 0) return [];
  const { clause, params } = buildLikeClause('name', text);
  if (clause === '') return [];
  const rows = await db.query<FoundChannel>(
    `SELECT stream_id, name, source_id, stream_icon, category_ids, enabled FROM channels WHERE ${clause} AND source_id IN (SELECT value FROM json_each(?)) LIMIT ?`,
    [...params, JSON.stringify(sourceIds), limit],
  );
  return rows
    .filter((row) => isEnabled(row))
    .filter((row) => categoryIds.size === 0 || parseCategoryIds(row.category_ids).some((id) => categoryIds.has(id)))
    .slice(0, limit);
}

/** The enabled channels of one category of a source. */
export async function categoryChannels(sourceId: string, categoryId: string): Promise<FoundChannel[]> {
  const rows = await db.query<FoundChannel>('SELECT stream_id, name, source_id, stream_icon, category_ids, enabled FROM channels WHERE source_id = $1', [sourceId]);
  return rows.filter((row) => isEnabled(row) && parseCategoryIds(row.category_ids).includes(categoryId));
}

const HOUR_MS = 3_600_000;

/** The watchlist programme an upcoming episode becomes when the notifications dialog adds it. */
export function episodeProgram(showName: string, episode: TvMazeEpisode, now: number) {
  const stamp = episode.airstamp ? Date.parse(episode.airstamp) : Number.NaN;
  const day = episode.airdate ? Date.parse(`${episode.airdate.slice(0, 10)}T00:00:00Z`) : Number.NaN;
  const start = Number.isFinite(stamp) ? stamp : Number.isFinite(day) ? day : now;
  const minutes = Number(episode.runtime) > 0 ? Number(episode.runtime) : 60;
  const name = episode.name ? episode.name : `Episode ${episode.number ?? ''}`;
  const summary = episode.summary ?? '';
  const label = episode.season != null && episode.number != null ? seasonEpisodeLabel(episode.season, episode.number) : null;
  return {
    id: `myshows_${showName}_${episode.id}_${episode.airdate ?? 'unknown'}`,
    title: `*NEW* ${showName} - ${name} (From My Shows)`,
    description: label !== null ? (summary !== '' ? `${label} - ${summary}` : label) : summary,
    start,
    end: start + (minutes * HOUR_MS) / 60,
  };
}

/** Adds the episodes on the channel with the options; answers how many rows were new. */
export async function addEpisodePrograms(showName: string, episodes: readonly TvMazeEpisode[], channel: FoundChannel, values: AutomationValues): Promise<number> {
  let added = 0;
  const options: Partial<WatchlistOptions> = values;
  for (const episode of episodes) {
    try {
      if (await addToWatchlist(episodeProgram(showName, episode, Date.now()), channel, options)) added += 1;
    } catch {
      // The next episode still goes.
    }
  }
  return added;
}
