// One streaming service's catalogue, from the metadata service's discovery
// search: categories across the top, then either the top-ten and more rows
// ("All") or one grid that grows as the user scrolls. A title here is not in
// the library: choosing it searches the library for its name.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { VodKind } from './browse';
import { appendUnique, loadServiceViewPage, serviceCategoriesFor, type DiscoveryItem, type ServiceCategory } from './discovery';
import { getTmdbApiKey, getTmdbClient } from './metadataService';
import { STREAMING_SERVICES } from './streamingServices';
import { RowScroller } from './VodCarouselRow';
import './discovery.css';

const NEAR_BOTTOM_PX = 600;
// Where each service and category was left, for this run of the interface.
const verticalPositions = new Map<string, number>();
const RESTORE_DELAY_MS = 50;

export interface StreamingServiceViewProps {
  service: string;
  onBack(): void;
  onItemClick(item: DiscoveryItem): void;
  type?: VodKind;
}

function DiscoveryCard({ item, rank, onClick }: { item: DiscoveryItem; rank?: number; onClick(item: DiscoveryItem): void }) {
  const [failed, setFailed] = useState(false);
  return (
    <button type="button" className={`vod-discovery-card${rank !== undefined ? ' ranked' : ''}`} title={item.name} onClick={() => onClick(item)}>
      {rank !== undefined && <span className="vod-discovery-rank">{rank}</span>}
      <span className="vod-discovery-poster">
        {item.poster !== undefined && !failed ? (
          <img src={item.poster} alt="" loading="lazy" onError={() => setFailed(true)} />
        ) : (
          <span className="media-card-letter">{Array.from(item.name)[0] ?? '?'}</span>
        )}
        {item.imdbRating !== undefined && <span className="vod-discovery-rating">★ {item.imdbRating}</span>}
      </span>
      <span className="vod-discovery-name">{item.name}</span>
      {item.releaseInfo !== '' && <span className="vod-discovery-year">{item.releaseInfo}</span>}
    </button>
  );
}

interface Loaded {
  movies: DiscoveryItem[];
  series: DiscoveryItem[];
  page: number;
  done: boolean;
  loading: boolean;
  error: string | null;
}

const EMPTY: Loaded = { movies: [], series: [], page: 0, done: false, loading: true, error: null };

