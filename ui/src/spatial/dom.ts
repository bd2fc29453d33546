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

const NATIVE_TAGS = new Set(['BUTTON', 'INPUT', 'SELECT', 'TEXTAREA']);

/** Whether an element takes the ring at all: what `focusCandidates` gathers before it looks at the page. */
export function isFocusable(element: Element): boolean {
  const tag = element.tagName;
  if (tag === 'BUTTON') {
    if (!element.hasAttribute('disabled') && !element.classList.contains('title-bar-control') && !element.classList.contains('close')) return true;
  } else if (tag === 'A') {
    if (element.hasAttribute('href')) return true;
  } else if (NATIVE_TAGS.has(tag) && !element.hasAttribute('disabled')) {
    return true;
  }
  if (element.getAttribute('tabindex') === '0') return true;
  if (element.getAttribute('role') === 'button' && element.getAttribute('aria-disabled') !== 'true') return true;
  const classes = element.classList;
  for (let i = 0; i < classes.length; i++) if (S.FOCUSABLE_CLASSES.has(classes[i])) return true;
  return false;
}

const isNative = (element: Element) => NATIVE_TAGS.has(element.tagName) || (element.tagName === 'A' && element.hasAttribute('href'));
/** Cards, rows and role buttons are controls, never lists: their sizes need no look. */
const isControl = (element: Element) => element.getAttribute('role') === 'button' || [...element.classList].some((name) => S.FOCUSABLE_CLASSES.has(name));

function excluded(element: Element): boolean {
  if (element.matches(S.VIRTUAL_BOXES) || element.matches(S.NEVER) || element.parentElement?.closest(S.NEVER_INSIDE)) return true;
  if (element.classList.contains('slg-inline-close-btn')) return true;
  if ((element.tagName === 'BUTTON' || (element.tagName === 'DIV' && element.getAttribute('role') === 'button')) && element.parentElement?.closest(S.CARD_WITH_INNER_BUTTONS)) return true;
  // A scrolling box that takes the focus is a list, not a control.
  if ((element.hasAttribute('tabindex') || element.hasAttribute('role')) && !isNative(element) && !isControl(element)) {
    if (scrolls(element, 'y') || scrolls(element, 'x')) return true;
  }
  return false;
}

export interface Located {
  element: HTMLElement;
  box: Box;
}

/** The elements a move may reach, in document order: inside the top dialog, or the whole page when none is open. */
export function focusCandidates(): Located[] {
  const scope: Node = topModal() ?? document.body;
  const found: Located[] = [];
  const walker = document.createTreeWalker(scope, NodeFilter.SHOW_ELEMENT);
  for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
    const element = node as HTMLElement;
    if (!isFocusable(element)) continue;
    const box = boxOf(element);
    if (!(box.width > 0) || !(box.height > 0) || excluded(element)) continue;
    if (isNavigable(element, box)) found.push({ element, box });
  }
  return found;
}

/** The first region of the table whose element holds this one, with that element. */
export function regionAround(element: Element): { name: string; element: HTMLElement } | null {
  for (const [name, selector] of S.REGIONS) {
    const found = element.closest<HTMLElement>(selector);
    if (found !== null) return { name, element: found };
  }
  return null;
}

export const regionOf = (element: Element): string | null => regionAround(element)?.name ?? null;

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

const shown = (element: HTMLElement | null) => element !== null && isNavigable(element);

/**
 * A candidate as the scoring sees it for a move from `origin`; `limit` is the
 * origin's scroll limit element, when it has one. Only what a rule of this
 * move reads is looked up: each look is a walk up the page.
 */
export function describeCandidate(located: Located, origin: Origin, direction: Direction, limit: Element | null): Candidate {
  const { element, box } = located;
  const upDown = direction === 'up' || direction === 'down';
  const candidate: Candidate = {
    box,
    channel: element.matches(S.CHANNEL),
    program: element.matches(S.PROGRAM),
    onAir: element.matches(S.PROGRAM_ON_AIR),
    mediaCard: element.classList.contains('media-card'),
  };
  if (direction === 'right' && origin.inSidebar) {
    candidate.sidebarTarget = element.matches(S.SIDEBAR_TARGET) || shown(element.closest<HTMLElement>(S.PLAYLISTS_VIEW));
  }
  if (!upDown && origin.inDetail) candidate.inDetail = inside(element, S.DETAIL_PAGE);
  if (origin.mediaCard) candidate.inToolbar = inside(element, S.TOOLBAR);
  if (upDown && !origin.inSideChrome) candidate.inSideChrome = inside(element, S.SIDE_CHROME);
  if (upDown && origin.inRowOrRail) {
    candidate.inRowOrRail = inside(element, S.ROW_OR_RAIL);
    candidate.inHero = direction === 'up' && shown(element.closest<HTMLElement>(S.HERO_BANNER));
  }
  if (limit !== null) candidate.insideScrollLimit = limit.contains(element);
  return candidate;
}
