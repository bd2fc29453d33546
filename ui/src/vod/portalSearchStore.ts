// The state of the portal server search per kind, kept outside the view so
// that leaving it and coming back finds the search as it was, and the steps
// that fill it. Every step carries a number; a step that is no longer the
// newest drops its answer (its stored rows stay: they are real catalogue
// rows, just not shown).
import i18next from 'i18next';
import { useContext, useEffect, useState } from 'react';
import { create } from 'zustand';
import { SourcesVersionContext } from '../common/SourcesVersionContext';
import { listPortalSources, searchPortal, type PortalSearchResult, type PortalSearchStep, type PortalSource, type PortalVodKind } from '../sources';
import { appendRows, failedResult, LOAD_ALL_PAGES, mergePortalResults, STEP_PAGES } from './portalSearch';

export const ALL_PORTALS = '*';
export const ALL_TAB = 'all';

export interface PortalSearchProgress {
  key: string;
  params?: Record<string, number>;
}

export interface PortalSearchState {
  /** A source id, ALL_PORTALS, or empty until chosen. */
  sourceId: string;
  /** A category id, or "*" for all. */
  categoryId: string;
  query: string;
  /** The shown result: one portal's, or the merged one. */
  result: PortalSearchResult | null;
  sourceResults: Record<string, PortalSearchResult>;
  sourcePagesLoaded: Record<string, number>;
  activeTab: string;
  pagesLoaded: number;
  loading: boolean;
  progress: PortalSearchProgress | null;
  /** What failed, shown instead of the status line. */
  error: string | null;
}

/** A search with nothing found yet and nothing running. */
function clearedResults(): Omit<PortalSearchState, 'sourceId' | 'categoryId' | 'query'> {
  return { result: null, sourceResults: {}, sourcePagesLoaded: {}, activeTab: ALL_TAB, pagesLoaded: 0, loading: false, progress: null, error: null };
}

export function emptySearch(): PortalSearchState {
  return { sourceId: '', categoryId: '*', query: '', ...clearedResults() };
}

interface PortalSearchStore {
  byType: Record<PortalVodKind, PortalSearchState>;
  patch(kind: PortalVodKind, changes: Partial<PortalSearchState>): void;
  reset(kind: PortalVodKind): void;
}

export const usePortalSearchStore = create<PortalSearchStore>()((set) => ({
  byType: { movies: emptySearch(), series: emptySearch() },
  patch: (kind, changes) => set((s) => ({ byType: { ...s.byType, [kind]: { ...s.byType[kind], ...changes } } })),
  reset: (kind) => set((s) => ({ byType: { ...s.byType, [kind]: emptySearch() } })),
}));

/** One portal's search step; the view's is `searchPortal`, tests give a scripted one. */
export type SearchStep = (source: PortalSource, kind: PortalVodKind, step: PortalSearchStep) => Promise<PortalSearchResult>;

const newest: Record<PortalVodKind, number> = { movies: 0, series: 0 };

const stateOf = (kind: PortalVodKind) => usePortalSearchStore.getState().byType[kind];

