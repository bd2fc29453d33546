// The width the guide's time area has: the grid's width less the channel
// column, measured again when the window or the grid changes size.
import { useLayoutEffect, useState } from 'react';

export const DEFAULT_CHANNEL_COLUMN_WIDTH = 264;
const MIN_AVAILABLE_WIDTH = 200;
const INITIAL_AVAILABLE_WIDTH = 800;

function cssNumber(element: Element, name: string, fallback: number): number {
  const value = Number.parseFloat(getComputedStyle(element).getPropertyValue(name));
  return Number.isFinite(value) && value > 0 ? value : fallback;
}

// The last width measured: a grid built again (Live TV shown again) starts from it, so its first lanes are not
// drawn at a guessed width and then all drawn again.
let lastGeometry = { available: INITIAL_AVAILABLE_WIDTH, column: DEFAULT_CHANNEL_COLUMN_WIDTH };

/** The time area's width: the grid's width in unzoomed pixels, less the channel column, never below 200 px. */
export function useAvailableWidth(root: HTMLElement | null, visible: boolean, columnSetting?: number) {
  const [geometry, setGeometry] = useState(lastGeometry);
  useLayoutEffect(() => {
    if (root === null || !visible) return undefined;
    let frame = 0;
    let lastInnerWidth = -1;
    const measure = () => {
      lastInnerWidth = window.innerWidth;
      const zoom = cssNumber(document.documentElement, '--app-zoom', 1);
      const column = cssNumber(root, '--epg-channel-column-width', DEFAULT_CHANNEL_COLUMN_WIDTH);
      const available = Math.max(MIN_AVAILABLE_WIDTH, root.getBoundingClientRect().width / zoom - column);
      setGeometry((current) => (current.available === available && current.column === column ? current : { available, column }));
      lastGeometry = { available, column };
    };
    measure();
    window.addEventListener('resize', measure);
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(() => {
      if (window.innerWidth === lastInnerWidth) return;
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(measure);
    });
    observer?.observe(root);
    return () => {
      window.removeEventListener('resize', measure);
      observer?.disconnect();
      cancelAnimationFrame(frame);
    };
  }, [root, visible, columnSetting]);
  return geometry;
}
