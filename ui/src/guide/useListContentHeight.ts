// The pixel height of a list's inner content inside a container, followed as
// the list appears, is replaced, disappears or resizes. Sizes come from the
// resize observer, so rows coming and going while scrolling force no layout.
import { useEffect, useState } from 'react';

const INNER_SELECTOR = '.virtual-list__inner, [data-testid="item-list"]';

export function useListContentHeight(container: HTMLElement | null): number {
  const [height, setHeight] = useState(0);
  useEffect(() => {
    if (container === null) {
      setHeight(0);
      return undefined;
    }
    let watched: Element | null = null;
    const sizes = typeof ResizeObserver === 'undefined'
      ? null
      : new ResizeObserver((entries) => {
          for (const entry of entries) if (entry.target === watched) setHeight(entry.contentRect.height);
        });
    const find = () => {
      const inner = container.querySelector(INNER_SELECTOR);
      if (inner === watched) return;
      if (watched !== null) sizes?.unobserve(watched);
      watched = inner;
      if (inner === null) setHeight(0);
      else sizes?.observe(inner);
    };
    find();
    // Rows come and go below the inner element on every scroll: the look-up reads no size.
    const tree = new MutationObserver(find);
    tree.observe(container, { childList: true, subtree: true });
    return () => {
      tree.disconnect();
      sizes?.disconnect();
    };
  }, [container]);
  return height;
}
