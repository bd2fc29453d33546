// Live reads of the VOD browse grids: the whole list of a category, re-read
// when its inputs change or the library tables are announced.
import { useCallback, useEffect, useState } from 'react';
import { dbEvents } from '../data/events';
import { LIVE_QUERY_DELAY_MS, useDbQuery } from '../data/useDbQuery';
import { loadBrowseItems, loadVodCategories, type VodCategory, type VodItem, type VodKind } from './browse';

const NO_CATEGORIES: VodCategory[] = [];

export function useVodCategories(kind: VodKind): { categories: VodCategory[]; loading: boolean } {
  const categories = useDbQuery(() => loadVodCategories(kind).catch(() => []), [kind], undefined, 0, 'vodCategories');
  return { categories: categories ?? NO_CATEGORIES, loading: categories === undefined };
}

export interface BrowseResult {
  items: VodItem[];
  count: number;
  loading: boolean;
  reset(): void;
}

function useBrowseQuery(
  kind: VodKind,
  liveTables: readonly string[],
  categoryId: string | null,
  search: string,
  sort: 'added' | 'name',
  /** Any change of it reads the list again (a flag, or a count of finished portal reads). */
  reload: boolean | number,
): BrowseResult {
  const [items, setItems] = useState<VodItem[] | undefined>(undefined);
  const [generation, setGeneration] = useState(0);
  const tablesKey = liveTables.join(' ');
  useEffect(() => {
    let active = true;
    const run = () =>
      void loadBrowseItems<VodItem>(kind, { categoryId, search, sort }).then((rows) => {
        if (active) setItems(rows);
      });
    run();
    let timer: ReturnType<typeof setTimeout> | undefined;
    const onChange = () => {
      clearTimeout(timer);
      timer = setTimeout(run, LIVE_QUERY_DELAY_MS);
    };
    const unsubscribers = tablesKey === '' ? [] : tablesKey.split(' ').map((table) => dbEvents.subscribe(table, onChange));
    return () => {
      active = false;
      clearTimeout(timer);
      for (const unsubscribe of unsubscribers) unsubscribe();
    };
  }, [kind, tablesKey, categoryId, search, sort, reload, generation]);
  const reset = useCallback(() => {
    setItems(undefined);
    setGeneration((n) => n + 1);
  }, []);
  return { items: items ?? [], count: items?.length ?? 0, loading: items === undefined, reset };
}

const MOVIE_TABLES = ['vodMovies', 'vodCategories'];
const NO_TABLES: string[] = [];

export function useMovieBrowseQuery(categoryId: string | null, search: string, sort: 'added' | 'name', reload: boolean | number = false) {
  return useBrowseQuery('movie', MOVIE_TABLES, categoryId, search, sort, reload);
}

/** Series lists re-read only when their inputs change. */
export function useSeriesBrowseQuery(categoryId: string | null, search: string, sort: 'added' | 'name', reload: boolean | number = false) {
  return useBrowseQuery('series', NO_TABLES, categoryId, search, sort, reload);
}
