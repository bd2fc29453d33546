// While the guide scrolls fast, a lane that has just come in draws its channel
// cell at once and its programme blocks a little later: laying out and painting
// the blocks of every lane that passes by costs the scroll its frames, and most
// of them are gone again before anyone could read them. A held lane draws its
// blocks once it has been in view for HOLD_MS, or as soon as the scroll slows
// down, whichever comes first; a lane that comes in while the list is at rest or
// moving slowly draws them at once, and blocks once drawn stay. The hold counts
// from the lane's first moment in view, not from its creation among the rows
// drawn beyond the screen: a lane that only passes through the view during a
// fast scroll is gone before its blocks are due, and so is one that, when its
// hold ends, is about to leave the view at the speed the list moves (on a busy
// machine the frames come slower and a lane passing by stays in view longer).
import { createContext, useContext, useEffect, useState, type RefObject } from 'react';

/** How long a lane that came in during a fast scroll waits in view for its blocks, at most. */
export const HOLD_MS = 150;
/** A scroll faster than this (px per ms, about 17 px a frame) is fast. */
export const FAST_PX_PER_MS = 1;
/** Without a scroll event for this long the list is at rest. */
export const REST_MS = 80;
/** A held lane that would leave the view within this long at the list's speed waits on, and is looked at again then. */
export const LEAVING_MS = 100;

/** Where a lane was when first seen in view, against the view's edges (client pixels). */
export interface SeenInView {
  lane: { top: number; bottom: number };
  view: { top: number; bottom: number };
}

/**
 * Whether a lane seen in view at `seen`, the list scrolled `scrolled` px since (down is positive), leaves the view
 * within `ms` at `velocity` (px per ms, down is positive): at its top edge going down, at its bottom edge going up.
 */
export function leavesWithin(seen: SeenInView, scrolled: number, velocity: number, ms: number): boolean {
  if (velocity > 0) return seen.lane.bottom - scrolled - seen.view.top < velocity * ms;
  if (velocity < 0) return seen.view.bottom - (seen.lane.top - scrolled) < -velocity * ms;
  return false;
}

export interface ScrollMotion {
  /** A scroll position seen at a time (the scroll event's). */
  moved(top: number, at?: number): void;
  /** True while the list scrolls fast. */
  isFast(): boolean;
  /** The last scroll position seen; null before the first. */
  position(): number | null;
  /** The speed between the last two positions, px per ms, down positive; 0 when not known. */
  velocity(): number;
  /** Calls back once the list stops scrolling fast; returns the unsubscribe. */
  onSlow(callback: () => void): () => void;
  /** The scrolling element whose view the lanes come into. */
  setViewport(element: Element | null): void;
  /**
   * Calls back once the element is first seen in the view, with where it was (null at once without a viewport or an
   * intersection observer to tell, or when the observer gave no bounds); returns the unsubscribe.
   */
  onInView(element: Element, callback: (seen: SeenInView | null) => void): () => void;
  dispose(): void;
}

/** Follows a list's scroll positions and tells when it moves fast and when it slows down again. */
export function createScrollMotion(now: () => number = () => Date.now()): ScrollMotion {
  let viewObserver: IntersectionObserver | null = null;
  const seen = new Map<Element, (where: SeenInView | null) => void>();
  let last: { top: number; at: number } | null = null;
  let fast = false;
  let speed = 0;
  let restTimer: ReturnType<typeof setTimeout> | undefined;
  const waiting = new Set<() => void>();
  const slowDown = () => {
    if (!fast) return;
    fast = false;
    const callbacks = [...waiting];
    waiting.clear();
    for (const callback of callbacks) callback();
  };
  return {
    moved(top, at = now()) {
      if (last !== null && at > last.at) {
        speed = (top - last.top) / (at - last.at);
        if (Math.abs(speed) > FAST_PX_PER_MS) fast = true;
        else slowDown();
      } else if (last !== null && top !== last.top) {
        // Two positions within one clock tick: a jump, taken as fast until the next one tells otherwise.
        fast = true;
        speed = 0;
      }
      last = { top, at };
      clearTimeout(restTimer);
      restTimer = setTimeout(slowDown, REST_MS);
    },
    isFast: () => fast,
    position: () => last?.top ?? null,
    velocity: () => speed,
    onSlow(callback) {
      waiting.add(callback);
      return () => waiting.delete(callback);
    },
    setViewport(element) {
      viewObserver?.disconnect();
      viewObserver = null;
      if (element === null || typeof IntersectionObserver === 'undefined') return;
      viewObserver = new IntersectionObserver((entries) => {
        for (const entry of entries) {
          const callback = entry.isIntersecting ? seen.get(entry.target) : undefined;
          if (callback === undefined) continue;
          seen.delete(entry.target);
          viewObserver?.unobserve(entry.target);
          const { boundingClientRect: lane, rootBounds: view } = entry;
          callback(lane && view ? { lane: { top: lane.top, bottom: lane.bottom }, view: { top: view.top, bottom: view.bottom } } : null);
        }
      }, { root: element });
      for (const target of seen.keys()) viewObserver.observe(target);
    },
    onInView(element, callback) {
      if (viewObserver === null) {
        callback(null);
        return () => undefined;
      }
      seen.set(element, callback);
      viewObserver.observe(element);
      return () => {
        if (seen.delete(element)) viewObserver?.unobserve(element);
      };
    },
    dispose() {
      clearTimeout(restTimer);
      waiting.clear();
      viewObserver?.disconnect();
      viewObserver = null;
      seen.clear();
    },
  };
}

export const ScrollMotionContext = createContext<ScrollMotion | null>(null);

/**
 * Whether a lane (the element `lane` points to) draws its programme blocks: at once when it comes in while the
 * list is not scrolling fast, or when `always` (the lane holds the grid's cursor); else once it has been in view
 * for HOLD_MS or the scroll slows down. Once true, it stays true for the lane's life.
 */
export function useBlocksDrawn(lane: RefObject<Element | null>, always: boolean): boolean {
  const motion = useContext(ScrollMotionContext);
  const [drawn, setDrawn] = useState(() => motion === null || !motion.isFast());
  const shown = drawn || always;
  useEffect(() => {
    if (shown || motion === null) return undefined;
    const show = () => setDrawn(true);
    let timer: ReturnType<typeof setTimeout> | undefined;
    const unseen = lane.current === null ? () => undefined : motion.onInView(lane.current, (seen) => {
      // Positions come from the scroll events, so judging where the lane is now reads no layout.
      const from = motion.position();
      const due = () => {
        const leaving = seen !== null && from !== null && motion.isFast()
          && leavesWithin(seen, (motion.position() ?? from) - from, motion.velocity(), LEAVING_MS);
        if (leaving) timer = setTimeout(due, LEAVING_MS);
        else show();
      };
      timer = setTimeout(due, HOLD_MS);
    });
    const unsubscribe = motion.onSlow(show);
    return () => {
      clearTimeout(timer);
      unseen();
      unsubscribe();
    };
  }, [shown, motion, lane]);
  // A lane that held the cursor keeps its blocks after the cursor moves on.
  useEffect(() => {
    if (always && !drawn) setDrawn(true);
  }, [always, drawn]);
  return shown;
}
