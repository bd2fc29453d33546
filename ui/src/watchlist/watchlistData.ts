// The watchlist's rows as the interface writes them: programmes of the guide
// and upcoming episodes of tracked shows, their reminder and auto-switch
// options and marks. Every write goes through the table API, which announces
// it; the operations never throw to their callers (an add answers false, a
// count 0, a read an empty list, a failed write is dropped).
import { invoke } from '../bridge';
import { db } from '../data/database';

export interface WatchlistItem {
  id: number | string;
  channel_id: string;
  program_id?: string | null;
  program_title?: string | null;
  description?: string | null;
  start_time: number;
  end_time: number;
  source_id?: string | null;
  added_at?: number | null;
  reminder_enabled?: unknown;
  reminder_minutes?: number | null;
  autoswitch_enabled?: unknown;
  autoswitch_seconds_before?: number | null;
  reminder_shown?: unknown;
  autoswitch_triggered?: unknown;
  channel_name?: string | null;
}

export interface WatchlistOptions {
  reminder_enabled: boolean;
  reminder_minutes: number;
  autoswitch_enabled: boolean;
  autoswitch_seconds_before: number;
}

/** The guide programme a row is made from. */
export interface WatchlistProgram {
  id: string;
  title?: string | null;
  description?: string | null;
  start: string | number | Date;
  end: string | number | Date;
}

export interface WatchlistChannel {
  stream_id: string;
  name?: string | null;
  source_id?: string | null;
}

/** An upcoming episode of a tracked show, as the show commands answer it. */
export interface WatchlistEpisode {
  tvmaze_id: number;
  episode_id: number;
  show_name: string;
  episode_name?: string | null;
  season?: number | null;
  episode?: number | null;
  airdate?: string | null;
  airtime?: string | null;
  airstamp?: string | null;
  runtime?: number | null;
  channel_id?: string | null;
  reminder_enabled: boolean;
  reminder_minutes: number;
  autoswitch_enabled: boolean;
  autoswitch_seconds: number;
}

export const WATCHLIST_TABLE = 'watchlist';
/** Page event (no detail) after rows were added from outside the list. */
export const WATCHLIST_UPDATED_EVENT = 'watchlist-updated';

const GUIDE_DEFAULTS: WatchlistOptions = { reminder_enabled: true, reminder_minutes: 0, autoswitch_enabled: false, autoswitch_seconds_before: 0 };
const HOUR_MS = 60 * 60 * 1000;

/** A flag as stored (0/1, or already a boolean from the table API). */
export const isOn = (value: unknown) => value === true || value === 1 || value === '1';

function withOptions(defaults: WatchlistOptions, given?: Partial<WatchlistOptions> | null): WatchlistOptions {
  const out = { ...defaults };
  for (const key of Object.keys(defaults) as (keyof WatchlistOptions)[]) {
    const value = given?.[key];
    if (value !== undefined && value !== null) (out as Record<string, unknown>)[key] = value;
  }
  return out;
}

const timeOf = (value: string | number | Date) => (value instanceof Date ? value.getTime() : typeof value === 'number' ? value : Date.parse(value));

/** The one `program_id` of a tracked episode: the show, the episode and its air date. */
export function episodeProgramId(episode: Pick<WatchlistEpisode, 'tvmaze_id' | 'episode_id' | 'airdate'>): string {
  return `tvmaze_${episode.tvmaze_id}_${episode.episode_id}_${episode.airdate || 'unknown'}`;
}

/**
 * The ids under which the same episode may already be listed: the tracked
 * form, and the form the show's notifications once wrote (by show name), so
 * adding it again through either path never lists it twice.
 */
export function episodeProgramIds(episode: Pick<WatchlistEpisode, 'tvmaze_id' | 'episode_id' | 'airdate' | 'show_name'>): string[] {
  return [episodeProgramId(episode), `myshows_${episode.show_name}_${episode.episode_id}_${episode.airdate || 'unknown'}`];
}

