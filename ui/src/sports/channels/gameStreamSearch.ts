// The channels that may show a game: those whose name holds one of its
// phrases, then those with a programme not yet over whose title holds one.
// Every word of a phrase must occur in one of its spellings; the phrases
// reach SQL only as bound, escaped LIKE patterns and a quoted full-text query.
// Results are kept in a page-wide cache until the next channel sync ends, so
// they never outlive the channel list they were read from.
import type { SqlValue } from '../../bridge/sql';
import { db } from '../../data/database';
import { containsPattern, likeCondition, searchTerms } from '../../data/searchTerms';
import { likeDistinctVariants, programIndexQuery, programSearchIndexInStep } from '../../live';
import { useSyncUI } from '../../sources';
import { getEnabledSourceIds } from '../links/channelMatching';
import type { ScoredChannel } from '../links/scoring';
import { cleanSearchPhrase } from './gameSearchTerms';
import { useSportsSearchConfigStore } from './searchConfigStore';

export const DEFAULT_SEARCH_LIMIT = 20;

export interface GameStreamChannel extends ScoredChannel {
  provider_order?: number | null;
}

interface CacheEntry {
  channels: GameStreamChannel[];
  timestamp: number;
}

const cache = new Map<string, CacheEntry>();

export function getCachedGameStreams(key: string): GameStreamChannel[] | null {
  return cache.get(key)?.channels ?? null;
}

export function setCachedGameStreams(key: string, channels: GameStreamChannel[]): void {
  cache.set(key, { channels, timestamp: Date.now() });
}

export const gameStreamCacheSize = () => cache.size;

// A channel sync changes the channel list under every result: when one ends the cache starts empty.
useSyncUI.subscribe((state, previous) => {
  if (previous.channelSyncing && !state.channelSyncing) cache.clear();
});

export const BRAZILIAN_LEAGUES: readonly string[] = ['soccer-bra.1', 'soccer-bra.2', 'soccer-bra.3', 'soccer-bra.copa_do_brazil'];

const BROADCASTER_WEIGHTS: readonly [string, number][] = [
  ['premiere', 100], ['premiere clubes', 100], ['sportv', 90], ['globo', 85], ['espn', 75], ['disney', 70], ['band', 65],
  ['cazetv', 60], ['cazétv', 60], ['canal goat', 60], ['tnt', 55], ['max', 55], ['record', 45], ['sbt', 45],
  ['redetv', 45], ['amazon prime', 40], ['apple tv', 40], ['paramount', 40],
];

/** The weight of the first listed broadcaster the channel's name holds; 0 for none. */
export function broadcasterWeight(name: string | null | undefined): number {
  const lower = (name ?? '').toLowerCase();
  return BROADCASTER_WEIGHTS.find(([text]) => lower.includes(text))?.[1] ?? 0;
}

/** Heaviest broadcaster first, then the provider's own order (missing as 0); the sort is stable. */
export function orderByBroadcaster<C extends GameStreamChannel>(channels: readonly C[]): C[] {
  return [...channels].sort(
    (a, b) => broadcasterWeight(b.name) - broadcasterWeight(a.name) || (Number(a.provider_order) || 0) - (Number(b.provider_order) || 0),
  );
}

function cleanPhrases(query: string | readonly string[]): string[] {
  const list = typeof query === 'string' ? [query] : query;
  return list.map(cleanSearchPhrase).filter((p) => p !== '');
}

export const searchCacheKey = (phrases: readonly string[], league: string | null, limit: number) =>
  `${phrases.join('||')}_${league ?? 'all'}_${limit}`;

interface Clause {
  sql: string;
  params: SqlValue[];
}

/**
 * Any phrase, each of whose words occurs in the column in one of its
 * spellings. LIKE folds ASCII case itself, so spellings that differ only
 * there are one pattern; `keep` leaves out spellings not worth trying.
 */
function anyPhraseClause(column: string, phrases: readonly string[], keep: (variant: string) => boolean = () => true): Clause | null {
  const parts: string[] = [];
  const params: SqlValue[] = [];
  for (const phrase of phrases) {
    const words = searchTerms(phrase).map((word) => likeDistinctVariants(word).filter(keep));
    if (words.length === 0 || words.some((variants) => variants.length === 0)) continue;
    parts.push(`(${words.map((variants) => `(${variants.map(() => likeCondition(column)).join(' OR ')})`).join(' AND ')})`);
    for (const variants of words) params.push(...variants.map(containsPattern));
  }
  return parts.length === 0 ? null : { sql: parts.join(' OR '), params };
}

const HAS_CYRILLIC = /[\u0400-\u04FF]/;
const isLatinSpelling = (variant: string) => !HAS_CYRILLIC.test(variant);
// A text whose characters are all one byte long holds no letter outside ASCII.
const ASCII_NAME = 'length(c.name) = length(CAST(c.name AS BLOB))';

/**
 * The phrases in the channel name. Most names are plain ASCII, and a
 * Cyrillic spelling cannot be found in those: they are tried with the other
 * spellings, after one look for any of the phrases' words, which rules out
 * most channels at the cost of a few patterns. The other names get every
 * spelling. Both find the same channels as every spelling on every name.
 */
