import { act, cleanup, render } from '@testing-library/react';
import { useRef } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createScrollMotion, FAST_PX_PER_MS, HOLD_MS, LEAVING_MS, leavesWithin, REST_MS, ScrollMotionContext, useBlocksDrawn, type ScrollMotion } from './laneDeferral';

function Lane({ always = false }: { always?: boolean }) {
  const row = useRef<HTMLSpanElement | null>(null);
  return <span ref={row}>{useBlocksDrawn(row, always) ? 'blocks' : 'held'}</span>;
}

/** An intersection observer the test moves: `enter()` brings every watched element into view. */
class FakeViewObserver {
  static all: FakeViewObserver[] = [];
  readonly watched = new Set<Element>();
  constructor(private readonly callback: IntersectionObserverCallback) {
    FakeViewObserver.all.push(this);
  }
  observe(element: Element) {
    this.watched.add(element);
  }
  unobserve(element: Element) {
    this.watched.delete(element);
  }
  disconnect() {
    this.watched.clear();
  }
  /** `at`: the lanes' top edge in the view when seen, over a view from 0 to 800 px; no bounds without it. */
  static enter(at?: number) {
    const bounds = at === undefined ? {} : { boundingClientRect: { top: at, bottom: at + 57 }, rootBounds: { top: 0, bottom: 800 } };
    for (const observer of FakeViewObserver.all) {
      const entries = [...observer.watched].map((target) => ({ target, isIntersecting: true, ...bounds }) as unknown as IntersectionObserverEntry);
      if (entries.length > 0) observer.callback(entries, observer as unknown as IntersectionObserver);
    }
  }
}

function lane(motion: ScrollMotion | null, always = false) {
  const tree = (hold: boolean) => (
    <ScrollMotionContext.Provider value={motion}>
      <Lane always={hold} />
    </ScrollMotionContext.Provider>
  );
  const view = render(tree(always));
  return { state: () => view.container.textContent, setAlways: (hold: boolean) => view.rerender(tree(hold)) };
}

/** Scrolls `step` px every 16 ms for `frames` frames, starting at `from`; returns the last position. */
function scroll(motion: ScrollMotion, frames: number, step: number, from = 0): number {
  let top = from;
  for (let i = 0; i < frames; i++) {
    vi.advanceTimersByTime(16);
    top += step;
    motion.moved(top);
  }
  return top;
}

describe('scroll motion', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    ['120 px a frame', 120, true],
    ['a step just over the limit', Math.ceil(FAST_PX_PER_MS * 16) + 1, true],
    ['a slow drag of 4 px a frame', 4, false],
    ['still', 0, false],
  ])('%s is fast: %s', (_name, step, fast) => {
    const motion = createScrollMotion();
    motion.moved(0);
    scroll(motion, 5, step);
    expect(motion.isFast()).toBe(fast);
  });

  it('tells the waiting lanes once when the scroll slows down, and again only after a new fast stretch', () => {
    const motion = createScrollMotion();
    const slow = vi.fn();
    motion.moved(0);
    let top = scroll(motion, 3, 120);
    motion.onSlow(slow);
    top = scroll(motion, 1, 2, top);
    expect(slow).toHaveBeenCalledTimes(1);
    top = scroll(motion, 1, 2, top);
    expect(slow).toHaveBeenCalledTimes(1);
    motion.onSlow(slow);
    scroll(motion, 2, 120, top);
    expect(slow).toHaveBeenCalledTimes(1);
  });

  it('is at rest when no scroll comes for a while after a fast one', () => {
    const motion = createScrollMotion();
    const slow = vi.fn();
    motion.moved(0);
    scroll(motion, 3, 240);
    motion.onSlow(slow);
    vi.advanceTimersByTime(REST_MS - 1);
    expect(slow).not.toHaveBeenCalled();
    expect(motion.isFast()).toBe(true);
    vi.advanceTimersByTime(1);
    expect(slow).toHaveBeenCalledTimes(1);
    expect(motion.isFast()).toBe(false);
  });

  it('a jump within one clock tick counts as fast', () => {
    const motion = createScrollMotion(() => 1000);
    motion.moved(0);
    motion.moved(3000);
    expect(motion.isFast()).toBe(true);
  });
});

