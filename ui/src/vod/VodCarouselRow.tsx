// One row of the VOD home view: a title and a sideways-scrolling line of
// poster cards, with buttons that move by three quarters of its width.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { itemIdOf, type VodItem, type VodKind } from './browse';
import { HoverTarget } from './HoverDetails';
import { MediaCard } from './MediaCard';

const END_TOLERANCE_PX = 2;
const PLACEHOLDERS = 8;

/** Scrolls a row by 75 % of its width, back or on. */
export function scrollRowBy(element: HTMLElement, direction: -1 | 1): void {
  element.scrollBy({ left: direction * element.clientWidth * 0.75, behavior: 'smooth' });
}

/** The row's scroll buttons and their state at the ends. */
export function RowScroller({ title, children, className = '' }: { title: string; children: ReactNode; className?: string }) {
  const { t } = useTranslation();
  const track = useRef<HTMLDivElement>(null);
  const [ends, setEnds] = useState({ start: true, end: false });
  const measure = () => {
    const element = track.current;
    if (element === null) return;
    const start = element.scrollLeft <= END_TOLERANCE_PX;
    const end = element.scrollLeft + element.clientWidth >= element.scrollWidth - END_TOLERANCE_PX;
    setEnds((current) => (current.start === start && current.end === end ? current : { start, end }));
  };
  useEffect(measure);
  return (
    <section className={`vod-row ${className}`} aria-label={title}>
      <header className="vod-row-head">
        <h3>{title}</h3>
        <div className="vod-row-buttons">
          <button type="button" aria-label={t('vod:scrollLeft')} disabled={ends.start} onClick={() => track.current && scrollRowBy(track.current, -1)}>
            ‹
          </button>
          <button type="button" aria-label={t('vod:scrollRight')} disabled={ends.end} onClick={() => track.current && scrollRowBy(track.current, 1)}>
            ›
          </button>
        </div>
      </header>
      <div className="vod-row-track" ref={track} onScroll={measure}>
        {children}
      </div>
    </section>
  );
}

export interface VodCarouselRowProps {
  title: string;
  items: readonly VodItem[];
  type: VodKind;
  onItemClick(item: VodItem): void;
  onRemove?(item: VodItem): void;
  cardSize?: 'small' | 'medium' | 'large';
  loading?: boolean;
  maxItems?: number;
  /** Item id -> watched percent. */
  progressMap?: ReadonlyMap<string, number>;
  isRecentlyWatched?: boolean;
  /** Item id -> the episode to continue. */
  episodeMap?: ReadonlyMap<string, { season: number; episode: number }>;
  onPlay?(item: VodItem): void;
  sourceNames?: ReadonlyMap<string, string>;
  /** Shows the hover card of each title (the row sits inside a hover provider). */
  hoverDetails?: boolean;
}

export function VodCarouselRow(props: VodCarouselRowProps) {
  const { items, loading, maxItems = 20 } = props;
  if (!loading && items.length === 0) return null;
  const shown = items.slice(0, maxItems);
  return (
    <RowScroller title={props.title}>
      {loading && shown.length === 0
        ? Array.from({ length: PLACEHOLDERS }, (_, i) => <div key={i} className="vod-row-card vod-row-placeholder" aria-hidden="true" />)
        : shown.map((item, index) => {
            const id = itemIdOf(item);
            const episode = props.episodeMap?.get(id);
            const card = (
                <MediaCard
                  item={item}
                  index={index}
                  type={props.type}
                  size={props.cardSize}
                  onClick={props.onItemClick}
                  onRemove={props.onRemove}
                  isRecentlyWatched={props.isRecentlyWatched}
                  progressPercent={props.progressMap?.get(id)}
                  seasonNum={episode?.season}
                  episodeNum={episode?.episode}
                  onPlayDirect={props.onPlay}
                  sourceName={props.sourceNames?.get(String(item.source_id ?? ''))}
                />
            );
            return props.hoverDetails ? (
              <HoverTarget key={`${id}:${index}`} item={item} type={props.type}>
                {card}
              </HoverTarget>
            ) : (
              <div key={`${id}:${index}`} className="vod-row-card">
                {card}
              </div>
            );
          })}
    </RowScroller>
  );
}