function channelNameClause(phrases: readonly string[]): Clause | null {
  const all = anyPhraseClause('c.name', phrases);
  if (all === null) return null;
  const latin = anyPhraseClause('c.name', phrases, isLatinSpelling);
  if (latin === null) return { sql: `(NOT ${ASCII_NAME} AND (${all.sql}))`, params: all.params };
  const words = new Map<string, string>();
  for (const word of phrases.flatMap(searchTerms)) {
    for (const variant of likeDistinctVariants(word).filter(isLatinSpelling)) words.set(variant.toLowerCase(), variant);
  }
  const anyWord = [...words.values()];
  return {
    sql: `((${ASCII_NAME} AND (${anyWord.map(() => likeCondition('c.name')).join(' OR ')}) AND (${latin.sql}))
      OR (NOT ${ASCII_NAME} AND (${all.sql})))`,
    params: [...anyWord.map(containsPattern), ...latin.params, ...all.params],
  };
}

const ENABLED = '(c.enabled IS NULL OR c.enabled != 0)';
// Last in the conditions, so it is worked out only for channels the words found.
const IN_CATEGORIES = `EXISTS (SELECT 1 FROM json_each(CASE WHEN json_valid(c.category_ids) THEN c.category_ids ELSE '[]' END) e
  WHERE CAST(e.value AS TEXT) IN (SELECT value FROM json_each(?)))`;

async function scopeOf(league: string | null): Promise<{ sources: string[]; categories: string[] } | null> {
  let sources = await getEnabledSourceIds();
  if (sources.length === 0) return null;
  let categories: string[] = [];
  if (league !== null) {
    const store = useSportsSearchConfigStore.getState();
    await store.ensureLoaded();
    const config = useSportsSearchConfigStore.getState().getConfig(league);
    if (config.sourceIds.length > 0) sources = sources.filter((id) => config.sourceIds.includes(id));
    if (sources.length === 0) return null;
    categories = config.categoryIds;
  }
  if (categories.length === 0) {
    const rows = await db.query<{ category_id: string }>(
      `SELECT category_id FROM categories WHERE source_id IN (SELECT value FROM json_each(?)) AND (enabled IS NULL OR enabled != 0)`,
      [JSON.stringify(sources)],
    );
    categories = rows.map((row) => String(row.category_id));
  }
  return categories.length === 0 ? null : { sources, categories };
}

/**
 * The full-text query that finds every programme one of the phrases can, or
 * null when a phrase has no word the index can look up (then only reading
 * the titles finds them all).
 */
async function titleIndexQuery(phrases: readonly string[]): Promise<string | null> {
  const queries = phrases.map(programIndexQuery);
  if (queries.some((q) => q === null) || !(await programSearchIndexInStep())) return null;
  return queries.map((q) => `(${q})`).join(' OR ');
}

async function runSearch(phrases: string[], league: string | null, limit: number, now: Date): Promise<GameStreamChannel[]> {
  const scope = await scopeOf(league);
  if (scope === null) return [];
  const byName = channelNameClause(phrases);
  const byTitle = anyPhraseClause('p.title', phrases);
  if (byName === null || byTitle === null) return [];
  const sources = JSON.stringify(scope.sources);
  const categories = JSON.stringify(scope.categories);
  const nameRows = await db.query<GameStreamChannel>(
    `SELECT c.* FROM channels c
      WHERE c.source_id IN (SELECT value FROM json_each(?)) AND ${ENABLED} AND (${byName.sql}) AND ${IN_CATEGORIES} LIMIT ?`,
    [sources, ...byName.params, categories, limit],
  );
  const indexQuery = await titleIndexQuery(phrases);
  const candidates = indexQuery === null ? '' : 'p.rowid IN (SELECT rowid FROM programs_search WHERE programs_search MATCH ?) AND ';
  const titleRows = await db.query<GameStreamChannel>(
    `SELECT c.* FROM channels c
      WHERE c.source_id IN (SELECT value FROM json_each(?)) AND ${ENABLED}
        AND c.stream_id IN (SELECT p.stream_id FROM programs p WHERE ${candidates}p."end" > ? AND (${byTitle.sql}))
        AND ${IN_CATEGORIES} LIMIT ?`,
    [sources, ...(indexQuery === null ? [] : [indexQuery]), now.toISOString(), ...byTitle.params, categories, limit],
  );
  const merged = new Map<string, GameStreamChannel>();
  for (const row of [...nameRows, ...titleRows]) if (!merged.has(row.stream_id)) merged.set(row.stream_id, row);
  const kept = [...merged.values()].slice(0, limit);
  return league !== null && BRAZILIAN_LEAGUES.includes(league) ? orderByBroadcaster(kept) : kept;
}

/** At most `limit` channels that may show the game; an empty list on any failure. */
export async function searchGameStreams(
  query: string | readonly string[],
  league: string | null,
  limit = DEFAULT_SEARCH_LIMIT,
  now: Date = new Date(),
): Promise<GameStreamChannel[]> {
  const phrases = cleanPhrases(query);
  if (phrases.length === 0) return [];
  const key = searchCacheKey(phrases, league, limit);
  const cached = getCachedGameStreams(key);
  if (cached !== null) return cached;
  try {
    const channels = await runSearch(phrases, league, Math.max(0, Math.floor(limit)), now);
    setCachedGameStreams(key, channels);
    return channels;
  } catch (error) {
    console.warn(`[sports] stream search failed: ${String(error)}`);
    return [];
  }
}
