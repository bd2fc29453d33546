// The hover card of the catalogue rows: a moment after the pointer rests on a
// card, the addon's meta of the title (and, with a metadata key, four cast
// members with photos) beside it. The texts are shown as text only.
import { createContext, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { fetchAddonMeta } from '../addons';
import type { VodItem, VodKind } from './browse';
import { readInstalledAddons } from './cinemeta';
import { castInitials, HOVER_CARD_WIDTH, hoverCardPlacement, seasonsAndEpisodes, type Placement } from './hoverDetails';
import { getTmdbApiKey, getTmdbClient, tmdbImageUrl } from './metadataService';
import './discovery.css';

const SHOW_DELAY_MS = 300;
const HIDE_DELAY_MS = 200;
const DISABLED_ATTRIBUTE = 'data-hover-details-disabled';

interface Hover {
  /** The pointer rests on a card. */
  enter(item: VodItem, type: VodKind, card: HTMLElement, pointerY?: number): void;
  leave(): void;
  /** A click on a card hides the card at once. */
  dismiss(): void;
}

const HoverContext = createContext<Hover | null>(null);

export function useStremioHover(): Hover {
  const hover = useContext(HoverContext);
  if (hover === null) throw new Error('useStremioHover must be used within a StremioHoverProvider');
  return hover;
}

interface Shown {
  item: VodItem;
  type: VodKind;
  placement: Placement;
  meta: Record<string, unknown> | null;
  cast: { name: string; photo?: string }[];
}

const metaIdOf = (item: VodItem) => String(item.stream_id ?? item.series_id ?? '').replace(/^cinemeta-(movie|series)-/, '');
const text = (value: unknown) => (typeof value === 'string' ? value.trim() : typeof value === 'number' ? String(value) : '');

async function castOf(item: VodItem, type: VodKind, meta: Record<string, unknown> | null): Promise<{ name: string; photo?: string }[]> {
  const key = getTmdbApiKey();
  if (key !== undefined) {
    const client = getTmdbClient(key);
    const kind = type === 'movie' ? 'movie' : 'tv';
    const year = Number.parseInt(text(item.year), 10);
    const found = (await client.search(kind, text(item.title || item.name), Number.isFinite(year) ? year : undefined))[0];
    if (found !== undefined) {
      const credits = await client.credits(kind, found.id);
      return (credits.cast ?? []).slice(0, 4).map((c) => ({ name: c.name, photo: tmdbImageUrl(c.profile_path, 'w185') }));
    }
  }
  const names = Array.isArray(meta?.cast) ? (meta.cast as unknown[]).filter((n): n is string => typeof n === 'string') : [];
  return names.slice(0, 4).map((name) => ({ name }));
}

export function HoverDetailsProvider({ children }: { children: ReactNode }) {
  const [shown, setShown] = useState<Shown | null>(null);
  const showTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const hideTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const newest = useRef(0);
  const [disabled, setDisabled] = useState(() => document.documentElement.hasAttribute(DISABLED_ATTRIBUTE));
  useEffect(() => {
    const watch = new MutationObserver(() => setDisabled(document.documentElement.hasAttribute(DISABLED_ATTRIBUTE)));
    watch.observe(document.documentElement, { attributes: true, attributeFilter: [DISABLED_ATTRIBUTE] });
    return () => watch.disconnect();
  }, []);
  useEffect(() => () => {
    clearTimeout(showTimer.current);
    clearTimeout(hideTimer.current);
  }, []);

  const hover = useMemo<Hover>(() => {
    const hide = () => {
      clearTimeout(showTimer.current);
      newest.current += 1;
      setShown(null);
    };
    return {
      enter(item, type, card, pointerY) {
        clearTimeout(hideTimer.current);
        clearTimeout(showTimer.current);
        showTimer.current = setTimeout(() => {
          const asked = ++newest.current;
          const zoom = Number.parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--app-zoom')) || 1;
          const placement = hoverCardPlacement(card.getBoundingClientRect(), pointerY, { width: window.innerWidth, height: window.innerHeight }, zoom);
          setShown({ item, type, placement, meta: null, cast: [] });
          void (async () => {
            const meta = await fetchAddonMeta(readInstalledAddons(), type, metaIdOf(item)).catch(() => null);
            if (asked !== newest.current) return;
            setShown((current) => (current === null ? null : { ...current, meta }));
            const cast = await castOf(item, type, meta).catch(() => []);
            if (asked === newest.current) setShown((current) => (current === null ? null : { ...current, cast }));
          })();
        }, SHOW_DELAY_MS);
      },
      leave() {
        clearTimeout(showTimer.current);
        clearTimeout(hideTimer.current);
        hideTimer.current = setTimeout(hide, HIDE_DELAY_MS);
      },
      dismiss: hide,
    };
  }, []);

  return (
    <HoverContext.Provider value={hover}>
      {children}
      {shown !== null && !disabled && (
        <HoverDetailsCard shown={shown} onEnter={() => clearTimeout(hideTimer.current)} onLeave={hover.leave} />
      )}
    </HoverContext.Provider>
  );
}

function HoverDetailsCard({ shown, onEnter, onLeave }: { shown: Shown; onEnter(): void; onLeave(): void }) {
  const { t } = useTranslation();
  const { item, meta, type, placement } = shown;
  const name = text(meta?.name) || text(item.title || item.name);
  const year = text(meta?.year) || text(item.year);
  const counts = type === 'series' ? seasonsAndEpisodes(meta?.videos) : null;
  const runtime = text(meta?.runtime) || text(item._cinemetaRuntime);
  const rating = Number(meta?.imdbRating ?? item.rating);
  const genres = Array.isArray(meta?.genres) ? (meta.genres as unknown[]).map(text).filter(Boolean) : text(item.genre).split(',').map((g) => g.trim()).filter(Boolean);
  const plot = text(meta?.description) || text(item.plot);
  return (
    <aside
      className="vod-hover-card"
      role="tooltip"
      style={{ left: placement.left, top: placement.top, bottom: placement.bottom, maxHeight: placement.maxHeight, width: HOVER_CARD_WIDTH }}
      onMouseEnter={onEnter}
      onMouseLeave={onLeave}
    >
      <h4>{name}</h4>
      <p className="vod-hover-facts">
        {year !== '' && <span>{year}</span>}
        {counts !== null ? (
          <span>{`${t('stremio:seasonsCount', { count: counts.seasons })} - ${t('stremio:episodesCount', { count: counts.episodes })}`}</span>
        ) : (
          runtime !== '' && <span>{runtime}</span>
        )}
        {Number.isFinite(rating) && rating > 0 && <span className="vod-hover-rating">★ {rating.toFixed(1)}</span>}
      </p>
      {genres.length > 0 && <p className="vod-hover-genres">{genres.join(' · ')}</p>}
      <h5>{t('stremio:plot')}</h5>
      <p className="vod-hover-plot">{plot || t('stremio:noPlotSynopsis')}</p>
      <h5>{t('stremio:cast')}</h5>
      {shown.cast.length === 0 ? (
        <p className="vod-hover-plot">{t('stremio:noCastInfo')}</p>
      ) : (
        <ul className="vod-hover-cast">
          {shown.cast.map((member) => (
            <li key={member.name}>
              {member.photo ? <img src={member.photo} alt="" /> : <span className="vod-hover-initials">{castInitials(member.name)}</span>}
              <span>{member.name}</span>
            </li>
          ))}
        </ul>
      )}
    </aside>
  );
}

/** A card of a catalogue row that shows its hover card. */
export function HoverTarget({ item, type, children }: { item: VodItem; type: VodKind; children: ReactNode }) {
  const hover = useStremioHover();
  return (
    <div
      className="vod-row-card"
      onMouseEnter={(event) => hover.enter(item, type, event.currentTarget, event.clientY)}
      onMouseLeave={hover.leave}
      onClickCapture={hover.dismiss}
    >
      {children}
    </div>
  );
}
