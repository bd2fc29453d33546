// The strip of live scores over the player. It scrolls as a marquee when the
// scores do not fit, single matches can be hidden from a right-click menu,
// and a restore button appears at its right end while matches are hidden.
import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from 'react';
import { useTranslation } from 'react-i18next';
import { liveStatusLabel } from '../data/eventHelpers';
import type { SportsEvent } from '../data/types';
import { useSteadyEvents } from './useSteadyEvents';
import { WidgetGameCentre, type GameCentreActions } from './WidgetGameCentre';
import { hideEvent, marqueeDuration, readHiddenEvents, restoreHiddenEvents, tickerShows, winningSide, withoutHidden, type TickerMode } from './widgetRules';

export const MEASURE_DELAY_MS = 50;
export const RESTORE_ZONE_PX = 200;
export const ZONE_LEAVE_MS = 200;
export const STRIP_LEAVE_MS = 300;

export interface LiveSportsTickerProps {
  events: readonly SportsEvent[];
  mode: TickerMode;
  showControls: boolean;
  activeView: string;
  /** The channel actions of a game opened from the strip. */
  centre: GameCentreActions;
}

const sideName = (event: SportsEvent, side: 'home' | 'away') => {
  const team = side === 'home' ? event.homeTeam : event.awayTeam;
  return team.shortName || team.name;
};

function sameItem(a: { event: SportsEvent }, b: { event: SportsEvent }) {
  const x = a.event;
  const y = b.event;
  return (
    x.id === y.id && x.status === y.status && x.homeScore === y.homeScore && x.awayScore === y.awayScore && x.period === y.period &&
    x.timeElapsed === y.timeElapsed && x.league.name === y.league.name && sideName(x, 'home') === sideName(y, 'home') &&
    sideName(x, 'away') === sideName(y, 'away') && x.startTime.getTime() === y.startTime.getTime()
  );
}

interface TickerItemProps {
  event: SportsEvent;
  /** The second copy of a scrolling strip is not a stop of its own for the keyboard. */
  copy: boolean;
  onMenu(event: SportsEvent, x: number, y: number): void;
  onOpen(event: SportsEvent): void;
}

const LiveScoreTickerItem = memo(function LiveScoreTickerItem({ event, copy, onMenu, onOpen }: TickerItemProps) {
  const { t } = useTranslation();
  const winning = winningSide(event);
  const status = liveStatusLabel(event);
  return (
    <div
      className="ticker-item"
      role="listitem"
      data-event-id={event.id}
      tabIndex={copy ? -1 : 0}
      onClick={() => onOpen(event)}
      onKeyDown={(e) => {
        if (e.key !== 'Enter' && e.key !== ' ') return;
        e.preventDefault();
        onOpen(event);
      }}
      onContextMenu={(e) => {
        e.preventDefault();
        e.stopPropagation();
        onMenu(event, e.clientX, e.clientY);
      }}
    >
      <span className="ticker-league">{event.league.name}</span>
      <span className={winning === 'away' ? 'ticker-side winning' : 'ticker-side'}>
        <span className="ticker-team">{sideName(event, 'away')}</span>
        <span className="ticker-score">{event.awayScore ?? 0}</span>
      </span>
      <span className="ticker-vs">{t('sports:vs')}</span>
      <span className={winning === 'home' ? 'ticker-side winning' : 'ticker-side'}>
        <span className="ticker-score">{event.homeScore ?? 0}</span>
        <span className="ticker-team">{sideName(event, 'home')}</span>
      </span>
      {status !== '' && <span className="ticker-status">{status}</span>}
    </div>
  );
}, (a, b) => a.copy === b.copy && sameItem(a, b));

