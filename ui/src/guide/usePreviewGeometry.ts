// Keeps the desktop's video where the preview pane is: the pane's rectangle is
// measured whenever it may have moved and sent in device pixels with
// `mpv_set_geometry` when it changed (or when a send is forced, since the
// desktop may have lost it: focus changes, a window move).
// One call is in flight at a time: what is asked meanwhile is measured again
// and sent once that call has ended, so a drag never queues stale rectangles
// in the desktop. Size changes are merged into one measurement per frame.
import { useEffect, useRef } from 'react';
import { invoke, listen, type UnlistenFn } from '../bridge';
import { Bridge, reportVideoPlace } from '../player';
import { physicalRect, type Rect } from './liveRules';

const FOCUS_RESENDS_MS = [50, 150, 300, 600, 1000];
const MOVE_SETTLE_MS = 100;
const SETTLE_LIMIT_MS = 2_000;
const UNFOCUSED_RESEND_MS = 1_000;

export function usePreviewGeometry(
  video: HTMLElement | null,
  visible: boolean,
  layout: string,
  onRect?: (rect: Rect | null) => void,
): void {
  const last = useRef<string | null>(null);
  const report = useRef(onRect);
  report.current = onRect;

  useEffect(() => {
    if (!visible || video === null) return undefined;
    Bridge.setProperties({ 'video-zoom': 0, 'video-align-x': 0, 'video-align-y': 0, keepaspect: true }).catch(() => undefined);
    let gone = false;
    const timers = new Set<ReturnType<typeof setTimeout>>();
    const later = (ms: number, run: () => void) => {
      const timer = setTimeout(() => {
        timers.delete(timer);
        if (!gone) run();
      }, ms);
      timers.add(timer);
    };

    let inFlight = false;
    // A send asked for while a call runs: null for none, else whether any of them was forced.
    let queued: boolean | null = null;
    const send = (force: boolean): string | null => {
      if (inFlight) {
        queued = queued === true || force;
        return last.current;
      }
      const box = video.getBoundingClientRect();
      if (box.width <= 0 || box.height <= 0) return null;
      const rect = { left: box.left, top: box.top, width: box.width, height: box.height };
      report.current?.(rect);
      reportVideoPlace(rect);
      const physical = physicalRect(rect, window.devicePixelRatio || 1);
      const key = JSON.stringify(physical);
      if (force || key !== last.current) {
        last.current = key;
        inFlight = true;
        invoke('mpv_set_geometry', physical)
          .catch(() => undefined)
          .finally(() => {
            inFlight = false;
            const again = queued;
            queued = null;
            if (again !== null && !gone) send(again);
          });
      }
      return key;
    };

    // Right after mounting the layout settles: every frame for up to two seconds, until three frames agree.
    const started = performance.now();
    let frame = 0;
    let same = 0;
    let previous: string | null = null;
    const settle = () => {
      const key = send(true);
      same = key !== null && key === previous ? same + 1 : 0;
      previous = key;
      if (same < 2 && performance.now() - started < SETTLE_LIMIT_MS) frame = requestAnimationFrame(settle);
    };
    frame = requestAnimationFrame(settle);

    let resizeFrame = 0;
    const onResize = () => {
      cancelAnimationFrame(resizeFrame);
      resizeFrame = requestAnimationFrame(() => send(false));
    };
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(onResize);
    observer?.observe(video);
    const grandparent = video.parentElement?.parentElement;
    if (grandparent) observer?.observe(grandparent);

    const burst = () => {
      send(true);
      for (const ms of FOCUS_RESENDS_MS) later(ms, () => send(true));
    };
    let moveTimer: ReturnType<typeof setTimeout> | null = null;
    const onMove = () => {
      if (moveTimer !== null) clearTimeout(moveTimer);
      moveTimer = setTimeout(() => {
        moveTimer = null;
        if (!gone) send(true);
      }, MOVE_SETTLE_MS);
    };
    const poll = setInterval(() => {
      if (document.hidden || !document.hasFocus()) send(true);
    }, UNFOCUSED_RESEND_MS);

    window.addEventListener('resize', onResize);
    // A view that slides in moves the pane without resizing it: measure again when its animation ends.
    document.addEventListener('transitionend', onResize, true);
    document.addEventListener('animationend', onResize, true);
    window.addEventListener('focus', burst);
    window.addEventListener('blur', burst);
    document.addEventListener('visibilitychange', burst);
    // Nothing is sent while the window moves: one forced send once it has stopped.
    let unlistenMove: UnlistenFn | null = null;
    listen('zelmo://window-moved', onMove)
      .then((stop) => {
        if (gone) stop();
        else unlistenMove = stop;
      })
      .catch(() => undefined);
    return () => {
      gone = true;
      cancelAnimationFrame(frame);
      cancelAnimationFrame(resizeFrame);
      observer?.disconnect();
      for (const timer of timers) clearTimeout(timer);
      if (moveTimer !== null) clearTimeout(moveTimer);
      clearInterval(poll);
      window.removeEventListener('resize', onResize);
      document.removeEventListener('transitionend', onResize, true);
      document.removeEventListener('animationend', onResize, true);
      window.removeEventListener('focus', burst);
      window.removeEventListener('blur', burst);
      document.removeEventListener('visibilitychange', burst);
      unlistenMove?.();
      last.current = null;
      report.current?.(null);
      reportVideoPlace(null);
      if (layout === 'main') invoke('mpv_set_geometry', { x: 0, y: 0, width: 0, height: 0 }).catch(() => undefined);
    };
  }, [video, visible, layout]);
}
