// When the focus engine is on: a key turns it on, the mouse turns it off, and
// the embedded client's signals move the navigation focus across. The shell
// mounts it once and tells it of each view switch.
import { useEffect, useRef } from 'react';
import { isNavigable } from './dom';
import { embedSeam } from './embed';
import { clearRing, focusElement, focusInitial, isSpatialActive, restoreFocusSoon } from './engine';
import * as S from './selectors';
import { state } from './state';
import './spatial.css';

const VIEW_RESTORE_MS = 120;
const GUIDE_FOCUS_MS = 70;
const GUIDE_FOCUS_TRIES = 12;
const PLAYING_CHANNEL = `.currently-playing :is(${S.CHANNEL}), .selected-channel :is(${S.CHANNEL})`;

/** Listens to the mouse and the embed for the page's life; answers the way to stop. */
export function startSpatialNavigation(): () => void {
  let last: { x: number; y: number } | null = null;
  const off = () => {
    if (isSpatialActive() || state.focused !== null) clearRing(false);
  };
  const moved = (event: MouseEvent) => {
    // Scrolling under a resting pointer reports it where it was: that is no mouse use. The first report only says
    // where the pointer rests, since a scroll the ring made may be what sent it.
    const same = last === null || (last.x === event.clientX && last.y === event.clientY);
    last = { x: event.clientX, y: event.clientY };
    if (event.isTrusted && !same) off();
  };
  const pressed = (event: Event) => {
    // The engine's own events (back closing a menu by a press on the page) are not the user's mouse.
    if (!event.isTrusted) return;
    if (state.embedFocus && !(event.target instanceof Element && event.target.closest(S.JELLYFIN_FRAME) !== null)) {
      state.embedFocus = false;
      void embedSeam().navigate('blur');
    }
    off();
  };
  window.addEventListener('mousemove', moved, { capture: true, passive: true });
  window.addEventListener('mousedown', pressed, { capture: true, passive: true });
  const byUser = (event: Event) => {
    if (event.isTrusted) off();
  };
  window.addEventListener('pointerdown', byUser, { capture: true, passive: true });
  window.addEventListener('wheel', byUser, { capture: true, passive: true });
  const stopSignals = embedSeam().listen({
    blur() {
      state.embedFocus = false;
      const toolbar = [...document.querySelectorAll<HTMLElement>(`${S.JELLYFIN_TOOLBAR} :is(input, button)`)].find((c) => isNavigable(c));
      if (toolbar !== undefined) focusElement(toolbar);
    },
    focusChild() {
      state.embedFocus = true;
      clearRing(true);
    },
  });
  return () => {
    window.removeEventListener('mousemove', moved, { capture: true });
    window.removeEventListener('mousedown', pressed, { capture: true });
    window.removeEventListener('pointerdown', byUser, { capture: true });
    window.removeEventListener('wheel', byUser, { capture: true });
    stopSignals();
  };
}

/** Entering the guide puts the ring on the playing channel, tried every 70 ms while the list draws. */
function focusPlayingChannelSoon(): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const attempt = (left: number) => {
    const row = [...document.querySelectorAll<HTMLElement>(PLAYING_CHANNEL)].find((c) => isNavigable(c));
    if (row !== undefined) focusElement(row);
    else if (left > 0) timer = setTimeout(() => attempt(left - 1), GUIDE_FOCUS_MS);
    else focusInitial();
  };
  attempt(GUIDE_FOCUS_TRIES);
  return () => clearTimeout(timer);
}

/**
 * The engine for the shell's life. After a view switch made while the engine
 * is in use, the ring goes to the new view: the playing channel in the guide,
 * else the view's remembered item.
 */
export function useSpatialNavigation(activeView: string): void {
  useEffect(() => startSpatialNavigation(), []);
  const shown = useRef(activeView);
  useEffect(() => {
    if (shown.current === activeView) return undefined;
    shown.current = activeView;
    // A mouse user's view switch shows no ring.
    if (!isSpatialActive()) return undefined;
    let stopGuide: (() => void) | undefined;
    const timer = setTimeout(() => {
      if (activeView === 'guide') stopGuide = focusPlayingChannelSoon();
      else restoreFocusSoon();
    }, VIEW_RESTORE_MS);
    return () => {
      clearTimeout(timer);
      stopGuide?.();
    };
  }, [activeView]);
}
