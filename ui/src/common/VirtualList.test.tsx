import { act, cleanup, render } from '@testing-library/react';
import { createRef, type ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { VirtualList, rowStarts, scrollOffsetFor, visibleRange, type VirtualListHandle } from './VirtualList';

const items = Array.from({ length: 10_000 }, (_, i) => `channel ${i}`);

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

// jsdom lays nothing out: the scroller gets a height, and the list's box moves
// up as the scroller scrolls, as it does in a browser.
function mount(list: readonly string[], onRangeChange = vi.fn()) {
  const handle = createRef<VirtualListHandle>();
  const tree = (content: ReactNode) => (
    <div data-testid="scroller" style={{ overflowY: 'auto' }}>
      <section><div>{content}</div></section>
    </div>
  );
  const view = render(tree(null));
  const scroller = view.getByTestId('scroller');
  Object.defineProperty(scroller, 'clientHeight', { configurable: true, value: 520 });
  scroller.scrollTo = vi.fn() as unknown as typeof scroller.scrollTo;
  const rect = HTMLElement.prototype.getBoundingClientRect;
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    return this.classList.contains('virtual-list') ? ({ top: -scroller.scrollTop, height: 0 } as DOMRect) : rect.call(this);
  });
  view.rerender(tree(<VirtualList ref={handle} items={list} renderItem={(item) => <span>{item}</span>} onRangeChange={onRangeChange} />));
  return { handle, scroller };
}

const renderedIndices = (root: HTMLElement) => [...root.querySelectorAll<HTMLElement>('.virtual-list__row')].map((r) => Number(r.dataset.index));

describe('VirtualList', () => {
  it('keeps only the visible rows plus overscan of 10,000 in the document, following the scrolling ancestor', () => {
    const onRangeChange = vi.fn();
    const { handle, scroller } = mount(items, onRangeChange);
    expect(renderedIndices(scroller)).toEqual(Array.from({ length: 15 }, (_, i) => i));
    expect(scroller.querySelector<HTMLElement>('.virtual-list__inner')!.style.height).toBe(`${10_000 * 52}px`);
    expect(onRangeChange).toHaveBeenLastCalledWith({ startIndex: 0, endIndex: 14 });
    act(() => {
      scroller.scrollTop = 5200;
      scroller.dispatchEvent(new Event('scroll'));
    });
    expect(renderedIndices(scroller)).toEqual(Array.from({ length: 20 }, (_, i) => 95 + i));
    expect(scroller.querySelector<HTMLElement>('[data-index="100"]')!.style.transform).toBe('translateY(5200px)');
    expect(handle.current!.getVirtualItems()[0]).toEqual({ index: 95, start: 95 * 52, size: 52 });
  });

  it('centres the last row at the end of the list, not beyond it', () => {
    const { handle, scroller } = mount(items);
    handle.current!.scrollToIndex({ index: 9_999 });
    expect(scroller.scrollTo).toHaveBeenCalledWith({ top: 10_000 * 52 - 520, behavior: 'auto' });
  });

  it('renders nothing for an empty list', () => {
    const { scroller } = mount([]);
    expect(scroller.querySelector('.virtual-list')).toBeNull();
  });
});

describe('list geometry', () => {
  it('moves every later row down when a row is measured taller', () => {
    const sizes = new Map([[1, 120]]);
    const starts = rowStarts(4, (i) => sizes.get(i) ?? 50);
    expect([...starts]).toEqual([0, 50, 170, 220, 270]);
    expect(visibleRange(starts, 60, 100, 0)).toEqual({ startIndex: 1, endIndex: 1 });
    expect(visibleRange(starts, 60, 200, 1)).toEqual({ startIndex: 0, endIndex: 3 });
  });

  it.each([
    ['start', 2, 100],
    ['end', 2, 50],
    ['center', 2, 75],
    ['center', 0, 0],
    ['auto', 3, 100],
  ] as const)('aligns row %s', (align, index, expected) => {
    const starts = rowStarts(5, () => 50);
    expect(scrollOffsetFor(starts, index, align, 100, 0)).toBe(expected);
  });
});
