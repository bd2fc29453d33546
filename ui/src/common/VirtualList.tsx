// A vertical list that creates only the rows near the visible part of its
// scroll container. Rows have measured heights: each starts at the estimate
// and takes its real height once rendered, moving the rows after it.
import {
  forwardRef,
  useCallback,
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useMemo,
  useReducer,
  useRef,
  useState,
  type CSSProperties,
  type ReactNode,
  type RefObject,
} from 'react';

export interface VirtualItem {
  index: number;
  start: number;
  size: number;
}

export type ScrollAlign = 'start' | 'center' | 'end' | 'auto';

export interface VirtualListHandle {
  scrollToIndex(options: { index: number; align?: ScrollAlign; behavior?: 'auto' | 'smooth' }): void;
  getVirtualItems(): VirtualItem[];
}

export interface VirtualListProps<T> {
  items: readonly T[];
  scrollRef?: RefObject<HTMLElement | null>;
  estimateItemHeight?: number | ((index: number) => number);
  overscan?: number;
  renderItem: (item: T, index: number) => ReactNode;
  getKey?: (item: T, index: number) => string | number;
  className?: string;
  style?: CSSProperties;
  onRangeChange?: (range: { startIndex: number; endIndex: number }) => void;
  onVirtualItemsChange?: (items: VirtualItem[]) => void;
}

const DEFAULT_ESTIMATE = 52;
const DEFAULT_OVERSCAN = 5;

/** The element that scrolls the list: the nearest ancestor below the body whose vertical overflow scrolls, else the parent. */
export function findScrollContainer(element: HTMLElement): HTMLElement | null {
  const parent = element.parentElement;
  for (let node = parent; node !== null && node !== document.body; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY;
    if (overflow === 'auto' || overflow === 'scroll') return node;
  }
  return parent;
}

/** Row offsets: `starts[i]` is row i's top, `starts[n]` the total height. */
export function rowStarts(count: number, sizeOf: (index: number) => number): Float64Array {
  const starts = new Float64Array(count + 1);
  for (let i = 0; i < count; i++) starts[i + 1] = starts[i] + sizeOf(i);
  return starts;
}

/** The first row whose bottom lies below `offset`. */
function rowAt(starts: Float64Array, offset: number): number {
  let low = 0;
  let high = starts.length - 2;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (starts[mid + 1] <= offset) low = mid + 1;
    else high = mid;
  }
  return Math.max(0, low);
}

/** The rendered index range for a viewport over the list, overscan included. */
export function visibleRange(starts: Float64Array, top: number, height: number, overscan: number): { startIndex: number; endIndex: number } {
  const count = starts.length - 1;
  if (count === 0) return { startIndex: 0, endIndex: -1 };
  const first = rowAt(starts, Math.max(0, top));
  const last = rowAt(starts, Math.max(0, top + Math.max(height, 0) - 1));
  return { startIndex: Math.max(0, first - overscan), endIndex: Math.min(count - 1, last + overscan) };
}

/** The list offset that puts a row at the given place, kept inside the list's scroll range. */
export function scrollOffsetFor(starts: Float64Array, index: number, align: ScrollAlign, viewport: number, current: number): number {
  const count = starts.length - 1;
  const row = Math.min(Math.max(0, index), count - 1);
  const top = starts[row];
  const bottom = starts[row + 1];
  let target: number;
  if (align === 'start') target = top;
  else if (align === 'end') target = bottom - viewport;
  else if (align === 'center') target = top + (bottom - top) / 2 - viewport / 2;
  else target = top < current ? top : bottom > current + viewport ? bottom - viewport : current;
  return Math.min(Math.max(0, target), Math.max(0, starts[count] - viewport));
}

