// Right-stick scrolling: what is open on top scrolls first, then what holds
// the focus ring, then the view's own list.
import { dropOffscreenFocus } from '../../spatial';

const MAX_PX = 22;

/** One axis past the dead zone, on a curve so small tilts creep and a full tilt moves 22 px. */
export function stickScrollAmount(value: number, deadzone: number): number {
  const magnitude = Math.abs(value);
  if (magnitude <= deadzone || deadzone >= 1) return 0;
  return Math.sign(value) * Math.pow((magnitude - deadzone) / (1 - deadzone), 1.6) * MAX_PX;
}

const DIALOG_AREAS =
  '.settings-tab-content, .movie-detail__scroll, .series-detail__scroll, .stremio-detail-body, .game-detail-content, [data-virtuoso-scroller]';
const PAGE_SCROLLERS = [
  '.nuvio-main', '.stremio-home', '.stremio-main', '.vod-page__home', '.vod-browse__grid-scroll', '.local-grid-scroll',
  '.guide-channels', '.sports-hub', '.dvr-dashboard', '.tv-calendar-page', '.channel-panel', '.epg-content',
];

function topDialog(): HTMLElement | null {
  const dialogs = document.querySelectorAll<HTMLElement>('[role="dialog"], [aria-modal="true"]');
  return dialogs.length === 0 ? null : dialogs[dialogs.length - 1];
}

function scrollingAncestors(element: Element | null): HTMLElement[] {
  const out: HTMLElement[] = [];
  for (let node = element?.parentElement ?? null; node !== null; node = node.parentElement) {
    const style = getComputedStyle(node);
    if (/(auto|scroll)/.test(style.overflowY) || /(auto|scroll)/.test(style.overflowX)) out.push(node);
  }
  return out;
}

export function scrollByStick(x: number, y: number, deadzone: number): void {
  const dx = stickScrollAmount(x, deadzone);
  const dy = stickScrollAmount(y, deadzone);
  if (dx === 0 && dy === 0) return;
  const dialog = topDialog();
  if (dialog !== null) {
    (dialog.querySelector<HTMLElement>(DIALOG_AREAS) ?? dialog).scrollBy(dx, dy);
  } else {
    const targets = [
      ...scrollingAncestors(document.activeElement),
      ...PAGE_SCROLLERS.map((selector) => document.querySelector<HTMLElement>(selector)).filter((e): e is HTMLElement => e !== null),
      (document.scrollingElement as HTMLElement | null) ?? document.documentElement,
    ];
    if (dy !== 0) targets.find((t) => t.scrollHeight - t.clientHeight > 4)?.scrollBy(0, dy);
    if (dx !== 0) targets.find((t) => t.scrollWidth - t.clientWidth > 4)?.scrollBy(dx, 0);
  }
  dropOffscreenFocus();
}