/** The row of a tracked episode on a channel; `now` is the time of adding. */
export function episodeRow(episode: WatchlistEpisode, channel: WatchlistChannel, options: Partial<WatchlistOptions> | null | undefined, now: number) {
  const label = episode.episode_name ? episode.episode_name : `Episode ${episode.episode ?? ''}`.trimEnd();
  const stamped = episode.airstamp ? Date.parse(episode.airstamp) : Number.NaN;
  const dated = episode.airdate ? Date.parse(`${episode.airdate}T00:00:00Z`) : Number.NaN;
  const start = Number.isFinite(stamped) ? stamped : Number.isFinite(dated) ? dated : now;
  const minutes = Number(episode.runtime) > 0 ? Number(episode.runtime) : 60;
  const numbered = Number(episode.season) > 0 && Number(episode.episode) > 0;
  const chosen = withOptions(
    {
      reminder_enabled: episode.reminder_enabled,
      reminder_minutes: episode.reminder_minutes,
      autoswitch_enabled: episode.autoswitch_enabled,
      autoswitch_seconds_before: episode.autoswitch_seconds,
    },
    options,
  );
  return {
    program_id: episodeProgramId(episode),
    channel_id: channel.stream_id,
    channel_name: channel.name ?? '',
    program_title: `*NEW* ${episode.show_name} - ${label}`,
    description: numbered ? `S${episode.season}E${episode.episode}` : '',
    start_time: start,
    end_time: start + minutes * 60_000,
    source_id: channel.source_id ?? '',
    added_at: now,
    ...chosen,
    reminder_shown: false,
    autoswitch_triggered: false,
  };
}

async function anyListed(programIds: readonly string[]): Promise<boolean> {
  const rows = await db.query<{ n: number }>(
    'SELECT COUNT(*) AS n FROM watchlist WHERE program_id IN (SELECT value FROM json_each($1))',
    [JSON.stringify(programIds)],
  );
  return Number(rows[0]?.n ?? 0) > 0;
}

async function addRow(row: Record<string, unknown>, presentIds: readonly string[]): Promise<boolean> {
  try {
    if (await anyListed(presentIds)) return false;
    await db.watchlist.add(row);
    db.events.notify(WATCHLIST_TABLE, 'add');
    return true;
  } catch {
    return false;
  }
}

/** Adds a guide programme; false when it is listed already or the write failed. */
export function addToWatchlist(program: WatchlistProgram, channel: WatchlistChannel, options?: Partial<WatchlistOptions> | null): Promise<boolean> {
  const start = timeOf(program.start);
  const end = timeOf(program.end);
  const row = {
    program_id: program.id,
    channel_id: channel.stream_id,
    channel_name: channel.name ?? '',
    program_title: program.title ?? '',
    description: program.description ?? '',
    start_time: start,
    end_time: Number.isFinite(end) ? end : start + HOUR_MS,
    source_id: channel.source_id ?? '',
    added_at: Date.now(),
    ...withOptions(GUIDE_DEFAULTS, options),
    reminder_shown: false,
    autoswitch_triggered: false,
  };
  if (!Number.isFinite(start)) return Promise.resolve(false);
  return addRow(row, [program.id]);
}

/** Adds an upcoming episode of a tracked show; false when it is listed already (in either id form) or the write failed. */
export function addTvEpisodeToWatchlist(episode: WatchlistEpisode, channel: WatchlistChannel, options?: Partial<WatchlistOptions> | null): Promise<boolean> {
  return addRow(episodeRow(episode, channel, options, Date.now()), episodeProgramIds(episode));
}

async function deleteEach(ids: readonly (number | string)[]): Promise<number> {
  let deleted = 0;
  for (const id of ids) {
    try {
      await db.watchlist.delete(id);
      deleted += 1;
    } catch {
      // The next row still goes.
    }
  }
  if (deleted > 0) db.events.notify(WATCHLIST_TABLE, 'delete');
  return deleted;
}

/**
 * Deletes the rows a tracked show added (exactly its own id prefix: show 12
 * never takes show 123's rows) and then forgets the show's tracking on the
 * desktop side; that call's failure changes nothing here.
 */
export async function clearAutoAddedEpisodesForShow(tvmazeId: number): Promise<number> {
  let deleted = 0;
  try {
    const prefix = `tvmaze_${tvmazeId}_`;
    const rows = await db.query<{ id: number }>('SELECT id FROM watchlist WHERE substr(program_id, 1, length($1)) = $1', [prefix]);
    deleted = await deleteEach(rows.map((r) => r.id));
  } catch {
    deleted = 0;
  }
  await invoke('clear_show_watchlist_tracking', { tvmazeId }).catch(() => undefined);
  return deleted;
}

const CHANNEL_CHUNK = 500;

/**
 * Replaces a tracked show's rows with the given upcoming episodes: the show's
 * earlier rows go first, then each episode whose channel exists is added.
 * Answers the number of rows added.
 */