/** Changes the search of a kind while `seq` is its newest step. */
function patchIfCurrent(kind: PortalVodKind, seq: number, changes: Partial<PortalSearchState>): boolean {
  if (newest[kind] !== seq) return false;
  usePortalSearchStore.getState().patch(kind, changes);
  return true;
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

function pageProgress(p: { page: number; total: number }): PortalSearchProgress {
  return p.total > 0 ? { key: 'vod:loadingPageOf', params: { current: p.page, total: p.total } } : { key: 'vod:loadingPage', params: { current: p.page } };
}

/** Clears the results and pages (the portal or category changed), dropping a running step's answer. */
export function clearPortalResults(kind: PortalVodKind, changes: Partial<PortalSearchState> = {}): void {
  newest[kind] += 1;
  usePortalSearchStore.getState().patch(kind, { ...clearedResults(), ...changes });
}

/**
 * A new search of the stored query on the chosen portal (or on every
 * portal given, for ALL_PORTALS): the results are cleared and one step of
 * STEP_PAGES pages runs from the first page.
 */
export async function startPortalSearch(kind: PortalVodKind, portals: readonly PortalSource[], search: SearchStep = searchPortal): Promise<void> {
  const state = stateOf(kind);
  const query = state.query.trim();
  const targets = state.sourceId === ALL_PORTALS ? portals : portals.filter((p) => p.id === state.sourceId);
  if (query === '' || targets.length === 0) return;
  clearPortalResults(kind, { loading: true, progress: { key: 'vod:stalkerServerSearchSearching' } });
  const seq = newest[kind];
  const categoryId = state.sourceId === ALL_PORTALS ? null : state.categoryId;
  if (state.sourceId !== ALL_PORTALS) {
    const source = targets[0];
    try {
      const onProgress = (p: { page: number; total: number }) => void patchIfCurrent(kind, seq, { progress: pageProgress(p) });
      const result = await search(source, kind, { query, categoryId, fromPage: 0, maxPages: STEP_PAGES, onProgress });
      patchIfCurrent(kind, seq, {
        result,
        sourceResults: { [source.id]: result },
        sourcePagesLoaded: { [source.id]: STEP_PAGES },
        pagesLoaded: STEP_PAGES,
        loading: false,
        progress: null,
      });
    } catch (error) {
      patchIfCurrent(kind, seq, { loading: false, progress: null, error: messageOf(error) || i18next.t('common:noResultsFound') });
    }
    return;
  }
  let finished = 0;
  const count = () => ({ key: 'vod:stalkerServerSearchProgressSources', params: { current: finished, total: targets.length } });
  patchIfCurrent(kind, seq, { progress: count() });
  const answers = await Promise.all(
    targets.map(async (source) => {
      let result: PortalSearchResult;
      try {
        result = await search(source, kind, { query, categoryId: null, fromPage: 0, maxPages: STEP_PAGES });
      } catch (error) {
        result = failedResult(messageOf(error));
      }
      finished += 1;
      patchIfCurrent(kind, seq, { progress: count() });
      return [source.id, result] as const;
    }),
  );
  const sourceResults = Object.fromEntries(answers);
  const sourcePagesLoaded = Object.fromEntries(targets.map((p) => [p.id, STEP_PAGES]));
  const failed = answers.filter(([, r]) => r.error !== undefined);
  const done = { loading: false, progress: null, sourceResults, sourcePagesLoaded, pagesLoaded: STEP_PAGES, activeTab: ALL_TAB };
  if (failed.length === answers.length) patchIfCurrent(kind, seq, { ...done, error: failed.map(([, r]) => r.error).join('; ') });
  else patchIfCurrent(kind, seq, { ...done, result: mergePortalResults(sourceResults) });
}

/**
 * The next step of the shown search: `pages` more pages (by default one
 * step; "Load all results" asks for those missing up to LOAD_ALL_PAGES). A
 * step that fails leaves the shown result in place; on all portals a portal
 * failing now keeps its rows and reads no further.
 */
export async function continuePortalSearch(
  kind: PortalVodKind,
  portals: readonly PortalSource[],
  pages: number | 'all' = STEP_PAGES,
  search: SearchStep = searchPortal,
): Promise<void> {
  const state = stateOf(kind);
  if (state.loading || state.result === null || !state.result.hasMore) return;
  const step = pages === 'all' ? Math.max(1, LOAD_ALL_PAGES - state.pagesLoaded) : pages;
  const seq = ++newest[kind];
  const query = state.query.trim();
  const allPortals = state.sourceId === ALL_PORTALS;
  const wanted = allPortals ? (state.activeTab === ALL_TAB ? portals.map((p) => p.id) : [state.activeTab]) : [state.sourceId];
  const targets = portals.filter((p) => wanted.includes(p.id) && state.sourceResults[p.id]?.hasMore && !state.sourceResults[p.id]?.unsupported);
  if (targets.length === 0) return;
  usePortalSearchStore.getState().patch(kind, { loading: true, error: null, progress: { key: 'vod:stalkerServerSearchSearching' } });
  const categoryId = allPortals ? null : state.categoryId;
  const onProgress = allPortals ? undefined : (p: { page: number; total: number }) => void patchIfCurrent(kind, seq, { progress: pageProgress(p) });
  const answers = await Promise.all(
    targets.map(async (source) => {
      const old = state.sourceResults[source.id];
      try {
        const found = await search(source, kind, {
          query,
          categoryId,
          fromPage: old.nextPage ?? 0,
          maxPages: step,
          phrase: old.phrase,
          endpoint: old.endpoint,
          onProgress,
        });
        const rows = appendRows(old.rows, found.rows);
        return { id: source.id, result: { ...found, rows, shown: rows.length } as PortalSearchResult, failed: null };
      } catch (error) {
        return { id: source.id, result: { ...old, hasMore: false, error: messageOf(error) }, failed: messageOf(error) };
      }
    }),
  );
  const sourceResults = { ...state.sourceResults };
  const sourcePagesLoaded = { ...state.sourcePagesLoaded };
  for (const answer of answers) {
    sourceResults[answer.id] = answer.result;
    sourcePagesLoaded[answer.id] = (sourcePagesLoaded[answer.id] ?? 0) + step;
  }
  const errors = answers.filter((a) => a.failed !== null).map((a) => a.failed);
  if (!allPortals) {
    const [answer] = answers;
    if (answer.failed !== null) patchIfCurrent(kind, seq, { loading: false, progress: null, error: answer.failed });
    else patchIfCurrent(kind, seq, { loading: false, progress: null, result: answer.result, sourceResults, sourcePagesLoaded, pagesLoaded: state.pagesLoaded + step });
    return;
  }
  const merged = mergePortalResults(sourceResults);
  const onTab = state.activeTab !== ALL_TAB;
  patchIfCurrent(kind, seq, {
    loading: false,
    progress: null,
    sourceResults,
    sourcePagesLoaded,
    result: onTab ? sourceResults[state.activeTab] : merged,
    pagesLoaded: Math.max(state.pagesLoaded + step, ...Object.values(sourcePagesLoaded)),
    error: errors.length > 0 && (onTab || errors.length === answers.length) ? errors.join('; ') : null,
  });
}

/** Shows the merged result ("all") or one portal's. */
export function selectPortalTab(kind: PortalVodKind, tab: string): void {
  const state = stateOf(kind);
  const result = tab === ALL_TAB ? mergePortalResults(state.sourceResults) : (state.sourceResults[tab] ?? null);
  const pagesLoaded = tab === ALL_TAB ? Math.max(0, ...Object.values(state.sourcePagesLoaded)) : (state.sourcePagesLoaded[tab] ?? 0);
  usePortalSearchStore.getState().patch(kind, { activeTab: tab, result, pagesLoaded, error: null });
}

/** The searchable portals, read again whenever the sources change; null until first read. */
export function usePortalSources(): PortalSource[] | null {
  const [portals, setPortals] = useState<PortalSource[] | null>(null);
  const { version } = useContext(SourcesVersionContext);
  useEffect(() => {
    let live = true;
    void listPortalSources().then((list) => live && setPortals(list));
    return () => {
      live = false;
    };
  }, [version]);
  return portals;
}
