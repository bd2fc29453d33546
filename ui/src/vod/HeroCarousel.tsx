// The rotating hero of the VOD home view: one title at a time over its
// backdrop, changing every few seconds while more than one is there and the
// pointer is not over it. The catalogue's texts are rendered as text only;
// its images are used only when they are web addresses.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { VodItem, VodKind } from './browse';

export const HERO_ROTATE_MS = 8_000;
export const HERO_FADE_MS = 300;

export interface HeroCarouselProps {
  items: readonly VodItem[];
  type: VodKind;
  onPlay(item: VodItem): void;
  onMoreInfo(item: VodItem): void;
  autoRotate?: boolean;
  rotateInterval?: number;
  loading?: boolean;
}

const text = (value: unknown) => (typeof value === 'string' ? value.trim() : typeof value === 'number' ? String(value) : '');
const webImage = (value: unknown) => (/^https?:\/\//i.test(text(value)) ? text(value) : undefined);

export function HeroCarousel({ items, type, onPlay, onMoreInfo, autoRotate = true, rotateInterval = HERO_ROTATE_MS, loading }: HeroCarouselProps) {
  const { t } = useTranslation();
  const [index, setIndex] = useState(0);
  const [hovered, setHovered] = useState(false);
  const [fading, setFading] = useState(false);
  const [failedLogo, setFailedLogo] = useState<string | null>(null);
  const count = items.length;
  const shown = count === 0 ? 0 : index % count;

  const go = (next: number) => {
    if (count === 0) return;
    setFading(true);
    setTimeout(() => {
      setIndex(((next % count) + count) % count);
      setFading(false);
    }, HERO_FADE_MS);
  };

  useEffect(() => {
    if (!autoRotate || hovered || count <= 1) return;
    const timer = setInterval(() => go(shown + 1), rotateInterval);
    return () => clearInterval(timer);
    // `go` reads the current count and index, both listed.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [autoRotate, hovered, count, shown, rotateInterval]);

  if (loading && count === 0) {
    return (
      <section className="vod-hero vod-hero-empty" role="status">
        <span className="vod-spinner" aria-hidden="true" />
        {t('vod:loadingContent')}
      </section>
    );
  }
  if (count === 0) return null;

  const item = items[shown];
  const name = text(item.title || item.name);
  const backdrop = webImage(item._cinemetaBackground) ?? webImage(item.cover) ?? webImage(item.stream_icon);
  const logo = webImage(item._cinemetaLogo);
  const rating = Number(item.rating);
  const release = text(item._cinemetaReleaseInfo) || text(item.year);
  const runtime = text(item._cinemetaRuntime);
  const genres = text(item.genre)
    .split(',')
    .map((g) => g.trim())
    .filter((g) => g !== '')
    .slice(0, 4);

  return (
    <section
      className="vod-hero"
      data-hero-index={shown}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
    >
      <div className={`vod-hero-slide${fading ? ' fading' : ''}`} style={{ transitionDuration: `${HERO_FADE_MS}ms` }}>
        {backdrop !== undefined && <img className="vod-hero-backdrop" src={backdrop} alt="" />}
        <div className="vod-hero-shade" />
        <div className="vod-hero-info">
          {logo !== undefined && failedLogo !== logo ? (
            <h2 className="vod-hero-title vod-hero-logo">
              <img src={logo} alt={name} onError={() => setFailedLogo(logo)} />
            </h2>
          ) : (
            <h2 className="vod-hero-title">{name}</h2>
          )}
          <ul className="vod-hero-facts">
            {Number.isFinite(rating) && rating > 0 && <li className="vod-hero-rating">★ {rating.toFixed(1)}</li>}
            {release !== '' && <li>{release}</li>}
            <li className="vod-hero-type">{type === 'movie' ? t('vod:movie') : t('vod:series')}</li>
            {runtime !== '' && <li>{runtime}</li>}
            {genres.length > 0 && <li>{genres.join(' · ')}</li>}
          </ul>
          {text(item.plot) !== '' && <p className="vod-hero-plot">{text(item.plot)}</p>}
          <div className="vod-hero-actions">
            <button type="button" className="vod-hero-play" onClick={() => onPlay(item)}>
              ▶ {t('vod:play')}
            </button>
            <button type="button" className="vod-hero-more" onClick={() => onMoreInfo(item)}>
              {t('vod:viewName', { name })}
            </button>
          </div>
        </div>
      </div>
      {count > 1 && (
        <>
          <button type="button" className="vod-hero-arrow prev" aria-label={t('vod:prev')} onClick={() => go(shown - 1)}>
            ‹
          </button>
          <button type="button" className="vod-hero-arrow next" aria-label={t('vod:next')} onClick={() => go(shown + 1)}>
            ›
          </button>
          <div className="vod-hero-dots">
            {items.map((entry, dot) => (
              <button
                key={String(entry.stream_id ?? entry.series_id ?? dot)}
                type="button"
                className={dot === shown ? 'active' : undefined}
                aria-label={t('vod:goToSlide', { index: dot + 1 })}
                aria-current={dot === shown ? 'true' : undefined}
                onClick={() => go(dot)}
              />
            ))}
          </div>
        </>
      )}
    </section>
  );
}
