// What the focus engine reads of the page: which elements a controller may
// reach, which dialog is on top, which view region an element belongs to,
// and how an element is brought into its scrollers' view.
import type { Box, Candidate, Direction, Origin } from './scoring';
import * as S from './selectors';

const SCROLL_SLACK_PX = 4;
const EDGE_PX = 8;

export const boxOf = (element: Element): Box => {
  const r = element.getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, height: r.height };
};

const viewport = () => ({ width: window.innerWidth, height: window.innerHeight });

/** The box lies at least partly inside the window. */
export function insideWindow(box: Box): boolean {
  const { width, height } = viewport();
  return box.left + box.width > 0 && box.top + box.height > 0 && box.left < width && box.top < height;
}

function hiddenByStyle(element: Element): boolean {
  // Chromium answers this in one call; the walk is for engines without it.
  if (typeof (element as Element & { checkVisibility?: unknown }).checkVisibility === 'function') {
    return !element.checkVisibility({ opacityProperty: true, visibilityProperty: true });
  }
  for (let node: Element | null = element; node !== null; node = node.parentElement) {
    const style = getComputedStyle(node);
    if (style.display === 'none' || style.visibility === 'hidden' || style.opacity === '0') return true;
  }
  return false;
}

/**
 * Whether a controller may put the ring on an element: attached, shown (no
 * ancestor display none, visibility hidden or opacity 0, not inside an inert
 * subtree), of some size, and not inside a placed panel that lies off the window.
 */
export function isNavigable(element: Element, box: Box = boxOf(element)): boolean {
  if (!element.isConnected || !(box.width > 0) || !(box.height > 0)) return false;
  if (element.closest('[inert]') !== null || hiddenByStyle(element)) return false;
  const panel = element.closest(S.PLACED_PANELS);
  return panel === null || insideWindow(boxOf(panel));
}

/** Whether an element scrolls its content vertically or sideways. */
export function scrolls(element: Element, axis: 'y' | 'x'): boolean {
  const html = element as HTMLElement;
  const larger = axis === 'y' ? html.scrollHeight > html.clientHeight + SCROLL_SLACK_PX : html.scrollWidth > html.clientWidth + SCROLL_SLACK_PX;
  if (!larger) return false;
  const overflow = axis === 'y' ? getComputedStyle(element).overflowY : getComputedStyle(element).overflowX;
  return overflow === 'auto' || overflow === 'scroll' || overflow === 'overlay';
}

/** The nearest ancestor below the body that scrolls vertically. */
export function scrollerOf(element: Element): HTMLElement | null {
  for (let node = element.parentElement; node !== null && node !== document.body; node = node.parentElement) {
    if (scrolls(node, 'y')) return node;
  }
  return null;
}

/** How far an element can still scroll up or down. */
export function roomToScroll(element: HTMLElement, direction: Direction): number {
  if (direction === 'up') return element.scrollTop;
  if (direction === 'down') return element.scrollHeight - element.clientHeight - element.scrollTop;
  if (direction === 'left') return element.scrollLeft;
  return element.scrollWidth - element.clientWidth - element.scrollLeft;
}

/** Lies inside the window and, in a scroller, not within 8 px of the scroller's top or bottom edge. */
export function wellInView(element: Element, box: Box = boxOf(element)): boolean {
  if (!insideWindow(box)) return false;
  const scroller = scrollerOf(element);
  if (scroller === null) return true;
  const edge = boxOf(scroller);
  return box.top + box.height > edge.top + EDGE_PX && box.top < edge.top + edge.height - EDGE_PX;
}

function zIndexOf(element: Element): number {
  let highest = Number.NEGATIVE_INFINITY;
  for (let node: Element | null = element; node !== null; node = node.parentElement) {
    const z = Number.parseInt(getComputedStyle(node).zIndex, 10);
    if (Number.isFinite(z) && z > highest) highest = z;
  }
  return highest;
}

/** The dialogs that show, in reverse document order. */
export function openModals(): HTMLElement[] {
  return [...document.querySelectorAll<HTMLElement>(S.MODAL)].filter((m) => isNavigable(m)).reverse();
}

/** The top dialog: with several, the one of the highest z-index on it or its ancestors (the last of equals). */
export function topModal(): HTMLElement | null {
  const modals = openModals();
  if (modals.length <= 1) return modals[0] ?? null;
  let top = modals[0];
  let topZ = zIndexOf(top);
  for (const modal of modals.slice(1)) {
    const z = zIndexOf(modal);
    if (z > topZ) {
      top = modal;
      topZ = z;
    }
  }
  return top;
}

const NATIVE = 'button, input, select, textarea, a[href]';

function excluded(element: Element): boolean {
  if (element.matches(S.VIRTUAL_BOXES) || element.matches(S.NEVER)) return true;
  if (element.matches('.slg-inline-close-btn')) return true;
  if ((element.matches('button') || element.matches('div[role="button"]')) && element.parentElement?.closest(S.CARD_WITH_INNER_BUTTONS)) return true;
  // A scrolling box that takes the focus is a list, not a control.
  if ((element.hasAttribute('tabindex') || element.hasAttribute('role')) && !element.matches(NATIVE)) {
    if (scrolls(element, 'y') || scrolls(element, 'x')) return true;
  }
  return false;
}

export interface Located {
  element: HTMLElement;
  box: Box;
}

/** The elements a move may reach: inside the top dialog, or the whole page when none is open. */
export function focusCandidates(): Located[] {
  const scope: ParentNode = topModal() ?? document;
  const found: Located[] = [];
  for (const element of scope.querySelectorAll<HTMLElement>(S.FOCUSABLE)) {
    if (excluded(element)) continue;
    const box = boxOf(element);
    if (isNavigable(element, box)) found.push({ element, box });
  }
  return found;
}

