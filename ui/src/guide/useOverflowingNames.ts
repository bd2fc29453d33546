// Marks every name in the category strip that does not fit its box (more
// than 2 px wider) with `overflowing`, so the style can scroll it. Measured
// in the frame after any row is drawn, replaced or has its classes or size set afresh
// (the virtualised tree draws rows from its own state as it scrolls, so the
// strip's own renders do not see them), again after 50, 200 and 500 ms
// (fonts and late layout) and on every window resize; only while the strip is shown.
import { useEffect, type RefObject } from 'react';

const LATER_MS = [50, 200, 500];
const SLACK_PX = 2;

export function markOverflowing(root: HTMLElement): void {
  for (const name of root.querySelectorAll<HTMLElement>('.sidebar-name')) {
    name.classList.toggle('overflowing', name.scrollWidth > name.clientWidth + SLACK_PX);
  }
}

export function useOverflowingNames(root: RefObject<HTMLElement | null>, visible: boolean, content: unknown): void {
  useEffect(() => {
    const element = root.current;
    if (!visible || element === null) return;
    const measure = () => markOverflowing(element);
    measure();
    const timers = LATER_MS.map((ms) => setTimeout(measure, ms));
    let frame = 0;
    const soon = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(measure);
    };
    // A toggle that changes nothing writes no attribute, so marking settles after one pass.
    const observer = new MutationObserver(soon);
    observer.observe(element, { childList: true, subtree: true, characterData: true, attributes: true, attributeFilter: ['class', 'style'] });
    window.addEventListener('resize', measure);
    return () => {
      for (const timer of timers) clearTimeout(timer);
      cancelAnimationFrame(frame);
      observer.disconnect();
      window.removeEventListener('resize', measure);
    };
  }, [root, visible, content]);
}
