// The movie and series browse grids: which rows a category shows, how they
// sort, and the names and years the cards show.
import type { SqlValue } from '../bridge/sql';
import { db } from '../data/database';
import { searchTermVariants } from '../data/searchTerms';
import { enabledSourceIds } from '../live';
import { currentLocale } from '../i18n';

export type VodKind = 'movie' | 'series';
export type VodSortKey = 'default' | 'added' | 'name' | 'year' | 'rating' | 'lastWatched';
export type SortDirection = 'asc' | 'desc';

export const SORT_DEFAULT_DIRECTION: Readonly<Record<VodSortKey, SortDirection>> = {
  default: 'desc',
  added: 'desc',
  name: 'asc',
  year: 'desc',
  rating: 'desc',
  lastWatched: 'desc',
};

/** Choosing the current key again flips the direction; another key starts at its own default. */
export function chooseSort(
  current: { key: VodSortKey; direction: SortDirection },
  chosen: VodSortKey,
): { key: VodSortKey; direction: SortDirection } {
  if (chosen === current.key) return { key: chosen, direction: current.direction === 'asc' ? 'desc' : 'asc' };
  return { key: chosen, direction: SORT_DEFAULT_DIRECTION[chosen] };
}

/** A category name without a leading "Movies-", "Movie-" or "Series-" of any case. */
export function categoryDisplayName(name: string): string {
  return name.replace(/^\s*(series|movies|movie)\s*-/i, '').trim();
}

export interface VodItem {
  name?: string | null;
  title?: string | null;
  year?: unknown;
  release_date?: string | null;
  releaseDate?: string | null;
  added?: unknown;
  rating?: unknown;
  rating_5based?: unknown;
  stream_id?: string;
  series_id?: string;
  [column: string]: unknown;
}

/**
 * The year of an item: its year field, else the start of its release date,
 * else a year closing its name ("Film 2001", "Film - (2001)", "Film [2001]").
 */
export function vodYear(item: VodItem): number | null {
  const field = String(item.year ?? '').replaceAll('"', '').replaceAll("'", '').trim();
  const fromField = /^\d+$/.test(field) ? Number(field) : NaN;
  if (Number.isInteger(fromField) && fromField > 0) return fromField;
  const release = String(item.release_date ?? item.releaseDate ?? '').slice(0, 4);
  if (/^\d{4}$/.test(release)) return Number(release);
  const fromName = /(?:^|\D)[([]?(\d{4})[)\]]?\s*$/.exec(String(item.name ?? ''));
  return fromName !== null ? Number(fromName[1]) : null;
}

function addedOf(item: VodItem): number {
  const value = item.added;
  if (typeof value === 'number') return value;
  const text = String(value ?? '').trim();
  if (/^\d+(\.\d+)?$/.test(text)) return Number(text);
  const parsed = Date.parse(text);
  return Number.isNaN(parsed) ? 0 : parsed;
}

function ratingOf(item: VodItem): number | null {
  const five = Number(item.rating_5based);
  if (item.rating_5based !== null && item.rating_5based !== undefined && item.rating_5based !== '' && Number.isFinite(five)) {
    return five;
  }
  const cleaned = String(item.rating ?? '').replace(/[^\d.]/g, '');
  const value = cleaned === '' ? NaN : Number.parseFloat(cleaned);
  return Number.isFinite(value) ? value : null;
}

export const itemIdOf = (item: VodItem): string => String(item.stream_id ?? item.series_id ?? '');

/** A new list sorted by the key; items without a year or rating sort lowest. */
export function sortVodItems<T extends VodItem>(
  items: readonly T[],
  _kind: VodKind,
  key: VodSortKey,
  direction: SortDirection,
  addedAtMap?: ReadonlyMap<string, number>,
  lastWatchedMap?: ReadonlyMap<string, number>,
): T[] {
  const collator = new Intl.Collator(currentLocale());
  const sign = direction === 'asc' ? 1 : -1;
  const valueOf = (item: T): string | number => {
    switch (key) {
      case 'default':
        return addedAtMap?.get(itemIdOf(item)) ?? 0;
      case 'added':
        return addedOf(item);
      case 'name':
        return String(item.title || item.name || '');
      case 'year':
        return vodYear(item) ?? -Infinity;
      case 'rating':
        return ratingOf(item) ?? -Infinity;
      case 'lastWatched':
        return lastWatchedMap?.get(itemIdOf(item)) ?? 0;
    }
  };
  const compare = (a: string | number, b: string | number): number => {
    if (typeof a === 'string' && typeof b === 'string') return collator.compare(a, b);
    const x = Number(a);
    const y = Number(b);
    return x === y ? 0 : x < y ? -1 : 1;
  };
  return items
    .map((item) => ({ item, value: valueOf(item) }))
    .sort((a, b) => sign * compare(a.value, b.value))
    .map(({ item }) => item);
}

export interface BrowseQuery {
  sql: string;
  params: SqlValue[];
}

export interface BrowseRequest {
  /** Enabled category ids of the kind, by source. */
  categoriesBySource: ReadonlyMap<string, readonly string[]>;
  categoryId?: string | null;
  search?: string;
  sort: 'added' | 'name';
}