function VirtualListInner<T>(props: VirtualListProps<T>, ref: React.ForwardedRef<VirtualListHandle>) {
  const { items, scrollRef, estimateItemHeight = DEFAULT_ESTIMATE, overscan = DEFAULT_OVERSCAN, renderItem, getKey } = props;
  const outer = useRef<HTMLDivElement | null>(null);
  const [container, setContainer] = useState<HTMLElement | null>(null);
  const measured = useRef(new Map<number, number>());
  const [measures, remeasured] = useReducer((n: number) => n + 1, 0);
  const [viewport, setViewport] = useState({ top: 0, height: 0 });

  const estimate = useCallback(
    (index: number) => (typeof estimateItemHeight === 'function' ? estimateItemHeight(index) : estimateItemHeight),
    [estimateItemHeight],
  );
  // Offsets change only with the rows, their estimate or a new measurement, not with every scroll.
  const starts = useMemo(
    () => rowStarts(items.length, (i) => measured.current.get(i) ?? estimate(i)),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [items, estimate, measures],
  );

  // The list's own top inside the container's scrolled content. Read here, in the scroll event, where the frame
  // lays the page out anyway: read in the state's updater it would run while React renders, after the last commit
  // changed the rows, and lay the list out a second time in the frame.
  const readViewport = useCallback(() => {
    const list = outer.current;
    if (container === null || list === null) return;
    const offset = list.getBoundingClientRect().top - container.getBoundingClientRect().top + container.scrollTop;
    const next = { top: container.scrollTop - offset, height: container.clientHeight };
    setViewport((current) => (current.top === next.top && current.height === next.height ? current : next));
  }, [container]);

  useLayoutEffect(() => {
    if (outer.current === null) return;
    setContainer(scrollRef?.current ?? findScrollContainer(outer.current));
  }, [scrollRef, items.length === 0]);

  useEffect(() => {
    if (container === null) return undefined;
    readViewport();
    container.addEventListener('scroll', readViewport, { passive: true });
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(readViewport);
    observer?.observe(container);
    return () => {
      container.removeEventListener('scroll', readViewport);
      observer?.disconnect();
    };
  }, [container, readViewport]);

  const { startIndex, endIndex } = visibleRange(starts, viewport.top, viewport.height, overscan);
  const rendered: VirtualItem[] = [];
  for (let i = startIndex; i <= endIndex; i++) rendered.push({ index: i, start: starts[i], size: starts[i + 1] - starts[i] });

  // A row's height replaces the estimate once it is known; a row that grows later is measured again.
  const rowObserver = useRef<ResizeObserver | null>(null);
  // A row as tall as it was taken to be changes no offset, so it asks for no new render.
  const estimateRef = useRef(estimate);
  estimateRef.current = estimate;
  const measure = useCallback((element: Element, height: number) => {
    const index = Number((element as HTMLElement).dataset.index);
    const known = measured.current.get(index);
    if (!(height > 0) || known === height) return false;
    measured.current.set(index, height);
    return (known ?? estimateRef.current(index)) !== height;
  }, []);
  // Sizes come from the resize observer, after the browser's own layout: reading them while React attaches the
  // rows would force a layout of the list in the middle of every scroll step.
  const observer = useCallback(() => {
    if (rowObserver.current === null && typeof ResizeObserver !== 'undefined') {
      rowObserver.current = new ResizeObserver((entries) => {
        let changed = false;
        for (const entry of entries) {
          const height = entry.borderBoxSize?.[0]?.blockSize ?? entry.target.getBoundingClientRect().height;
          changed = measure(entry.target, height) || changed;
        }
        if (changed) remeasured();
      });
    }
    return rowObserver.current;
  }, [measure]);
  useEffect(() => () => {
    rowObserver.current?.disconnect();
    rowObserver.current = null;
  }, []);
  const rowRef = useCallback((element: HTMLDivElement | null) => {
    if (element === null) return undefined;
    const sizes = observer();
    if (sizes === null) {
      if (measure(element, element.getBoundingClientRect().height)) remeasured();
      return undefined;
    }
    sizes.observe(element);
    // A row that leaves the list is no longer watched.
    return () => sizes.unobserve(element);
  }, [measure, observer]);

  const { onRangeChange, onVirtualItemsChange } = props;
  useEffect(() => {
    if (rendered.length > 0) onRangeChange?.({ startIndex, endIndex });
    onVirtualItemsChange?.(rendered);
  });

  useImperativeHandle(ref, () => ({
    scrollToIndex({ index, align = 'center', behavior = 'auto' }) {
      const list = outer.current;
      if (container === null || list === null || items.length === 0) return;
      const offset = list.getBoundingClientRect().top - container.getBoundingClientRect().top + container.scrollTop;
      const target = scrollOffsetFor(starts, index, align, container.clientHeight, container.scrollTop - offset);
      container.scrollTo({ top: offset + target, behavior });
    },
    getVirtualItems: () => rendered,
  }));

  if (items.length === 0) return null;
  return (
    <div ref={outer} className={['virtual-list', props.className].filter(Boolean).join(' ')} style={{ width: '100%', ...props.style }}>
      <div className="virtual-list__inner" style={{ height: starts[items.length], position: 'relative' }}>
        {rendered.map(({ index, start }) => (
          <div
            key={getKey?.(items[index], index) ?? index}
            ref={rowRef}
            data-index={index}
            className="virtual-list__row"
            // No layer of its own: rows come and go on every scroll step, and a layer per row costs each step
            // more to set up and hand to the compositor than painting the row into the list's layer.
            style={{ position: 'absolute', top: 0, left: 0, width: '100%', transform: `translateY(${start}px)`, contain: 'layout paint' }}
          >
            {renderItem(items[index], index)}
          </div>
        ))}
      </div>
    </div>
  );
}

export const VirtualList = forwardRef(VirtualListInner) as <T>(
  props: VirtualListProps<T> & { ref?: React.Ref<VirtualListHandle> },
) => ReturnType<typeof VirtualListInner>;
