// Where a grid was scrolled to, per list, so that leaving a category (for a
// detail page, another category or the player) and coming back finds the same
// titles. Positions live in memory only: a reload of the interface starts
// every list at its top.
import { useCallback, useEffect, useRef, type RefObject } from 'react';

interface Position {
  top: number;
  max: number;
}

const positions = new Map<string, Position>();

/** Within this many pixels of the bottom a list was read to its end; it keeps to the end as more rows arrive. */
export const BOTTOM_SLACK_PX = 4;
const MAX_RESTORE_FRAMES = 300;
const MAX_WAIT_FRAMES = 600;
const STABLE_FRAMES = 2;

/** The key of a browse grid's position. */
export function gridScrollKey(kind: string, categoryId: string | null, search: string): string {
  return `vod:${kind}:${categoryId === null ? 'all' : `cat:${categoryId}`}:q:${search}`;
}

/** Forgets every position (for tests; the interface itself never needs it). */
export function clearScrollPositions(): void {
  positions.clear();
}

export function useScrollRestore(
  key: string,
  scrollRef: RefObject<HTMLElement | null>,
  ready: boolean,
  onNoSavedPosition?: () => void,
): () => void {
  const keyRef = useRef(key);
  keyRef.current = key;
  const noSaved = useRef(onNoSavedPosition);
  noSaved.current = onNoSavedPosition;
  // While restoring: the top last applied, so a scroll to anywhere else is the user's.
  const applied = useRef<number | null>(null);
  // Until the list of this key is shown and restored, scroll events are the
  // browser fitting the old position to new content, not a place to keep.
  const settling = useRef(true);
  const lastKey = useRef(key);
  if (lastKey.current !== key || !ready) settling.current = true;
  lastKey.current = key;

  useEffect(() => {
    if (!ready) return undefined;
    let frame = 0;
    let waited = 0;
    let stable = 0;
    let lastHeight = -1;
    let handle = 0;
    const saved = positions.get(key);
    const finish = () => {
      applied.current = null;
      settling.current = false;
    };
    const step = () => {
      const element = scrollRef.current;
      if (element === null) {
        waited += 1;
        if (waited < MAX_WAIT_FRAMES) handle = requestAnimationFrame(step);
        return;
      }
      if (saved === undefined || saved.top <= 0) {
        finish();
        noSaved.current?.();
        return;
      }
      // The user scrolled elsewhere while the position was being restored: theirs wins.
      if (applied.current !== null && Math.abs(element.scrollTop - applied.current) > 1) return finish();
      applied.current ??= element.scrollTop;
      frame += 1;
      const max = element.scrollHeight - element.clientHeight;
      if (saved.max - saved.top <= BOTTOM_SLACK_PX) {
        element.scrollTop = max;
        applied.current = element.scrollTop;
        stable = element.scrollHeight === lastHeight ? stable + 1 : 0;
        lastHeight = element.scrollHeight;
        if (stable >= STABLE_FRAMES) return finish();
      } else if (max >= saved.top) {
        element.scrollTop = saved.top;
        applied.current = element.scrollTop;
        if (Math.abs(element.scrollTop - saved.top) <= 1) return finish();
      }
      if (frame >= MAX_RESTORE_FRAMES) return finish();
      handle = requestAnimationFrame(step);
    };
    applied.current = null;
    handle = requestAnimationFrame(step);
    return () => {
      cancelAnimationFrame(handle);
      applied.current = null;
    };
  }, [key, ready, scrollRef]);

  return useCallback(() => {
    const element = scrollRef.current;
    if (element === null || settling.current) return;
    const top = element.scrollTop;
    const max = element.scrollHeight - element.clientHeight;
    if (top > 0 || max > 0) positions.set(keyRef.current, { top, max });
  }, [scrollRef]);
}
