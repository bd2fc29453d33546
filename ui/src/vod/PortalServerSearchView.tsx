// The portal server search of the movies or series page: a portal (or all
// of them), a category and a query; the answers in steps, one tab per
// portal, and a grid of the hits that opens the usual detail page. Titles,
// portal and category names come from providers: rendered as text only.
import { useEffect, useMemo, useRef, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { portalRowKey } from '../sources';
import { categoryDisplayName, type VodItem, type VodKind } from './browse';
import { MediaCard } from './MediaCard';
import { categoryLabels, mergePortalResults, pagingOffers, portalCategoryChoices, statusTexts } from './portalSearch';
import {
  ALL_PORTALS,
  ALL_TAB,
  clearPortalResults,
  continuePortalSearch,
  selectPortalTab,
  startPortalSearch,
  usePortalSearchStore,
  usePortalSources,
} from './portalSearchStore';
import { useVodCategories } from './useVodBrowse';
import { VirtualGrid } from './VirtualGrid';
import './portalSearch.css';

export interface PortalServerSearchViewProps {
  kind: VodKind;
  onOpenItem(item: VodItem): void;
}

export function PortalServerSearchView({ kind, onOpenItem }: PortalServerSearchViewProps) {
  const { t } = useTranslation();
  const storeKind = kind === 'movie' ? 'movies' : 'series';
  const search = usePortalSearchStore((s) => s.byType[storeKind]);
  const patch = (changes: Parameters<ReturnType<typeof usePortalSearchStore.getState>['patch']>[1]) =>
    usePortalSearchStore.getState().patch(storeKind, changes);
  const portals = usePortalSources();
  const { categories } = useVodCategories(kind);
  const scrollRef = useRef<HTMLDivElement>(null);

  // The stored portal stays when it is still listed (or all were chosen), else the first is taken.
  useEffect(() => {
    if (portals === null || portals.length === 0) return;
    if (search.sourceId !== ALL_PORTALS && !portals.some((p) => p.id === search.sourceId)) {
      clearPortalResults(storeKind, { sourceId: portals[0].id, categoryId: '*' });
    }
  }, [portals, search.sourceId, storeKind]);

  const allPortals = search.sourceId === ALL_PORTALS;
  const choices = useMemo(() => (allPortals ? [] : portalCategoryChoices(categories, search.sourceId)), [allPortals, categories, search.sourceId]);
  const categoryNames = useMemo(() => {
    const listed = new Set((portals ?? []).map((p) => p.id));
    const own = categories.filter((c) => (allPortals ? listed.has(c.source_id ?? '') : c.source_id === search.sourceId));
    return new Map(own.map((c) => [c.category_id, categoryDisplayName(c.name ?? '')]));
  }, [allPortals, categories, portals, search.sourceId]);
  const merged = useMemo(() => mergePortalResults(search.sourceResults), [search.sourceResults]);
  const portalNames = useMemo(() => new Map((portals ?? []).map((p) => [p.id, p.name])), [portals]);

  if (portals === null) {
    return (
      <section className="vod-browse portal-search" aria-label={t('vod:stalkerServerSearchTab')}>
        <div className="vod-grid-state" role="status">
          <span className="vod-spinner" aria-hidden="true" />
          {t('vod:loading')}
        </div>
      </section>
    );
  }

  const submit = (event: FormEvent) => {
    event.preventDefault();
    void startPortalSearch(storeKind, portals);
  };
  const selectedCategory = search.categoryId === '*' ? null : search.categoryId;
  const offers = pagingOffers(search.result, search.pagesLoaded, search.loading);
  const status = statusTexts(search.result, search.query.trim(), search.pagesLoaded, search.error);
  const rows = (search.result?.rows ?? []) as VodItem[];
  const showTabs = allPortals && portals.length > 1 && Object.keys(search.sourceResults).length > 0;
  const switchTab = (tab: string) => {
    selectPortalTab(storeKind, tab);
    scrollRef.current?.scrollTo?.({ top: 0 });
  };

  return (
    <section className="vod-browse portal-search" aria-label={t('vod:stalkerServerSearchTab')}>
      <header className="vod-browse-toolbar">
        <div className="vod-browse-heading">
          <h2>{t('vod:stalkerServerSearchTab')}</h2>
        </div>
      </header>
      {portals.length === 0 ? (
        <div className="vod-grid-state">
          <p>{t('vod:stalkerServerSearchNoSources')}</p>
        </div>
      ) : (
        <>
          <form className="portal-search-form" role="search" onSubmit={submit}>
            <label className="portal-search-field">
              <span>{t('vod:stalkerServerSearchSource')}</span>
              <select
                value={search.sourceId}
                onChange={(event) => clearPortalResults(storeKind, { sourceId: event.target.value, categoryId: '*' })}
              >
                {portals.map((p) => (
                  <option key={p.id} value={p.id}>
                    {p.name}
                  </option>
                ))}
                <option value={ALL_PORTALS}>{t('vod:stalkerServerSearchAllSources')}</option>
              </select>
            </label>
            <label className="portal-search-field">
              <span>{t('vod:stalkerServerSearchCategory')}</span>
              <select value={search.categoryId} onChange={(event) => clearPortalResults(storeKind, { categoryId: event.target.value })}>
                <option value="*">{t('vod:all')}</option>
                {choices.map((c) => (
                  <option key={c.category_id} value={c.category_id}>
                    {categoryDisplayName(c.name ?? '')}
                  </option>
                ))}
              </select>
            </label>
            <input
              type="search"
              className="portal-search-query"
              value={search.query}
              placeholder={t('vod:stalkerServerSearchQuery')}
              aria-label={t('vod:stalkerServerSearchQuery')}
              onChange={(event) => patch({ query: event.target.value })}
            />
            <button type="submit" className="portal-search-submit" disabled={search.query.trim() === '' || search.loading}>
              {t('vod:stalkerServerSearchSubmit')}
            </button>
          </form>
          <div className="portal-search-status" role="status">
            {search.progress !== null ? (
              <>
                <span className="vod-spinner" aria-hidden="true" />
                <span>{t(search.progress.key, search.progress.params)}</span>
              </>
            ) : typeof status === 'string' ? (
              <span className="portal-search-error">{status}</span>
            ) : (
              status.map((part) => <span key={part.key}>{t(part.key, part.params)}</span>)
            )}
          </div>
          {showTabs && (
            <div className="portal-search-tabs" role="tablist" aria-label={t('vod:stalkerServerSearchServers')}>
              <button type="button" role="tab" aria-selected={search.activeTab === ALL_TAB} onClick={() => switchTab(ALL_TAB)}>
                {t('vod:all')} <span className="portal-search-tab-count">{merged.shown}</span>
              </button>
              {portals
                .filter((p) => search.sourceResults[p.id] !== undefined)
                .map((p) => {
                  const result = search.sourceResults[p.id];
                  const mark = result.error !== undefined ? '!' : result.unsupported ? '—' : String(result.shown);
                  return (
                    <button
                      key={p.id}
                      type="button"
                      role="tab"
                      aria-selected={search.activeTab === p.id}
                      className={result.error !== undefined ? 'failed' : undefined}
                      title={result.error}
                      onClick={() => switchTab(p.id)}
                    >
                      {p.name} <span className="portal-search-tab-count">{mark}</span>
                    </button>
                  );
                })}
            </div>
          )}
          <div className="vod-browse-body">
            <div className="vod-browse-scroll" ref={scrollRef}>
              {rows.length > 0 && (
                <VirtualGrid
                  items={rows}
                  scrollRef={scrollRef}
                  estimateRowHeight={294}
                  minColumnWidth={150}
                  surface="stalker-server-search"
                  getKey={(row) => portalRowKey(row)}
                  renderItem={(row, index) => (
                    <MediaCard
                      item={row}
                      index={index}
                      type={kind}
                      onClick={onOpenItem}
                      sourceName={portalNames.get(String(row.source_id ?? ''))}
                      categoryLabels={categoryLabels(row, categoryNames, selectedCategory)}
                    />
                  )}
                />
              )}
              {(offers.showMore || offers.loadAll) && (
                <div className="portal-search-paging">
                  {offers.showMore && (
                    <button type="button" className="vod-detail-secondary" disabled={search.loading} onClick={() => void continuePortalSearch(storeKind, portals)}>
                      {t('vod:stalkerServerSearchMore')}
                    </button>
                  )}
                  {offers.loadAll && (
                    <button type="button" className="vod-detail-secondary" onClick={() => void continuePortalSearch(storeKind, portals, 'all')}>
                      {t('vod:stalkerServerSearchLoadAllResults')}
                    </button>
                  )}
                </div>
              )}
            </div>
          </div>
        </>
      )}
    </section>
  );
}
