// The rules of the TV calendar, apart from its drawing: the month grid, which
// episodes a day shows and in what order, which schedule entries the Upcoming
// tab keeps, when a show's cached next episodes are fetched again, and the
// small labels the tabs share.

/** An episode of a tracked show, as `get_calendar_episodes` answers it. */
export interface CalendarEpisode {
  tvmaze_episode_id?: number | null;
  show_name?: string | null;
  season?: number | null;
  episode?: number | null;
  airdate?: string | null;
  airtime?: string | null;
  airstamp?: string | null;
  channel_name?: string | null;
}

/** A tracked show, as `get_tracked_shows` answers it. */
export interface TrackedShow {
  tvmaze_id: number;
  show_name: string;
  show_image?: string | null;
  channel_name?: string | null;
  channel_id?: string | null;
  status?: string | null;
  last_synced?: string | null;
  auto_add_to_watchlist?: boolean | number | null;
  watchlist_reminder_enabled?: boolean | number | null;
  watchlist_reminder_minutes?: number | null;
  watchlist_autoswitch_enabled?: boolean | number | null;
  watchlist_autoswitch_seconds?: number | null;
}

/** The TVmaze show fields the tabs read. */
export interface TvMazeShow {
  id: number;
  name?: string;
  type?: string | null;
  language?: string | null;
  genres?: string[];
  status?: string | null;
  summary?: string | null;
  image?: { medium?: string | null; original?: string | null } | null;
  network?: { name?: string | null } | null;
  webChannel?: { name?: string | null } | null;
}

/** A TVmaze episode (of a show's list or of the day's schedule). */
export interface TvMazeEpisode {
  id: number;
  name?: string | null;
  season?: number | null;
  number?: number | null;
  airdate?: string | null;
  airtime?: string | null;
  airstamp?: string | null;
  runtime?: number | null;
  summary?: string | null;
  image?: { medium?: string | null; original?: string | null } | null;
  show?: TvMazeShow;
  _embedded?: { show?: TvMazeShow };
}

const pad = (n: number) => String(n).padStart(2, '0');