export async function addEpisodesToWatchlist(tvmazeId: number, episodes: readonly WatchlistEpisode[], options?: Partial<WatchlistOptions> | null): Promise<number> {
  await clearAutoAddedEpisodesForShow(tvmazeId);
  const ids = [...new Set(episodes.map((e) => e.channel_id).filter((id): id is string => typeof id === 'string' && id !== ''))];
  const channels = new Map<string, WatchlistChannel>();
  try {
    for (let i = 0; i < ids.length; i += CHANNEL_CHUNK) {
      const rows = await db.query<WatchlistChannel>(
        'SELECT stream_id, name, source_id FROM channels WHERE stream_id IN (SELECT value FROM json_each($1))',
        [JSON.stringify(ids.slice(i, i + CHANNEL_CHUNK))],
      );
      for (const row of rows) channels.set(row.stream_id, row);
    }
  } catch {
    return 0;
  }
  let added = 0;
  for (const episode of episodes) {
    const channel = channels.get(episode.channel_id ?? '');
    if (channel !== undefined && (await addTvEpisodeToWatchlist(episode, channel, options))) added += 1;
  }
  return added;
}

export async function updateWatchlistOptions(id: number | string, changes: Partial<WatchlistOptions>): Promise<void> {
  try {
    await db.watchlist.update(id, changes);
    db.events.notify(WATCHLIST_TABLE, 'update');
  } catch {
    // A failed edit leaves the row as it was.
  }
}

export async function markReminderShown(id: number | string): Promise<void> {
  await db.watchlist.update(id, { reminder_shown: true }).catch(() => undefined);
}

export async function markAutoswitchTriggered(id: number | string): Promise<void> {
  await db.watchlist.update(id, { autoswitch_triggered: true }).catch(() => undefined);
}

export async function removeFromWatchlist(id: number | string): Promise<void> {
  try {
    await db.watchlist.delete(id);
    db.events.notify(WATCHLIST_TABLE, 'delete');
  } catch {
    // Nothing was removed; the list shows the row still.
  }
}

export async function getWatchlist(): Promise<WatchlistItem[]> {
  try {
    return (await db.watchlist.toArray()) as unknown as WatchlistItem[];
  } catch {
    return [];
  }
}

/** All rows, or with a list only those of its sources (0 for an empty list). */
export async function getWatchlistCount(sourceIds?: readonly string[]): Promise<number> {
  try {
    if (sourceIds === undefined) return await db.watchlist.count();
    if (sourceIds.length === 0) return 0;
    return await db.watchlist.countWhere('source_id IN (SELECT value FROM json_each($1))', [JSON.stringify(sourceIds)]);
  } catch {
    return 0;
  }
}

export async function clearExpiredWatchlist(now = Date.now()): Promise<void> {
  try {
    const rows = await db.query<{ id: number }>('SELECT id FROM watchlist WHERE end_time < $1', [now]);
    await deleteEach(rows.map((r) => r.id));
  } catch {
    // Tried again on the next run.
  }
}

export async function getActiveWatchlist(now = Date.now()): Promise<WatchlistItem[]> {
  return (await getWatchlist()).filter((row) => Number(row.end_time) > now);
}

export async function isInWatchlist(programId: string): Promise<boolean> {
  try {
    return await anyListed([programId]);
  } catch {
    return false;
  }
}

/** The row listing a programme, or null (also on failure). */
export async function findWatchlistRow(programId: string): Promise<WatchlistItem | null> {
  try {
    const rows = await db.query<WatchlistItem>('SELECT * FROM watchlist WHERE program_id = $1 LIMIT 1', [programId]);
    return rows.length === 0 ? null : (db.watchlist.normalize(rows)[0] as unknown as WatchlistItem);
  } catch {
    return null;
  }
}

/** When a row's reminder is due, and until when it may still be shown. */
export function reminderWindow(row: WatchlistItem): { from: number; until: number } {
  const start = Number(row.start_time);
  return { from: start - (Number(row.reminder_minutes) || 0) * 60_000, until: start + 30_000 };
}

/** When a row's auto-switch is due, and until when it may still happen. */
export function autoswitchWindow(row: WatchlistItem): { from: number; until: number } {
  const start = Number(row.start_time);
  return { from: start - (Number(row.autoswitch_seconds_before) || 0) * 1000, until: start + 60_000 };
}

export async function getPendingReminders(now = Date.now()): Promise<WatchlistItem[]> {
  return (await getWatchlist()).filter(
    (row) => isOn(row.reminder_enabled) && !isOn(row.reminder_shown) && now >= reminderWindow(row).from && now < Number(row.end_time),
  );
}

export async function getPendingAutoswitches(now = Date.now()): Promise<WatchlistItem[]> {
  return (await getWatchlist()).filter((row) => {
    const late = now - Number(row.start_time);
    return isOn(row.autoswitch_enabled) && !isOn(row.autoswitch_triggered) && late >= 0 && late < 30_000;
  });
}