/** The first region of the table whose element holds this one. */
export function regionOf(element: Element): string | null {
  for (const [name, selector] of S.REGIONS) if (element.closest(selector) !== null) return name;
  return null;
}

/** The region showing now: the first of the table with a visible element. */
export function currentRegion(): { name: string; element: HTMLElement } | null {
  for (const [name, selector] of S.REGIONS) {
    for (const element of document.querySelectorAll<HTMLElement>(selector)) {
      if (isNavigable(element)) return { name, element };
    }
  }
  return null;
}

/** A region's scroller: the region's element when it is one, else its first scroller inside, else the element. */
export function regionScroller(region: HTMLElement): HTMLElement {
  if (region.matches(S.REGION_SCROLLERS)) return region;
  return region.querySelector<HTMLElement>(S.REGION_SCROLLERS) ?? region;
}

/** The element's data key for region memory, from itself or its nearest ancestor carrying one. */
export function dataKeyOf(element: Element): string | null {
  for (let node: Element | null = element; node !== null; node = node.parentElement) {
    const data = (node as HTMLElement).dataset;
    if (data === undefined) continue;
    for (const key of S.DATA_KEYS) {
      const value = data[key];
      if (value !== undefined && value !== '') return value;
    }
  }
  return null;
}

/** The element of a region carrying a data key. */
export function findByKey(root: ParentNode, key: string): HTMLElement | null {
  const value = CSS.escape(key);
  return root.querySelector<HTMLElement>(`[data-stream-id="${value}"], [data-id="${value}"], [data-key="${value}"], [data-vod-id="${value}"]`);
}

/**
 * Scrolls every scrolling ancestor so the element stands inside it with a
 * margin (cards take wider margins), instantly.
 */
export function scrollIntoView(element: HTMLElement): void {
  const card = element.matches(S.CARD);
  const [marginY, marginX] = card ? [24, 32] : [12, 16];
  for (let node = element.parentElement; node !== null && node !== document.body; node = node.parentElement) {
    const y = scrolls(node, 'y');
    const x = scrolls(node, 'x');
    if (!y && !x) continue;
    const own = element.getBoundingClientRect();
    const edge = node.getBoundingClientRect();
    const behaviour = node.style.scrollBehavior;
    node.style.scrollBehavior = 'auto';
    if (y) {
      if (own.bottom > edge.bottom - marginY) node.scrollTop += own.bottom - edge.bottom + marginY;
      else if (own.top < edge.top + marginY) node.scrollTop -= edge.top - own.top + marginY;
    }
    if (x) {
      if (own.right > edge.right - marginX) node.scrollLeft += own.right - edge.right + marginX;
      else if (own.left < edge.left + marginX) node.scrollLeft -= edge.left - own.left + marginX;
    }
    node.style.scrollBehavior = behaviour;
  }
}

const inside = (element: Element, selector: string) => element.closest(selector) !== null;

/** The element a move starts from, as the scoring sees it. */
export function describeOrigin(element: HTMLElement, box: Box, direction: Direction, regionScrollerElement: HTMLElement | null): Origin {
  const mediaCard = inside(element, S.MEDIA_CARD);
  let scrollLimit: Box | null = null;
  if (direction === 'up' || direction === 'down') {
    const scroller = scrollerOf(element);
    if (scroller !== null && scroller !== regionScrollerElement && roomToScroll(scroller, direction) > 10) scrollLimit = boxOf(scroller);
  }
  let gridScrolled = false;
  if (mediaCard) {
    const scroller = scrollerOf(element);
    gridScrolled = scroller !== null && scroller.scrollTop > 100;
  }
  return {
    box,
    channel: element.matches(S.CHANNEL),
    favorite: element.matches(S.FAVORITE),
    program: element.matches(S.PROGRAM),
    mediaCard,
    inSidebar: inside(element, S.VERTICAL_SIDEBAR),
    inAlphabetRail: inside(element, S.ALPHABET_RAIL),
    inToolbar: inside(element, S.TOOLBAR),
    inDetail: inside(element, S.DETAIL_PAGE),
    inSideChrome: inside(element, `${S.VERTICAL_SIDEBAR}, ${S.CATEGORY_STRIP}`),
    inRowOrRail: inside(element, S.ROW_OR_RAIL),
    scrollLimit,
    gridScrolled,
  };
}

/** A candidate as the scoring sees it; `limit` is the origin's scroll limit element, when it has one. */
export function describeCandidate(located: Located, limit: Element | null): Candidate {
  const { element, box } = located;
  const playlists = element.closest<HTMLElement>(S.PLAYLISTS_VIEW);
  const hero = element.closest<HTMLElement>(S.HERO_BANNER);
  return {
    box,
    channel: element.matches(S.CHANNEL),
    program: element.matches(S.PROGRAM),
    onAir: element.matches(S.PROGRAM_ON_AIR),
    mediaCard: element.matches(S.MEDIA_CARD),
    sidebarTarget: element.matches(S.SIDEBAR_TARGET) || (playlists !== null && isNavigable(playlists)),
    inDetail: inside(element, S.DETAIL_PAGE),
    inToolbar: inside(element, S.TOOLBAR),
    inSideChrome: inside(element, S.SIDE_CHROME),
    inRowOrRail: inside(element, S.ROW_OR_RAIL),
    inHero: hero !== null && isNavigable(hero),
    insideScrollLimit: limit !== null && limit.contains(element),
  };
}