describe('a lane leaving the view', () => {
  const seen = { lane: { top: 700, bottom: 757 }, view: { top: 0, bottom: 800 } };
  it.each([
    // 3 px a ms: leaving within 100 ms is within 300 px of the edge it goes to.
    ['going down, near the top edge', 700, 3, true],
    ['going down, well inside', 300, 3, false],
    ['going up, near the bottom edge', -20, -3, true],
    ['going up after a stretch down, well inside', 400, -3, false],
    ['standing still', 740, 0, false],
  ])('%s: %s', (_name, scrolled, velocity, leaves) => {
    expect(leavesWithin(seen, scrolled, velocity, 100)).toBe(leaves);
  });
});

describe('a lane’s blocks', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    FakeViewObserver.all = [];
    vi.stubGlobal('IntersectionObserver', FakeViewObserver);
  });
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  /** A motion over a viewport, scrolled fast (a lane created now is held), and `go` scrolling it on, inside act. */
  function fastMotion() {
    const motion = createScrollMotion();
    motion.setViewport(document.body);
    motion.moved(0);
    let top = scroll(motion, 3, 120);
    const go = (frames: number, step = 120) => act(() => {
      top = scroll(motion, frames, step, top);
    });
    return { motion, go };
  }

  it('are drawn at once when the list is at rest, moving slowly, or has no motion to follow', () => {
    const motion = createScrollMotion();
    motion.moved(0);
    scroll(motion, 4, 3);
    expect(lane(motion).state()).toBe('blocks');
    expect(lane(null).state()).toBe('blocks');
  });

  it('wait while the scroll stays fast, and are drawn once the lane has been in view for the hold', () => {
    const { motion, go } = fastMotion();
    const row = lane(motion);
    expect(row.state()).toBe('held');
    // Among the rows drawn beyond the screen, the hold has not begun.
    go(20);
    expect(row.state()).toBe('held');
    act(() => FakeViewObserver.enter());
    go(Math.floor((HOLD_MS - 1) / 16));
    expect(row.state()).toBe('held');
    go(1);
    expect(row.state()).toBe('blocks');
  });

  it('count the hold from the lane’s own first moment in view', () => {
    const { motion, go } = fastMotion();
    const first = lane(motion);
    act(() => FakeViewObserver.enter());
    // Half the hold later, a second lane comes into view; the scroll goes on until the first one's hold is over.
    const half = Math.ceil(HOLD_MS / 32);
    go(half);
    const second = lane(motion);
    act(() => FakeViewObserver.enter());
    go(Math.ceil(HOLD_MS / 16) - half);
    expect(first.state()).toBe('blocks');
    expect(second.state()).toBe('held');
  });

  it('wait on when the hold ends with the lane about to leave the view, until the scroll slows down', () => {
    // 120 px every 16 ms: the lane seen at the bottom edge is near the top when its hold ends.
    const { motion, go } = fastMotion();
    const row = lane(motion);
    act(() => FakeViewObserver.enter(780));
    go(Math.ceil(HOLD_MS / 16) + Math.ceil(LEAVING_MS / 16));
    expect(row.state()).toBe('held');
    go(1, 5);
    expect(row.state()).toBe('blocks');
  });

  it('are drawn when the hold ends with the lane still well inside the view', () => {
    // 20 px every 16 ms: fast, but the lane has moved only about 200 px of the 800 by then.
    const { motion, go } = fastMotion();
    const row = lane(motion);
    act(() => FakeViewObserver.enter(780));
    go(Math.ceil(HOLD_MS / 16), 20);
    expect(row.state()).toBe('blocks');
  });

  it('are drawn as soon as the scroll slows down, before the hold ends', () => {
    const { motion, go } = fastMotion();
    const row = lane(motion);
    go(1, 5);
    expect(row.state()).toBe('blocks');
  });

  it('of the row with the cursor are drawn at once, and stay when the cursor moves on', () => {
    const { motion, go } = fastMotion();
    const row = lane(motion, true);
    expect(row.state()).toBe('blocks');
    go(1);
    row.setAlways(false);
    expect(row.state()).toBe('blocks');
    go(20);
    expect(row.state()).toBe('blocks');
  });

  it('once drawn stay drawn through a new fast scroll', () => {
    const motion = createScrollMotion();
    motion.moved(0);
    const row = lane(motion);
    expect(row.state()).toBe('blocks');
    act(() => {
      scroll(motion, 10, 240);
    });
    expect(row.state()).toBe('blocks');
  });
});