export function LiveSportsTicker({ events, mode, showControls, activeView, centre }: LiveSportsTickerProps) {
  const { t } = useTranslation();
  const steady = useSteadyEvents(events);
  const [hidden, setHidden] = useState<string[]>(readHiddenEvents);
  const [menu, setMenu] = useState<{ event: SportsEvent; x: number; y: number } | null>(null);
  const [restoreShown, setRestoreShown] = useState(false);
  const [duration, setDuration] = useState<number | null>(null);
  const [game, setGame] = useState<SportsEvent | null>(null);
  const strip = useRef<HTMLDivElement>(null);
  const track = useRef<HTMLDivElement>(null);
  const menuBox = useRef<HTMLDivElement>(null);
  const restoreTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const shown = withoutHidden(steady, hidden);
  const visible = tickerShows({ activeView, mode, showControls, count: shown.length });

  const measure = useCallback(() => {
    const items = track.current?.querySelectorAll<HTMLElement>('.ticker-slot:not(.ticker-copy-slot)');
    if (strip.current === null || items === undefined) return;
    setDuration(marqueeDuration([...items].map((item) => item.offsetWidth), strip.current.clientWidth));
  }, []);
  useLayoutEffect(() => {
    if (!visible) return;
    // Measured with the items drawn once, as they would stand still.
    setDuration(null);
    const timer = setTimeout(measure, MEASURE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [shown.length, visible, measure]);
  useEffect(() => {
    if (!visible) return;
    const again = () => {
      setDuration(null);
      setTimeout(measure, 0);
    };
    window.addEventListener('resize', again);
    return () => window.removeEventListener('resize', again);
  }, [visible, measure]);

  useEffect(() => {
    if (menu === null) return;
    const outside = (event: PointerEvent) => {
      if (!menuBox.current?.contains(event.target as Node)) setMenu(null);
    };
    const escape = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setMenu(null);
    };
    document.addEventListener('pointerdown', outside, true);
    window.addEventListener('keydown', escape);
    return () => {
      document.removeEventListener('pointerdown', outside, true);
      window.removeEventListener('keydown', escape);
    };
  }, [menu]);

  const cancelRestoreHide = () => {
    if (restoreTimer.current !== null) clearTimeout(restoreTimer.current);
    restoreTimer.current = null;
  };
  const hideRestoreIn = (ms: number) => {
    if (restoreTimer.current !== null) return;
    restoreTimer.current = setTimeout(() => {
      restoreTimer.current = null;
      setRestoreShown(false);
    }, ms);
  };
  useEffect(() => cancelRestoreHide, []);

  const restoreAll = () => {
    restoreHiddenEvents();
    setHidden([]);
    setMenu(null);
    setRestoreShown(false);
  };
  const onMenu = useCallback((event: SportsEvent, x: number, y: number) => setMenu({ event, x, y }), []);
  const onOpen = useCallback((event: SportsEvent) => setGame(event), []);

  // Leaving the player closes the game; the controls hiding under it do not.
  useEffect(() => {
    if (activeView !== 'none') setGame(null);
  }, [activeView]);
  const gameCentre = game !== null && <WidgetGameCentre event={game} onClose={() => setGame(null)} actions={centre} />;

  if (!visible) return gameCentre || null;
  const items = duration === null ? shown : [...shown, ...shown];
  const classes = ['live-sports-ticker'];
  if (!showControls) classes.push('controls-hidden');
  if (duration !== null) classes.push('marquee');
  return (
    <>
      <div
        className={classes.join(' ')}
        ref={strip}
        role="list"
        style={duration === null ? undefined : ({ '--marquee-duration': `${duration}s` } as CSSProperties)}
        onMouseMove={(e) => {
          if (hidden.length === 0 || strip.current === null) return;
          if (e.clientX >= strip.current.getBoundingClientRect().right - RESTORE_ZONE_PX) {
            cancelRestoreHide();
            setRestoreShown(true);
          } else hideRestoreIn(ZONE_LEAVE_MS);
        }}
        onMouseLeave={() => hideRestoreIn(STRIP_LEAVE_MS)}
      >
        <div className="ticker-track" ref={track}>
          {items.map((event, index) => (
            <div key={index < shown.length ? event.id : `copy-${event.id}`} className={index < shown.length ? 'ticker-slot' : 'ticker-slot ticker-copy-slot'} aria-hidden={index >= shown.length || undefined}>
              <LiveScoreTickerItem event={event} copy={index >= shown.length} onMenu={onMenu} onOpen={onOpen} />
            </div>
          ))}
        </div>
        {restoreShown && hidden.length > 0 && (
          <button
            type="button"
            className="ticker-restore"
            title={t('sports:restoreHiddenMatches')}
            onMouseEnter={cancelRestoreHide}
            onMouseLeave={() => hideRestoreIn(STRIP_LEAVE_MS)}
            onClick={restoreAll}
          >
            {t('sports:restoreCount', { count: hidden.length })}
          </button>
        )}
      </div>
      {menu !== null && (
        <div className="ticker-menu" role="menu" ref={menuBox} style={{ top: menu.y, left: menu.x }}>
          <button
            type="button"
            role="menuitem"
            onClick={() => {
              setHidden(hideEvent(menu.event.id));
              setMenu(null);
            }}
          >
            {t('sports:hideMatch')}
          </button>
          {hidden.length > 0 && (
            <>
              <div className="ticker-menu-separator" role="separator" />
              <button type="button" role="menuitem" onClick={restoreAll}>
                {t('sports:restoreAllHidden')}
              </button>
            </>
          )}
        </div>
      )}
      {gameCentre}
    </>
  );
}
