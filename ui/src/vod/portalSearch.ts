// The rules of a portal server search: how far a search pages in steps,
// when the user is offered more, how the answers of several portals merge
// into one, and what the status line says.
import i18next from 'i18next';
import { currentLocale } from '../i18n';
import { parseCategoryIds } from '../live';
import { portalRowKey, type PortalSearchResult } from '../sources';
import { categoryDisplayName, type VodCategory } from './browse';

/** Items on one portal page. */
export const PORTAL_PAGE_ITEMS = 14;
/** Pages one search step asks for. */
export const STEP_PAGES = 4;
/** "Load all results" reads up to this many pages. */
export const LOAD_ALL_PAGES = 15;
/** At this many pages nothing further is offered. */
export const MAX_PAGES = 40;

/** Pages a portal's count of matches fills: at least one. */
export function portalPages(total: number): number {
  return Math.max(1, Math.ceil(Math.max(0, total) / PORTAL_PAGE_ITEMS));
}

/** The old rows, then the new ones not yet among them. */
export function appendRows(old: readonly Record<string, unknown>[], added: readonly Record<string, unknown>[]) {
  const seen = new Set(old.map(portalRowKey));
  const rows = [...old];
  for (const row of added) {
    const key = portalRowKey(row);
    if (seen.has(key)) continue;
    seen.add(key);
    rows.push(row);
  }
  return rows;
}

/** A portal that failed: no rows, its message. */
export function failedResult(message: string): PortalSearchResult {
  return {
    rows: [],
    total: 0,
    shown: 0,
    nextPage: null,
    hasMore: false,
    unsupported: false,
    phrase: true,
    matchKind: 'verbatim',
    endpoint: 'vod',
    error: message.trim() || i18next.t('vod:stalkerServerSearchFailed'),
  };
}

const nameOf = (row: Record<string, unknown>) => String(row.title || row.name || '');

/**
 * One result of every portal's: failed portals and those that ignore the
 * query are left out (of the rows and of the total); rows without repeats,
 * by name.
 */
export function mergePortalResults(results: Readonly<Record<string, PortalSearchResult>>): PortalSearchResult {
  const all = Object.values(results);
  const usable = all.filter((r) => r.error === undefined && !r.unsupported);
  const collator = new Intl.Collator(currentLocale());
  const rows = appendRows([], usable.flatMap((r) => r.rows)).sort((a, b) => collator.compare(nameOf(a), nameOf(b)));
  return {
    rows,
    total: usable.reduce((sum, r) => sum + r.total, 0),
    shown: rows.length,
    nextPage: null,
    hasMore: usable.some((r) => r.hasMore),
    unsupported: all.length > 0 && all.every((r) => r.unsupported),
    phrase: usable[0]?.phrase ?? true,
    matchKind: usable.length === 0 || usable.some((r) => r.matchKind === 'verbatim') ? 'verbatim' : 'all-words',
    endpoint: usable[0]?.endpoint ?? 'vod',
  };
}

export interface PagingOffers {
  /** "Show more results": the next step. */
  showMore: boolean;
  /** "Load all results": the pages missing up to LOAD_ALL_PAGES at once. */
  loadAll: boolean;
  /** The note that there are too many results to page through. */
  tooMany: boolean;
}

/** What the user may ask for next, after `pagesLoaded` pages were requested. */
export function pagingOffers(result: PortalSearchResult | null, pagesLoaded: number, loading: boolean): PagingOffers {
  if (result === null) return { showMore: false, loadAll: false, tooMany: false };
  const needed = portalPages(result.total);
  return {
    showMore: result.hasMore && pagesLoaded < MAX_PAGES,
    loadAll: result.hasMore && !loading && pagesLoaded < LOAD_ALL_PAGES && needed <= LOAD_ALL_PAGES,
    tooMany: (!result.unsupported && needed > LOAD_ALL_PAGES) || (result.hasMore && pagesLoaded >= MAX_PAGES),
  };
}

export interface StatusText {
  key: string;
  params?: Record<string, string | number>;
}

/** The parts of the status line under the search form, in order. */
export function statusTexts(result: PortalSearchResult | null, query: string, pagesLoaded: number, error: string | null): StatusText[] | string {
  if (error !== null) return error;
  if (result === null) return [];
  if (result.error !== undefined) return result.error;
  if (result.unsupported) return [{ key: 'vod:stalkerServerSearchUnsupported' }];
  const texts: StatusText[] = [{ key: 'vod:stalkerServerSearchCount', params: { count: result.shown } }];
  if (result.hasMore) texts.push({ key: 'vod:stalkerServerSearchMoreOnServer' });
  if (result.matchKind === 'all-words' && result.rows.length > 0) texts.push({ key: 'vod:stalkerServerSearchMatchingAllWords' });
  if (result.rows.length === 0) texts.push({ key: 'vod:stalkerServerSearchNoMatches', params: { query } });
  if (pagingOffers(result, pagesLoaded, false).tooMany) texts.push({ key: 'vod:stalkerServerSearchTooMany' });
  return texts;
}

/** The enabled categories of one portal, by name. */
export function portalCategoryChoices(categories: readonly VodCategory[], sourceId: string): VodCategory[] {
  const collator = new Intl.Collator(currentLocale());
  return categories
    .filter((c) => c.source_id === sourceId && c.enabled !== 0)
    .sort((a, b) => collator.compare(categoryDisplayName(a.name ?? ''), categoryDisplayName(b.name ?? '')));
}

/** A card's category labels: the names of its categories without repeats, the selected one's first. */
export function categoryLabels(row: Record<string, unknown>, names: ReadonlyMap<string, string>, selectedId: string | null): string[] {
  const ids = parseCategoryIds(row.category_ids);
  const labels = [...new Set(ids.map((id) => names.get(id)).filter((name): name is string => name !== undefined && name !== ''))];
  const selected = selectedId === null ? undefined : names.get(selectedId);
  if (selected !== undefined && labels.includes(selected)) return [selected, ...labels.filter((l) => l !== selected)];
  return labels;
}
