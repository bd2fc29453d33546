// The steps of a portal server search against scripted portals: how far a
// search pages, what it offers next, how several portals merge, and that a
// step overtaken by a newer one leaves no trace on screen.
import { beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { i18nSetup } from '../i18n';
import type { PortalSearchResult, PortalSearchStep, PortalSource } from '../sources';
import { pagingOffers, statusTexts } from './portalSearch';
import {
  ALL_PORTALS,
  continuePortalSearch,
  selectPortalTab,
  startPortalSearch,
  usePortalSearchStore,
  type SearchStep,
} from './portalSearchStore';

interface ScriptedPortal {
  /** Matches the portal holds. */
  total: number;
  /** Fails every step with this text. */
  fails?: string;
  /** Answers its whole catalogue whatever the query. */
  ignoresQuery?: boolean;
  delayMs?: number;
  /** The pages asked for, in order. */
  pagesAsked: number[];
}

const portal = (total: number, extra: Partial<ScriptedPortal> = {}): ScriptedPortal => ({ total, pagesAsked: [], ...extra });

/**
 * A search step over scripted portals: pages of 14 items, numbered from 1,
 * named after the query so that answers of different searches tell apart.
 */
function scripted(portals: Record<string, ScriptedPortal>): SearchStep {
  return async (source: PortalSource, _kind, step: PortalSearchStep): Promise<PortalSearchResult> => {
    const script = portals[source.id];
    if (script.delayMs) await new Promise((resolve) => setTimeout(resolve, script.delayMs));
    if (script.fails !== undefined) throw new Error(script.fails);
    const pages = Math.ceil(script.total / 14);
    const rows: Record<string, unknown>[] = [];
    const from = Math.max(1, step.fromPage ?? 0);
    let page = from;
    for (; page < from + (step.maxPages ?? 4) && page <= pages; page += 1) {
      script.pagesAsked.push(page);
      step.onProgress?.({ page, total: pages });
      for (let n = (page - 1) * 14 + 1; n <= Math.min(page * 14, script.total); n += 1) {
        rows.push({ stream_id: `${source.id}_${n}`, name: `${step.query} ${String(n).padStart(4, '0')}` });
      }
    }
    const nextPage = page <= pages && !script.ignoresQuery ? page : null;
    return {
      rows,
      total: script.total,
      shown: rows.length,
      nextPage,
      hasMore: nextPage !== null,
      unsupported: script.ignoresQuery === true,
      phrase: true,
      matchKind: 'verbatim',
      endpoint: 'vod.get_ordered_list',
    };
  };
}

const sources = (...ids: string[]): PortalSource[] => ids.map((id) => ({ id, name: `Portal ${id}`, url: `http://127.0.0.1:9/${id}`, mac: '00:1A:79:00:00:01' }));
const state = () => usePortalSearchStore.getState().byType.movies;
const begin = (sourceId: string, query = 'matrix') => usePortalSearchStore.getState().patch('movies', { sourceId, query });
const offers = () => pagingOffers(state().result, state().pagesLoaded, state().loading);

beforeAll(() => i18nSetup());
beforeEach(() => usePortalSearchStore.getState().reset('movies'));

describe('portal search steps', () => {
  it.each([
    // total, offers after the first step
    [100, { showMore: true, loadAll: true, tooMany: false }],
    [300, { showMore: true, loadAll: false, tooMany: true }],
    [40, { showMore: false, loadAll: false, tooMany: false }],
  ])('a portal with %i matches: the first step reads 4 pages and offers %o', async (total, expected) => {
    const p = portal(total);
    begin('a');
    await startPortalSearch('movies', sources('a'), scripted({ a: p }));
    expect(p.pagesAsked).toEqual([1, 2, 3, 4].filter((n) => n <= Math.ceil(total / 14)));
    expect(offers()).toEqual(expected);
    expect(state()).toMatchObject({ pagesLoaded: 4, loading: false, progress: null });
  });

  it('"Load all" reads the pages missing up to 15, then only steps are offered until 40 pages', async () => {
    const p = portal(700);
    begin('a');
    const step = scripted({ a: p });
    await startPortalSearch('movies', sources('a'), step);
    await continuePortalSearch('movies', sources('a'), 'all', step);
    expect(Math.max(...p.pagesAsked)).toBe(15);
    expect(state().pagesLoaded).toBe(15);
    expect(state().result?.rows).toHaveLength(15 * 14);
    while (offers().showMore) await continuePortalSearch('movies', sources('a'), undefined, step);
    expect(state().pagesLoaded).toBeGreaterThanOrEqual(40);
    expect(Math.max(...p.pagesAsked)).toBe(state().pagesLoaded);
    expect(state().result?.hasMore).toBe(true);
    expect(offers()).toEqual({ showMore: false, loadAll: false, tooMany: true });
    // Every page once: a step goes on where the last one ended.
    expect(new Set(p.pagesAsked).size).toBe(p.pagesAsked.length);
  });

  it('reports the pages as they come, with the page count the portal gives', async () => {
    const seen: unknown[] = [];
    const unsubscribe = usePortalSearchStore.subscribe((s) => seen.push(s.byType.movies.progress));
    begin('a');
    await startPortalSearch('movies', sources('a'), scripted({ a: portal(30) }));
    unsubscribe();
    expect(seen).toContainEqual({ key: 'vod:loadingPageOf', params: { current: 1, total: 3 } });
    expect(seen).toContainEqual({ key: 'vod:loadingPageOf', params: { current: 3, total: 3 } });
  });

  it('on all portals merges the ones that answered, marks the failed one and leaves a portal ignoring the query out', async () => {
    const portals = { a: portal(20), b: portal(30, { fails: 'HTTP 500' }), c: portal(10), d: portal(5000, { ignoresQuery: true }) };
    begin(ALL_PORTALS);
    await startPortalSearch('movies', sources('a', 'b', 'c', 'd'), scripted(portals));
    const { result, sourceResults, error, activeTab } = state();
    expect(error).toBeNull();
    expect(activeTab).toBe('all');
    expect(result?.total).toBe(30);
    expect(result?.rows).toHaveLength(30);
    expect(result?.rows.map((r) => String(r.stream_id).split('_')[0]).sort()).toEqual([...'a'.repeat(20), ...'c'.repeat(10)]);
    expect(sourceResults.b.error).toBe('HTTP 500');
    expect(sourceResults.d.unsupported).toBe(true);
    // The portal tab shows that portal's own answer.
    selectPortalTab('movies', 'd');
    expect(statusTexts(state().result, 'matrix', state().pagesLoaded, state().error)).toEqual([{ key: 'vod:stalkerServerSearchUnsupported' }]);
    selectPortalTab('movies', 'b');
    expect(statusTexts(state().result, 'matrix', state().pagesLoaded, state().error)).toBe('HTTP 500');
  });

  it('on all portals with every portal failing shows their errors joined', async () => {
    begin(ALL_PORTALS);
    await startPortalSearch('movies', sources('a', 'b'), scripted({ a: portal(1, { fails: 'Timed out' }), b: portal(1, { fails: '' }) }));
    expect(state()).toMatchObject({ result: null, error: 'Timed out; Failed' });
  });

  it('shows only the newest search when a second one starts while the first runs', async () => {
    const slow = scripted({ a: portal(14, { delayMs: 80 }) });
    const fast = scripted({ a: portal(3) });
    begin('a', 'alpha');
    const first = startPortalSearch('movies', sources('a'), slow);
    begin('a', 'beta');
    await startPortalSearch('movies', sources('a'), fast);
    await first;
    expect(state().result?.rows.map((r) => r.name)).toEqual(['beta 0001', 'beta 0002', 'beta 0003']);
    expect(state().loading).toBe(false);
  });

  it('a failing continuation keeps the rows already shown and says what failed', async () => {
    const p = portal(100);
    begin('a');
    await startPortalSearch('movies', sources('a'), scripted({ a: p }));
    p.fails = 'The portal did not answer';
    await continuePortalSearch('movies', sources('a'), undefined, scripted({ a: p }));
    expect(state().result?.rows).toHaveLength(56);
    expect(state().error).toBe('The portal did not answer');
  });
});
