// The home view of the movies and series pages: the rotating hero, then the
// rows of titles to continue, the streaming services, and the Cinemeta
// catalogue's popular, new and best-rated titles.
import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import type { VodItem, VodKind } from './browse';
import { itemIdOf } from './browse';
import { useFeaturedCatalog, useHeroCatalog, useNewReleasesCatalog, usePopularCatalog } from './cinemeta';
import type { ContinueEntry } from './continueWatching';
import { HeroCarousel } from './HeroCarousel';
import { HoverDetailsProvider } from './HoverDetails';
import { getTmdbApiKey } from './metadataService';
import { STREAMING_SERVICES, type StreamingService } from './streamingServices';
import { useContinueWatchingMovies, useContinueWatchingSeries } from './useVodHistory';
import { RowScroller, VodCarouselRow } from './VodCarouselRow';
import { removeFromRecentlyWatched } from '../data/watchHistory';
import './home.css';

export interface VodHomeProps {
  type: VodKind;
  onItemClick(item: VodItem): void;
  /** A title of the recently-watched row, opened at its continue-watching episode. */
  onOpenRecent(entry: ContinueEntry<VodItem>): void;
  onPlayEntry(entry: ContinueEntry<VodItem>): void;
  onOpenService(key: string): void;
  sourceNames?: ReadonlyMap<string, string>;
}

/** The services the streaming row offers, in the table's order. */
export function useEnabledServices(): StreamingService[] {
  const tmdbApiKey = useSettingsStore((s) => s.tmdbApiKey);
  const catalogs = useSettingsStore((s) => s.streamingCatalogsEnabled) !== false;
  const enabled = useSettingsStore((s) => s.enabledStreamingServices);
  return useMemo(() => {
    if (tmdbApiKey === undefined || getTmdbApiKey() === undefined || !catalogs || !Array.isArray(enabled)) return [];
    return STREAMING_SERVICES.filter((service) => (enabled as unknown[]).includes(service.key));
  }, [tmdbApiKey, catalogs, enabled]);
}

function ServiceLogo({ service, height }: { service: StreamingService; height: number }) {
  const [failed, setFailed] = useState(false);
  return failed ? (
    <span className="vod-service-name">{service.name}</span>
  ) : (
    <img src={service.logo} alt={service.name} style={{ height, filter: service.logoFilter }} onError={() => setFailed(true)} />
  );
}

export function StreamingPlatformsRow({ services, onOpen }: { services: readonly StreamingService[]; onOpen(key: string): void }) {
  const { t } = useTranslation();
  if (services.length === 0) return null;
  return (
    <RowScroller title={t('vod:streamingPlatforms')} className="vod-services-row">
      {services.map((service) => (
        <button
          key={service.key}
          type="button"
          className="vod-service-tile"
          data-service={service.key}
          aria-label={service.name}
          style={{ background: `radial-gradient(circle at 30% 20%, ${service.tint}44, transparent 70%)` }}
          onClick={() => onOpen(service.key)}
        >
          <ServiceLogo service={service} height={service.homeLogoHeight ?? 24} />
        </button>
      ))}
    </RowScroller>
  );
}

export function VodHome({ type, onItemClick, onOpenRecent, onPlayEntry, onOpenService, sourceNames }: VodHomeProps) {
  const { t } = useTranslation();
  const hero = useHeroCatalog(type);
  const popular = usePopularCatalog(type);
  const fresh = useNewReleasesCatalog(type);
  const featured = useFeaturedCatalog(type);
  const movies = useContinueWatchingMovies();
  const series = useContinueWatchingSeries();
  const recent = (type === 'movie' ? movies : series) as { entries: ContinueEntry<VodItem>[]; loading: boolean };
  const services = useEnabledServices();
  const showBadge = useSettingsStore((s) => s.vodShowSourceBadge) === true;

  const byId = useMemo(() => new Map(recent.entries.map((entry) => [itemIdOf(entry.item), entry])), [recent.entries]);
  const progress = useMemo(() => new Map(recent.entries.map((e) => [itemIdOf(e.item), e.percent])), [recent.entries]);
  const episodes = useMemo(() => {
    const map = new Map<string, { season: number; episode: number }>();
    for (const entry of recent.entries) {
      const episode = (entry as { episode?: { season: number; number: number } | null }).episode;
      if (episode) map.set(itemIdOf(entry.item), { season: episode.season, episode: episode.number });
    }
    return map;
  }, [recent.entries]);
  const recentItems = useMemo(() => recent.entries.map((entry) => entry.item), [recent.entries]);

  const loading = hero.loading || popular.loading || fresh.loading || featured.loading || recent.loading;
  const nothing =
    !loading && hero.items.length + popular.items.length + fresh.items.length + featured.items.length + recentItems.length + services.length === 0;

  return (
    <div className="vod-home" data-vod-home={type}>
      <HeroCarousel items={hero.items} type={type} loading={hero.loading} onPlay={onItemClick} onMoreInfo={onItemClick} />
      {nothing && (
        <div className="vod-grid-state">
          <h3>{t('vod:noContent')}</h3>
          <p>{t('vod:addXtreamSourceHint')}</p>
        </div>
      )}
      <VodCarouselRow
        title={t('vod:recentlyWatched')}
        items={recentItems}
        type={type}
        loading={recent.loading}
        isRecentlyWatched
        progressMap={progress}
        episodeMap={episodes}
        sourceNames={showBadge ? sourceNames : undefined}
        onItemClick={(item) => {
          const entry = byId.get(itemIdOf(item));
          if (entry !== undefined) onOpenRecent(entry);
          else onItemClick(item);
        }}
        onPlay={(item) => {
          const entry = byId.get(itemIdOf(item));
          if (entry !== undefined) onPlayEntry(entry);
        }}
        onRemove={(item) => {
          const entry = byId.get(itemIdOf(item));
          if (entry !== undefined) void removeFromRecentlyWatched(entry.history.media_id, type).catch(() => undefined);
        }}
      />
      <StreamingPlatformsRow services={services} onOpen={onOpenService} />
      <HoverDetailsProvider>
        <VodCarouselRow title={t('vod:popular')} items={popular.items} type={type} loading={popular.loading} onItemClick={onItemClick} hoverDetails />
        <VodCarouselRow title={t('vod:newReleases')} items={fresh.items} type={type} loading={fresh.loading} onItemClick={onItemClick} hoverDetails />
        <VodCarouselRow title={t('vod:featured')} items={featured.items} type={type} loading={featured.loading} onItemClick={onItemClick} hoverDetails />
      </HoverDetailsProvider>
    </div>
  );
}
