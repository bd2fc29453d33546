// A grid of equal cells that creates only the rows near the visible part of
// its scroll element: category lists run to tens of thousands of titles.
import {
  forwardRef,
  useCallback,
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useRef,
  useState,
  type KeyboardEvent,
  type ReactNode,
  type RefObject,
} from 'react';
import { useAppEvents } from '../common/pageEvents';

export interface VirtualGridHandle {
  scrollToIndex(index: number, align?: 'start' | 'center'): void;
  getColumns(): number;
}

export interface VirtualGridProps<T> {
  items: readonly T[];
  scrollRef?: RefObject<HTMLElement | null>;
  estimateRowHeight?: number;
  minColumnWidth?: number;
  gapX?: number;
  gapY?: number;
  overscan?: number;
  renderItem(item: T, index: number): ReactNode;
  getKey(item: T, index: number): string;
  onRangeChange?(start: number, end: number): void;
  surface?: string;
}

// Per arrow key: the cells it moves across and the rows it moves down.
const ARROW_STEPS: Readonly<Record<string, readonly [number, number]>> = {
  ArrowLeft: [-1, 0],
  ArrowRight: [1, 0],
  ArrowUp: [0, -1],
  ArrowDown: [0, 1],
};

/** Columns that fit a width: at least one. */
export function columnsFor(width: number, minColumnWidth: number, gapX: number): number {
  return Math.max(1, Math.floor((width + gapX) / (minColumnWidth + gapX)));
}

function scrollParent(element: HTMLElement | null): HTMLElement | null {
  for (let node = element?.parentElement ?? null; node !== null; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY;
    if (overflow === 'auto' || overflow === 'scroll') return node;
  }
  return null;
}

function VirtualGridInner<T>(props: VirtualGridProps<T>, ref: React.ForwardedRef<VirtualGridHandle>) {
  const { items, estimateRowHeight = 280, minColumnWidth = 150, gapX = 12, gapY = 16, overscan = 4 } = props;
  const gridRef = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(() => Math.max(300, (typeof window === 'undefined' ? 1200 : window.innerWidth) - 300));
  const [viewport, setViewport] = useState({ top: 0, height: 800 });
  const scroller = useRef<HTMLElement | null>(null);
  const columns = columnsFor(width, minColumnWidth, gapX);
  const rowHeight = estimateRowHeight + gapY;
  const rows = Math.ceil(items.length / columns);

  useLayoutEffect(() => {
    const grid = gridRef.current;
    if (grid === null) return;
    scroller.current = props.scrollRef?.current ?? scrollParent(grid);
    const measure = () => {
      if (grid.clientWidth > 0) setWidth(grid.clientWidth);
      const element = scroller.current;
      if (element !== null) {
        const offset = grid.getBoundingClientRect().top - element.getBoundingClientRect().top + element.scrollTop;
        setViewport({ top: element.scrollTop - offset, height: element.clientHeight });
      }
    };
    measure();
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    observer?.observe(grid);
    if (scroller.current !== null) observer?.observe(scroller.current);
    scroller.current?.addEventListener('scroll', measure, { passive: true });
    return () => {
      observer?.disconnect();
      scroller.current?.removeEventListener('scroll', measure);
    };
  }, [props.scrollRef]);

  const firstRow = Math.max(0, Math.floor(viewport.top / rowHeight) - overscan);
  const lastRow = Math.min(rows - 1, Math.ceil((viewport.top + viewport.height) / rowHeight) + overscan);

  const reported = useRef('');
  const onRangeChange = props.onRangeChange;
  useEffect(() => {
    if (onRangeChange === undefined || items.length === 0) return;
    const visibleFirst = Math.max(0, Math.floor(viewport.top / rowHeight));
    const visibleLast = Math.max(visibleFirst, Math.ceil((viewport.top + viewport.height) / rowHeight) - 1);
    const start = visibleFirst * columns;
    const end = Math.min(items.length - 1, (visibleLast + 1) * columns - 1);
    const key = `${start}:${end}`;
    if (key === reported.current) return;
    reported.current = key;
    onRangeChange(start, end);
  }, [onRangeChange, viewport, rowHeight, columns, items.length]);

  const scrollToIndex = useCallback(
    (index: number, align: 'start' | 'center' = 'center') => {
      const element = scroller.current;
      const grid = gridRef.current;
      if (element === null || grid === null) return;
      const offset = grid.getBoundingClientRect().top - element.getBoundingClientRect().top + element.scrollTop;
      const rowTop = offset + Math.floor(index / columns) * rowHeight;
      element.scrollTop = align === 'start' ? rowTop : rowTop - (element.clientHeight - rowHeight) / 2;
    },
    [columns, rowHeight],
  );
  useImperativeHandle(ref, () => ({ scrollToIndex, getColumns: () => columns }), [scrollToIndex, columns]);

  // Arrow keys move the focus from cell to cell; a cell not drawn yet is
  // scrolled to first and focused once it is.
  const pendingFocus = useRef<number | null>(null);
  const focusCell = useCallback((index: number): boolean => {
    const cell = gridRef.current?.querySelector<HTMLElement>(`:scope > [data-index="${index}"] > *`);
    if (cell === null || cell === undefined) return false;
    cell.focus();
    return true;
  }, []);
  useEffect(() => {
    if (pendingFocus.current !== null && focusCell(pendingFocus.current)) pendingFocus.current = null;
  });
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const step = ARROW_STEPS[event.key];
    const cell = (event.target as HTMLElement).parentElement;
    if (step === undefined || cell?.parentElement !== gridRef.current || event.altKey || event.ctrlKey || event.metaKey) return;
    const from = Number(cell.dataset.index);
    const to = from + step[0] + step[1] * columns;
    event.preventDefault();
    if (!Number.isInteger(from) || to < 0 || to >= items.length) return;
    if (!focusCell(to)) {
      pendingFocus.current = to;
      scrollToIndex(to);
    }
  };

  const surface = props.surface ?? 'vod-grid';
  useAppEvents({
    'zelmo:spatial-scroll-to-index': (detail) => {
      const { surface: target, index } = (detail ?? {}) as { surface?: unknown; index?: unknown };
      if (target === surface && typeof index === 'number') scrollToIndex(index);
    },
  });

  const cells: ReactNode[] = [];
  for (let row = firstRow; row <= lastRow; row++) {
    for (let column = 0; column < columns; column++) {
      const index = row * columns + column;
      if (index >= items.length) break;
      const item = items[index];
      cells.push(
        <div
          key={props.getKey(item, index)}
          className="virtual-grid-cell"
          data-index={index}
          role="listitem"
          style={{
            position: 'absolute',
            top: row * rowHeight,
            left: `calc((100% + ${gapX}px) * ${column / columns})`,
            width: `calc((100% + ${gapX}px) / ${columns} - ${gapX}px)`,
            height: estimateRowHeight,
          }}
        >
          {props.renderItem(item, index)}
        </div>,
      );
    }
  }
  return (
    <div ref={gridRef} className="virtual-grid" role="list" data-surface={surface} onKeyDown={onKeyDown} style={{ position: 'relative', height: Math.max(0, rows * rowHeight - gapY) }}>
      {cells}
    </div>
  );
}

export const VirtualGrid = forwardRef(VirtualGridInner) as <T>(
  props: VirtualGridProps<T> & { ref?: React.Ref<VirtualGridHandle> },
) => ReturnType<typeof VirtualGridInner>;
