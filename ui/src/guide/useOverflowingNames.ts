// Marks every name in the category strip that does not fit its box (more
// than 2 px wider) with `overflowing`, so the style can scroll it. Measured
// after each render, again after 50, 200 and 500 ms (fonts and late layout),
// on every window resize and as the tree scrolls, only while the strip is shown.
import { useEffect, type RefObject } from 'react';

const LATER_MS = [50, 200, 500];
const SLACK_PX = 2;

export function markOverflowing(root: HTMLElement): void {
  for (const name of root.querySelectorAll<HTMLElement>('.sidebar-name')) {
    name.classList.toggle('overflowing', name.scrollWidth > name.clientWidth + SLACK_PX);
  }
}

export function useOverflowingNames(root: RefObject<HTMLElement | null>, visible: boolean, content: unknown): void {
  // After every render: a re-render may have set a row's classes afresh.
  useEffect(() => {
    if (visible && root.current !== null) markOverflowing(root.current);
  });
  useEffect(() => {
    if (!visible) return;
    const measure = () => {
      if (root.current !== null) markOverflowing(root.current);
    };
    const timers = LATER_MS.map((ms) => setTimeout(measure, ms));
    // Rows of the virtualised tree are drawn as it scrolls.
    let frame = 0;
    const scrolled = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(measure);
    };
    const element = root.current;
    window.addEventListener('resize', measure);
    element?.addEventListener('scroll', scrolled, true);
    return () => {
      for (const timer of timers) clearTimeout(timer);
      cancelAnimationFrame(frame);
      window.removeEventListener('resize', measure);
      element?.removeEventListener('scroll', scrolled, true);
    };
  }, [root, visible, content]);
}