/** A local calendar date as YYYY-MM-DD. */
export const localDate = (date: Date) => `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;

/** The month of a date as YYYY-MM, the key `get_calendar_episodes` takes. */
export const monthKey = (date: Date) => `${date.getFullYear()}-${pad(date.getMonth() + 1)}`;

/** The first of the month `step` months from the month of `date`, whatever its day. */
export const shiftMonth = (date: Date, step: number) => new Date(date.getFullYear(), date.getMonth() + step, 1);

/** The day `step` days from a YYYY-MM-DD date, as YYYY-MM-DD. */
export function shiftDay(day: string, step: number): string {
  const [y, m, d] = day.split('-').map(Number);
  return localDate(new Date(y, m - 1, d + step));
}

export interface GridCell {
  date: string;
  day: number;
  otherMonth: boolean;
  today: boolean;
}

/**
 * The cells of a month from its Sunday on: the last days of the month
 * before up to the weekday of the first, then every day of the month, and
 * nothing after its last day.
 */
export function monthGrid(year: number, month: number, today: string): GridCell[] {
  const lead = new Date(year, month, 1).getDay();
  const days = new Date(year, month + 1, 0).getDate();
  const cells: GridCell[] = [];
  for (let offset = 1 - lead; offset <= days; offset += 1) {
    const date = new Date(year, month, offset);
    const text = localDate(date);
    cells.push({ date: text, day: date.getDate(), otherMonth: offset < 1, today: text === today });
  }
  return cells;
}

/**
 * The episodes of each day by the network's own air date (the first ten
 * characters of `airdate`, whatever the user's time zone), ordered by their
 * air time with a missing one first.
 */
export function episodesByDay(episodes: readonly CalendarEpisode[]): Map<string, CalendarEpisode[]> {
  const days = new Map<string, CalendarEpisode[]>();
  for (const episode of episodes) {
    if (typeof episode.airdate !== 'string' || episode.airdate === '') continue;
    const day = episode.airdate.slice(0, 10);
    days.set(day, [...(days.get(day) ?? []), episode]);
  }
  for (const list of days.values()) list.sort((a, b) => (a.airtime ?? '').localeCompare(b.airtime ?? ''));
  return days;
}

export const CELL_EPISODES = 3;

/** What a day cell lists: at most three episodes, and how many more there are. */
export function cellEntries<T>(episodes: readonly T[]): { shown: T[]; more: number } {
  return { shown: episodes.slice(0, CELL_EPISODES), more: Math.max(0, episodes.length - CELL_EPISODES) };
}

/** A day entry's key: its episode id, else its date, show, season and episode. */
export function episodeKey(episode: CalendarEpisode): string {
  if (episode.tvmaze_episode_id !== undefined && episode.tvmaze_episode_id !== null) return String(episode.tvmaze_episode_id);
  return [episode.airdate ?? '', episode.show_name ?? '', episode.season ?? '', episode.episode ?? ''].join('|');
}

/** "S2E5"; a missing number is written as `missing`. */
export const seasonEpisodeLabel = (season: number | null | undefined, episode: number | null | undefined, missing = '') =>
  `S${season ?? missing}E${episode ?? missing}`;

/** The show of a schedule entry, wherever TVmaze put it. */
export const scheduleShow = (entry: TvMazeEpisode): TvMazeShow | undefined => entry.show ?? entry._embedded?.show;

const LEFT_OUT_TYPES = new Set(['Talk Show', 'News', 'Game Show', 'Sports', 'Variety']);

/** The schedule entries worth listing: a known show, no talk, news, game, sports or variety show, in English or no language named. */
export function keptScheduleEntries(entries: readonly TvMazeEpisode[]): TvMazeEpisode[] {
  return entries.filter((entry) => {
    const show = scheduleShow(entry);
    if (show === undefined || show === null) return false;
    if (typeof show.type === 'string' && LEFT_OUT_TYPES.has(show.type)) return false;
    return show.language === undefined || show.language === null || show.language === 'English';
  });
}

const DAY_MS = 86_400_000;

/** A show's cached next episodes. */
export interface EpisodeCacheEntry {
  episodes: TvMazeEpisode[];
  nextAirDate: string | null;
  lastFetched: number;
}

/** Whether a show's cached next episodes are asked for again: a day old, or a day past the next air date. */
export function isCacheStale(entry: EpisodeCacheEntry | undefined, now: number): boolean {
  if (entry === undefined) return true;
  if (now - entry.lastFetched >= DAY_MS) return true;
  if (entry.nextAirDate === null || entry.nextAirDate === '') return false;
  const next = Date.parse(entry.nextAirDate.slice(0, 10));
  return Number.isFinite(next) && now > next + DAY_MS;
}

/** An episode is upcoming until 00:00 UTC of its air date has passed. */
export function isUpcoming(episode: Pick<TvMazeEpisode, 'airdate'>, now: number): boolean {
  if (typeof episode.airdate !== 'string' || episode.airdate === '') return false;
  const start = Date.parse(`${episode.airdate.slice(0, 10)}T00:00:00Z`);
  return Number.isFinite(start) && start >= now;
}

/** A show's upcoming episodes by air date (the same date keeps the list's order). */
export function upcomingEpisodes(episodes: readonly TvMazeEpisode[], now: number): TvMazeEpisode[] {
  return episodes.filter((episode) => isUpcoming(episode, now)).sort((a, b) => (a.airdate ?? '').localeCompare(b.airdate ?? ''));
}

const STATUS_COLORS: Record<string, string> = {
  running: '#4ade80',
  ended: '#f87171',
  'to be determined': '#fbbf24',
  'in development': '#60a5fa',
};

export const showStatusColor = (status: string | null | undefined) => STATUS_COLORS[(status ?? '').toLowerCase()] ?? '#9ca3af';

/**
 * The text of a summary TVmaze sends as HTML. It is parsed, never inserted:
 * only its text is shown, so no tag or handler in it ever runs.
 */
export function plainText(html: string | null | undefined): string {
  if (typeof html !== 'string' || html === '') return '';
  return (new DOMParser().parseFromString(html, 'text/html').body.textContent ?? '').trim();
}

/** The first 150 characters of a summary's text, followed by "...". */
export function shortSummary(html: string | null | undefined): string {
  const text = plainText(html);
  return text === '' ? '' : `${text.slice(0, 150)}...`;
}
