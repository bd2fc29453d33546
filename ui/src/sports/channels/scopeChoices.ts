// What a league's search scope is chosen from: the enabled playlist sources
// and their enabled categories, and the rules of the category filter.
import { db } from '../../data/database';

export interface ScopeSource {
  id: string;
  name: string;
}

export interface ScopeCategory {
  id: string;
  name: string;
  sourceId: string;
  sourceName: string;
  channelCount: number;
}

export interface ScopeChoices {
  sources: ScopeSource[];
  categories: ScopeCategory[];
}

/** The enabled sources and their enabled categories; categories of disabled sources are left out when any source is enabled. */
export async function loadScopeChoices(): Promise<ScopeChoices> {
  const listed = ((await window.storage?.getSources().catch(() => null))?.data ?? []) as { id: string; name?: string; enabled?: boolean }[];
  const sources = listed.filter((s) => s.enabled !== false).map((s) => ({ id: s.id, name: s.name ?? s.id }));
  const names = new Map(sources.map((s) => [s.id, s.name]));
  const rows = await db
    .query<{ category_id: string; category_name: string | null; alias: string | null; source_id: string | null; channel_count: number | null }>(
      `SELECT category_id, category_name, alias, source_id, channel_count FROM categories
        WHERE enabled IS NULL OR enabled != 0 ORDER BY display_order, category_name`,
    )
    .catch(() => []);
  const categories = rows
    .filter((r) => names.size === 0 || names.has(String(r.source_id ?? '')))
    .map((r) => ({
      id: String(r.category_id),
      name: String(r.alias ?? r.category_name ?? r.category_id),
      sourceId: String(r.source_id ?? ''),
      sourceName: names.get(String(r.source_id ?? '')) ?? '',
      channelCount: Number(r.channel_count) || 0,
    }));
  return { sources, categories };
}

export const SPORTS_CATEGORY_WORDS: readonly string[] = [
  'sport', 'nfl', 'nba', 'nhl', 'mlb', 'soccer', 'football', 'basket', 'hockey', 'baseball', 'espn', 'fox', 'cbs', 'nbc',
  'event', 'game', 'live', 'dazn', 'tsn', 'bein', 'super',
];

export const isSportsCategory = (name: string) => {
  const lower = name.toLowerCase();
  return SPORTS_CATEGORY_WORDS.some((word) => lower.includes(word));
};

/** The categories of the chosen sources (all when none is chosen) whose name or source name holds the search text. */
export function visibleCategories(categories: readonly ScopeCategory[], sourceIds: readonly string[], search: string): ScopeCategory[] {
  const needle = search.trim().toLowerCase();
  return categories.filter(
    (c) =>
      (sourceIds.length === 0 || sourceIds.includes(c.sourceId)) &&
      (needle === '' || c.name.toLowerCase().includes(needle) || c.sourceName.toLowerCase().includes(needle)),
  );
}

/** The categories grouped by source in source order; those without a source last, under `other`. */
export function groupBySource(categories: readonly ScopeCategory[], sources: readonly ScopeSource[], other: string) {
  const groups: { id: string; name: string; categories: ScopeCategory[] }[] = sources.map((s) => ({ id: s.id, name: s.name, categories: [] }));
  const rest = { id: '', name: other, categories: [] as ScopeCategory[] };
  for (const category of categories) (groups.find((g) => g.id === category.sourceId) ?? rest).categories.push(category);
  return [...groups, rest].filter((g) => g.categories.length > 0);
}
