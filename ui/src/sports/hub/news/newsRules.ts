// The news tab's rules: how many articles, their order and their age text.
import type { LeagueNewsItem } from '../../data';

export const NEWS_PER_LEAGUE = 10;
export const NEWS_ALL_LIMIT = 50;
export const NEWS_ONE_LEAGUE = 30;

const HOUR_MS = 3_600_000;
const DAY_MS = 24 * HOUR_MS;

/** All leagues' articles as one list: newest first, undated ones last, cut to 50. */
export function mergeNews(lists: readonly (readonly LeagueNewsItem[])[]): LeagueNewsItem[] {
  const time = (item: LeagueNewsItem) => item.published?.getTime() ?? Number.NEGATIVE_INFINITY;
  return lists
    .flat()
    .sort((a, b) => (time(b) === time(a) ? 0 : time(b) > time(a) ? 1 : -1))
    .slice(0, NEWS_ALL_LIMIT);
}

export type NewsAge = { key: 'time:justNow' } | { key: 'time:hAgo' | 'time:dAgo'; count: number } | { date: Date };

/** An article's age: under an hour "just now", then hours, then days up to a week, then its date. */
export function newsAge(published: Date, now: number): NewsAge {
  const age = Math.max(0, now - published.getTime());
  if (age < HOUR_MS) return { key: 'time:justNow' };
  if (age < DAY_MS) return { key: 'time:hAgo', count: Math.floor(age / HOUR_MS) };
  if (age < 7 * DAY_MS) return { key: 'time:dAgo', count: Math.floor(age / DAY_MS) };
  return { date: published };
}

/** "soccer-eng.1" reads "SOCCER ENG.1": the league key as a tag. */
export function newsLeagueTag(leagueKey: string): string {
  return leagueKey.replace('-', ' ').toUpperCase();
}