const likeEscaped = (text: string) => text.replace(/[\\%_]/g, (c) => `\\${c}`);

/** The statement of a browse grid. Values bind as parameters; the category filter compares JSON elements. */
export function buildBrowseQuery(kind: VodKind, request: BrowseRequest): BrowseQuery {
  const params: SqlValue[] = [];
  const bind = (value: SqlValue) => {
    params.push(value);
    return `$${params.length}`;
  };
  const table = kind === 'movie' ? 'vodMovies' : 'vodSeries';
  const sources = [...request.categoriesBySource.keys()];
  const ids = [...new Set([...request.categoriesBySource.values()].flat())];
  const sourceList = sources.length > 0 ? bind(JSON.stringify(sources)) : null;
  const inSources = sourceList === null ? null : `v.source_id IN (SELECT value FROM json_each(${sourceList}))`;
  const idList = ids.length > 0 ? bind(JSON.stringify(ids)) : null;
  const enabledId = (expression: string) => `${expression} IN (SELECT value FROM json_each(${idList}))`;
  const parts: string[] = [];
  let joinable: string;
  if (kind === 'movie') {
    joinable = "json_valid(v.category_ids) AND v.category_ids != '[]'";
    const bare = "(v.category_ids IS NULL OR v.category_ids = '[]' OR NOT json_valid(v.category_ids))";
    parts.push(inSources === null ? bare : `(${inSources} AND ${bare})`);
    if (inSources !== null && idList !== null) parts.push(`(${inSources} AND (${enabledId('CAST(c.value AS TEXT)')} OR c.value IS NULL))`);
  } else {
    joinable = 'json_valid(v.category_ids)';
    parts.push("((v.category_ids IS NULL OR v.category_ids = '[]') AND v.category_id IS NULL AND v._stalker_category IS NULL)");
    if (inSources !== null && idList !== null) {
      parts.push(
        `(${inSources} AND (${enabledId('v.category_id')} OR ${enabledId('v._stalker_category')} OR ${enabledId('CAST(c.value AS TEXT)')}))`,
      );
    }
  }
  const where = [`(${parts.join(' OR ')})`];
  if (request.categoryId) {
    where.push(
      `EXISTS (SELECT 1 FROM json_each(CASE WHEN json_valid(v.category_ids) THEN v.category_ids ELSE '[]' END) f
        WHERE CAST(f.value AS TEXT) = ${bind(request.categoryId)})`,
    );
  }
  for (const word of (request.search ?? '').split(/\s+/).filter((w) => w !== '')) {
    const any = searchTermVariants(word).map((variant) => {
      const pattern = bind(`%${likeEscaped(variant)}%`);
      return `v.name LIKE ${pattern} ESCAPE '\\' OR v.title LIKE ${pattern} ESCAPE '\\'`;
    });
    where.push(`(${any.join(' OR ')})`);
  }
  const order = request.sort === 'added' ? 'v.added DESC' : 'v.name ASC';
  const sql = `SELECT DISTINCT v.* FROM ${table} v
    LEFT JOIN json_each(CASE WHEN ${joinable} THEN v.category_ids ELSE '[]' END) c
    WHERE ${where.join(' AND ')} ORDER BY ${order}`;
  return { sql, params };
}

export interface VodCategory {
  category_id: string;
  source_id: string | null;
  name: string | null;
  type: string | null;
  enabled?: number | null;
  display_order?: number | null;
}

/** The enabled categories of a kind from enabled sources, in the user's order, else by name. */
export async function loadVodCategories(kind: VodKind): Promise<VodCategory[]> {
  const [rows, enabled] = await Promise.all([
    db.query<VodCategory>('SELECT * FROM vodCategories WHERE type = $1 AND COALESCE(enabled, 1) != 0', [kind]),
    enabledSourceIds(),
  ]);
  return sortCategories(rows.filter((row) => row.source_id !== null && enabled.has(row.source_id)));
}

/** Categories in the user's order (`display_order`), a placed one before an unplaced one, else by name. */
export function sortCategories<T extends VodCategory>(rows: readonly T[]): T[] {
  const collator = new Intl.Collator(currentLocale());
  return [...rows].sort((a, b) => {
    const x = a.display_order ?? null;
    const y = b.display_order ?? null;
    if (x !== null && y !== null && x !== y) return x - y;
    if (x !== null && y === null) return -1;
    if (x === null && y !== null) return 1;
    return collator.compare(a.name ?? '', b.name ?? '');
  });
}

/** The rows of a browse grid, whole (no paging). */
export async function loadBrowseItems<T extends VodItem>(
  kind: VodKind,
  options: { categoryId?: string | null; search?: string; sort: 'added' | 'name' },
): Promise<T[]> {
  try {
    const categoriesBySource = new Map<string, string[]>();
    for (const category of await loadVodCategories(kind)) {
      const list = categoriesBySource.get(category.source_id as string) ?? [];
      list.push(category.category_id);
      categoriesBySource.set(category.source_id as string, list);
    }
    const { sql, params } = buildBrowseQuery(kind, { ...options, categoriesBySource });
    return await db.query<T>(sql, params);
  } catch {
    return [];
  }
}