export function StreamingServiceView({ service: key, onBack, onItemClick, type }: StreamingServiceViewProps) {
  const { t } = useTranslation();
  const service = STREAMING_SERVICES.find((s) => s.key === key);
  const categories = serviceCategoriesFor(type);
  const [chosen, setChosen] = useState<ServiceCategory>(categories[0]);
  const [loaded, setLoaded] = useState<Loaded>(EMPTY);
  const [logoFailed, setLogoFailed] = useState(false);
  const scroll = useRef<HTMLDivElement>(null);
  const busy = useRef(false);
  const generation = useRef(0);

  const loadPage = (page: number) => {
    const apiKey = getTmdbApiKey();
    if (service === undefined || apiKey === undefined || busy.current) return;
    busy.current = true;
    const asked = generation.current;
    setLoaded((current) => ({ ...current, loading: true }));
    loadServiceViewPage(getTmdbClient(apiKey), service, chosen, page)
      .then((more) => {
        if (asked !== generation.current) return;
        setLoaded((current) => ({
          movies: appendUnique(current.movies, more.movies),
          series: appendUnique(current.series, more.series),
          page,
          // A page that brings nothing at all ends the loading.
          done: more.movies.length + more.series.length === 0,
          loading: false,
          error: null,
        }));
      })
      .catch((error: unknown) => {
        if (asked !== generation.current) return;
        const message = error instanceof Error && error.message !== '' ? error.message : t('stremio:failedLoadTmdb');
        setLoaded((current) => ({ ...current, loading: false, done: true, error: message }));
      })
      .finally(() => {
        if (asked === generation.current) busy.current = false;
      });
  };

  useEffect(() => {
    generation.current += 1;
    busy.current = false;
    setLoaded(EMPTY);
    loadPage(1);
    // A new category starts over; `loadPage` reads it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, chosen.id]);

  // The vertical place of each service and category, and each row's, kept in the interface store.
  const positionKey = `service-vertical:${key}:${chosen.id}`;
  const shownOnce = !loaded.loading || loaded.movies.length + loaded.series.length > 0;
  useLayoutEffect(() => {
    if (!shownOnce) return;
    const timer = setTimeout(() => {
      const saved = verticalPositions.get(positionKey);
      if (scroll.current !== null && typeof saved === 'number') scroll.current.scrollTop = saved;
    }, RESTORE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [shownOnce, positionKey]);

  const onScroll = () => {
    const element = scroll.current;
    if (element === null) return;
    verticalPositions.set(positionKey, element.scrollTop);
    if (chosen.id === 'all' || loaded.done || loaded.loading) return;
    if (element.scrollHeight - element.scrollTop - element.clientHeight <= NEAR_BOTTOM_PX) loadPage(loaded.page + 1);
  };

  const categoryLabel = (id: string) => {
    switch (id) {
      case 'movies':
        return t('stremio:movies');
      case 'tv':
        return t('stremio:tvShows');
      case 'docs':
        return t('stremio:documentaries');
      case 'anim':
        return t('stremio:animation');
      case 'kids':
        return t('stremio:kidsFamily');
      case 'reality':
        return t('stremio:reality');
      case 'action':
        return t('stremio:action');
      case 'comedy':
        return t('stremio:comedy');
      case 'drama':
        return t('stremio:drama');
      case 'horror':
        return t('stremio:horror');
      case 'scifi':
        return t('stremio:sciFiFantasy');
      case 'thriller':
        return t('stremio:thriller');
      case 'romance':
        return t('stremio:romance');
      default:
        return t('stremio:all');
    }
  };
  if (service === undefined) return null;
  const all = [...loaded.movies, ...loaded.series];
  const rows =
    chosen.id === 'all'
      ? [
          { title: t('stremio:top10Movies', { service: service.name }), items: loaded.movies.length >= 10 ? loaded.movies.slice(0, 10) : [], ranked: true },
          { title: t('stremio:moreMovies'), items: loaded.movies.length >= 10 ? loaded.movies.slice(10, 30) : loaded.movies, ranked: false },
          { title: t('stremio:top10Series', { service: service.name }), items: loaded.series.length >= 10 ? loaded.series.slice(0, 10) : [], ranked: true },
          { title: t('stremio:moreTvShows'), items: loaded.series.length >= 10 ? loaded.series.slice(10, 30) : loaded.series, ranked: false },
        ].filter((row) => row.items.length > 0)
      : [];

  return (
    <section
      className="vod-service-view"
      data-service={service.key}
      aria-label={service.name}
      style={{ background: `radial-gradient(ellipse at top left, ${service.tint}22, transparent 60%)` }}
    >
      <header className="vod-service-head">
        <button type="button" className="vod-service-back" onClick={onBack}>
          ‹ {t('vod:back')}
        </button>
        {!logoFailed && (
          <img
            className="vod-service-logo"
            src={service.logo}
            alt=""
            style={{ height: service.logoHeight ?? 46, filter: service.logoFilter }}
            onError={() => setLogoFailed(true)}
          />
        )}
        <h2 className="vod-service-title">{service.name}</h2>
        <p className="vod-service-desc">{t('stremio:serviceDesc', { service: service.name })}</p>
        <div className="vod-service-categories" role="tablist">
          {categories.map((c) => (
            <button key={c.id} type="button" role="tab" aria-selected={c.id === chosen.id} className={c.id === chosen.id ? 'active' : undefined} onClick={() => setChosen(c)}>
              {categoryLabel(c.id)}
            </button>
          ))}
        </div>
      </header>
      <div className="vod-service-body" ref={scroll} onScroll={onScroll}>
        {loaded.error !== null && (
          <p className="vod-grid-state" role="alert">
            {loaded.error}
          </p>
        )}
        {loaded.error === null && loaded.loading && all.length === 0 && (
          <div className="vod-grid-state" role="status">
            <span className="vod-spinner" aria-hidden="true" />
            {t('stremio:loadingTmdb')}
          </div>
        )}
        {chosen.id === 'all'
          ? rows.map((row) => (
              <RowScroller key={row.title} title={row.title}>
                {row.items.map((item, index) => (
                  <DiscoveryCard key={item.id + item.type} item={item} rank={row.ranked ? index + 1 : undefined} onClick={onItemClick} />
                ))}
              </RowScroller>
            ))
          : loaded.error === null &&
            !(loaded.loading && all.length === 0) && (
              <>
                {all.length === 0 ? (
                  <p className="vod-grid-state">{t('stremio:noItemsMatch')}</p>
                ) : (
                  <div className="vod-discovery-grid">
                    {all.map((item) => (
                      <DiscoveryCard key={item.id + item.type} item={item} onClick={onItemClick} />
                    ))}
                  </div>
                )}
                {loaded.loading && <p className="vod-grid-state">{t('stremio:loadingMoreTitles')}</p>}
              </>
            )}
      </div>
    </section>
  );
}
