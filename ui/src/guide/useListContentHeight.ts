// The pixel height of a list's inner content inside a container, followed as
// the list appears, is replaced, disappears or resizes.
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
    const sizes = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(() => read());
    const read = () => setHeight(watched === null ? 0 : watched.getBoundingClientRect().height);
    const find = () => {
      const inner = container.querySelector(INNER_SELECTOR);
      if (inner !== watched) {
        if (watched !== null) sizes?.unobserve(watched);
        watched = inner;
        if (inner !== null) sizes?.observe(inner);
      }
      read();
    };
    find();
    const tree = new MutationObserver(find);
    tree.observe(container, { childList: true, subtree: true });
    return () => {
      tree.disconnect();
      sizes?.disconnect();
    };
  }, [container]);
  return height;
}
