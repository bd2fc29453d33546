// The TV-style focus engine: a ring moved over the page's elements by
// direction keys, chosen by on-screen geometry (scoring.ts), with the card
// grids and channel lists scrolled to items they have not drawn yet, and the
// item last focused in each view region remembered for the next visit.
import { emitAppEvent } from '../common/pageEvents';
import {
  boxOf,
  currentRegion,
  dataKeyOf,
  describeCandidate,
  describeOrigin,
  findByKey,
  focusCandidates,
  insideWindow,
  isNavigable,
  regionAround,
  regionOf,
  regionScroller,
  roomToScroll,
  scrollerOf,
  scrollIntoView,
  scrolls,
  topModal,
  wellInView,
  type Located,
} from './dom';
import { embedSeam } from './embed';
import { offset, pickCandidate, pickNearest, pointsTo, type Box, type Direction } from './scoring';
import * as S from './selectors';
import { state, type FocusKind } from './state';

export const ACTIVE_CLASS = 'tv-nav-active';
export const FOCUSED_CLASS = 'tv-focused';
export const DENIED_CLASS = 'tv-focus-denied';
export const SCROLL_TO_INDEX_EVENT = 'zelmo:spatial-scroll-to-index';
const DENIED_MS = 300;
const SCROLL_STEP_PX = 180;
const POLL_FRAMES = 20;
const ROW_TOLERANCE_PX = 10;
const RESTORE_SLACK_PX = 40;
const RESTORE_RETRY_MS = 70;

function kindOf(element: Element): FocusKind {
  if (element.matches(S.MEDIA_CARD)) return 'media-card';
  if (element.matches(S.CHANNEL)) return 'channel';
  if (element.matches(S.PROGRAM)) return 'program';
  return 'generic';
}

const NATIVE_FOCUSABLE = 'button, input, select, a, textarea';

/** Puts the ring on an element, scrolls it into view and remembers it for its region. */
export function focusElement(element: HTMLElement): void {
  document.body.classList.add(ACTIVE_CLASS);
  if (state.focused !== null && state.focused !== element) state.focused.classList.remove(FOCUSED_CLASS, DENIED_CLASS);
  state.focused = element;
  element.classList.add(FOCUSED_CLASS);
  if (!element.hasAttribute('tabindex') && !element.matches(NATIVE_FOCUSABLE)) element.setAttribute('tabindex', '0');
  element.focus({ preventScroll: true });
  scrollIntoView(element);
  state.lastBox = boxOf(element);
  state.lastRegion = regionOf(element);
  state.lastKind = kindOf(element);
  const key = dataKeyOf(element);
  if (state.lastRegion !== null && key !== null) {
    state.regionMemory.set(state.lastRegion, { key, scrollTop: scrollerOf(element)?.scrollTop ?? 0 });
  }
}

/** Takes the ring off and forgets the element; the engine stays on when asked. */
export function clearRing(keepActive: boolean): void {
  state.focused?.classList.remove(FOCUSED_CLASS, DENIED_CLASS);
  state.focused = null;
  if (!keepActive) document.body.classList.remove(ACTIVE_CLASS);
}

/** The element a key acts on: the page's focused element, else the one with the ring. */
export function currentElement(): HTMLElement | null {
  const active = document.activeElement;
  if (active instanceof HTMLElement && active !== document.body && active !== document.documentElement) return active;
  return state.focused !== null && state.focused.isConnected ? state.focused : null;
}

/** Flashes "tv-focus-denied" on the element for 300 ms, starting the animation again. */
function deny(): void {
  const element = currentElement();
  if (element === null) return;
  if (state.deniedTimer !== null) clearTimeout(state.deniedTimer);
  element.classList.remove(DENIED_CLASS);
  // Reading the layout between the two class changes restarts the animation.
  void element.offsetWidth;
  element.classList.add(DENIED_CLASS);
  state.deniedTimer = setTimeout(() => {
    state.deniedTimer = null;
    element.classList.remove(DENIED_CLASS);
  }, DENIED_MS);
}

/** Scrolls the focus's scroller (else the region's) by 180 px when it can still go that way; only up and down. */
export function scrollStep(direction: Direction): boolean {
  if (direction !== 'up' && direction !== 'down') return false;
  const canGo = (element: HTMLElement): boolean => scrolls(element, 'y') && roomToScroll(element, direction) > 10;
  const active = currentElement();
  let target: HTMLElement | null = null;
  for (let node = active?.parentElement ?? null; node !== null && node !== document.body; node = node.parentElement) {
    if (canGo(node)) {
      target = node;
      break;
    }
  }
  if (target === null) {
    const region = currentRegion();
    const scroller = region === null ? null : regionScroller(region.element);
    if (scroller !== null && canGo(scroller)) target = scroller;
  }
  if (target === null) return false;
  const behaviour = target.style.scrollBehavior;
  target.style.scrollBehavior = 'auto';
  target.scrollTop += direction === 'down' ? SCROLL_STEP_PX : -SCROLL_STEP_PX;
  target.style.scrollBehavior = behaviour;
  return true;
}

/** Waits up to 20 frames for an element a list is scrolling into view and focuses it; moves are dropped meanwhile. */
function pollFor(selector: string, root: ParentNode): void {
  const token = ++state.pollToken;
  state.pending = true;
  let frames = 0;
  const look = () => {
    if (token !== state.pollToken) return;
    const found = root.querySelector<HTMLElement>(selector);
    if (found !== null && isNavigable(found)) {
      state.pending = false;
      focusElement(found);
      return;
    }
    if (++frames >= POLL_FRAMES) {
      state.pending = false;
      return;
    }
    requestAnimationFrame(look);
  };
  requestAnimationFrame(look);
}

/** Steps through an indexed list: answers true when it focused or asked for the item, false to go on to scoring. */
function indexedStep(current: HTMLElement, direction: Direction): boolean {
  if (direction !== 'up' && direction !== 'down') return false;
  const card = current.closest<HTMLElement>(S.MEDIA_CARD);
  if (card !== null && card.dataset.index !== undefined) {
    const scroller = scrollerOf(card);
    const top = card.getBoundingClientRect().top;
    const cards = (scroller ?? document).querySelectorAll<HTMLElement>(S.MEDIA_CARD);
    let rowLength = 0;
    for (const other of cards) if (Math.abs(other.getBoundingClientRect().top - top) <= ROW_TOLERANCE_PX) rowLength++;
    const surface = card.closest<HTMLElement>('[data-surface]')?.dataset.surface ?? 'vod-grid';
    return stepTo(Number(card.dataset.index), Math.max(1, rowLength), direction, `${S.MEDIA_CARD}[data-index="%"]`, surface, scroller);
  }
  if (current.matches(S.CHANNEL) && current.dataset.index !== undefined) {
    const selector = S.CHANNEL.split(', ').map((name) => `${name}[data-index="%"]`).join(', ');
    return stepTo(Number(current.dataset.index), 1, direction, selector, 'channel-list', scrollerOf(current));
  }
  return false;
}

function stepTo(index: number, step: number, direction: Direction, pattern: string, surface: string, scroller: HTMLElement | null): boolean {
  if (!Number.isInteger(index)) return false;
  const target = direction === 'down' ? index + step : index - step;
  if (target < 0) return false;
  const selector = pattern.replaceAll('%', String(target));
  const root: ParentNode = scroller ?? document;
  const drawn = root.querySelector<HTMLElement>(selector);
  if (drawn !== null && isNavigable(drawn)) {
    focusElement(drawn);
    return true;
  }
  emitAppEvent(SCROLL_TO_INDEX_EVENT, { surface, index: target });
  pollFor(selector, root);
  return true;
}

const outsideChrome = (located: Located) => located.element.closest(S.CHROME) === null;

/** First focus when the current element is gone or off screen. */
function recoverFocus(direction: Direction, candidates: readonly Located[]): void {
  const forward = direction === 'down' || direction === 'right';
  const byTop = (list: Located[]) => list.sort((a, b) => a.box.top - b.box.top);
  const inView = candidates.filter((c) => wellInView(c.element, c.box));
  const preferred = byTop(inView.filter(outsideChrome));
  const pool = preferred.length > 0 ? preferred : byTop(candidates.filter((c) => insideWindow(c.box)));
  if (pool.length > 0) {
    focusElement((forward ? pool[0] : pool[pool.length - 1]).element);
    return;
  }
  if (!moveFocusFallback(direction, candidates)) focusInitial();
}

/** The nearest candidate to where the focus last was (or the window's centre), of the same kind when there is one. */
function moveFocusFallback(direction: Direction, candidates: readonly Located[]): boolean {
  let pool = candidates.filter(outsideChrome);
  const region = currentRegion()?.name ?? null;
  const sameRegion = region !== null && region === state.lastRegion;
  if (sameRegion) {
    const sameKind = pool.filter((c) => kindOf(c.element) === state.lastKind);
    if (sameKind.length > 0) pool = sameKind;
  }
  if (pool.length === 0) return scrollStep(direction);
  const last: Box | null = state.lastBox;
  const point = last !== null && last.width > 0 && sameRegion
    ? { x: last.left + last.width / 2, y: last.top + last.height / 2 }
    : { x: window.innerWidth / 2, y: window.innerHeight / 2 };
  const chosen = pickNearest(direction, point, pool.map((c) => c.box));
  if (chosen < 0) return scrollStep(direction);
  focusElement(pool[chosen].element);
  return true;
}

/** Moves the ring one step; answers whether the key was used. */
export function moveFocus(direction: Direction): boolean {
  if (state.pending) return true;
  const candidates = focusCandidates();
  if (candidates.length === 0) return false;
  const current = currentElement();
  const here = current === null ? undefined : candidates.find((c) => c.element === current);
  if (current === null || here === undefined || !wellInView(current, here.box)) {
    recoverFocus(direction, candidates);
    return true;
  }
  if (direction === 'down' && current.closest(S.JELLYFIN_TOOLBAR) !== null && document.querySelector(S.JELLYFIN_HOST) !== null) {
    enterEmbed(current);
    return true;
  }
  if (indexedStep(current, direction)) return true;

  // The region the ring is in is the one showing: found from the element, without a look over the page.
  const region = regionAround(current) ?? currentRegion();
  const origin = describeOrigin(current, here.box, direction, region === null ? null : regionScroller(region.element));
  const limit = origin.scrollLimit ? scrollerOf(current) : null;
  // Only what lies that way is looked at further.
  const others = candidates.filter((c) => {
    if (c.element === current) return false;
    const { dx, dy } = offset(here.box, c.box);
    return pointsTo(direction, dx, dy);
  });
  const winner = pickCandidate(direction, origin, others.map((c) => describeCandidate(c, origin, direction, limit)));
  if (winner >= 0) {
    focusElement(others[winner].element);
    return true;
  }
  if (scrollStep(direction)) return true;
  if (direction === 'down' && embedHostShown()) {
    enterEmbed(current);
    return true;
  }
  deny();
  return false;
}

const INITIAL_ORDER = [
  `.currently-playing :is(${S.CHANNEL}), .selected-channel :is(${S.CHANNEL}), :is(.currently-playing, .selected-channel):is(${S.CHANNEL})`,
  S.CHANNEL,
  '.media-card, .movie-card, .series-card',
  '.vertical-sidebar__item',
  '.sports-card, .calendar-card',
  '.settings-tab-btn',
  S.CATEGORY_ITEM,
];

/** Puts the ring on the best first element of the page; answers whether one was found. */
export function focusInitial(): boolean {
  if (restoreRegionFocus()) return true;
  const candidates = focusCandidates();
  if (candidates.length === 0) return false;
  for (const selector of INITIAL_ORDER) {
    const found = candidates.find((c) => c.element.matches(selector));
    if (found !== undefined) {
      focusElement(found.element);
      return true;
    }
  }
  const plain = candidates.find((c) => c.element.closest(`.title-bar, .now-playing-bar, ${S.TOOLBAR}`) === null);
  focusElement((plain ?? candidates[0]).element);
  return true;
}

/** Whether the region showing now has a remembered item. */
export function hasRegionMemory(): boolean {
  const region = currentRegion();
  return region !== null && state.regionMemory.has(region.name);
}

/**
 * Focuses the remembered item of the region showing now, found by its data
 * key (the list may have drawn it afresh). When it is not drawn, the region's
 * scroller goes back to where it was, unless that is within 40 px.
 */
export function restoreRegionFocus(): boolean {
  if (topModal() !== null) return false;
  const region = currentRegion();
  const memory = region === null ? undefined : state.regionMemory.get(region.name);
  if (region === null || memory === undefined) return false;
  const element = findByKey(region.element, memory.key);
  if (element !== null && isNavigable(element)) {
    focusElement(element);
    return true;
  }
  const scroller = regionScroller(region.element);
  if (Math.abs(scroller.scrollTop - memory.scrollTop) > RESTORE_SLACK_PX) scroller.scrollTop = memory.scrollTop;
  return false;
}

/** Restores the region's item, trying again every 70 ms while its list may still load; else the first focus. */
export function restoreFocusSoon(tries = 8): void {
  const token = ++state.restoreToken;
  const attempt = (left: number) => {
    if (token !== state.restoreToken) return;
    if (restoreRegionFocus()) return;
    if (!hasRegionMemory() || left <= 0) {
      focusInitial();
      return;
    }
    setTimeout(() => attempt(left - 1), RESTORE_RETRY_MS);
  };
  attempt(tries);
}

/** Takes the ring off an element that lies wholly above or below the window. */
export function dropOffscreenFocus(): void {
  const element = state.focused;
  if (element === null) return;
  const box = boxOf(element);
  if (box.top + box.height < 0 || box.top > window.innerHeight) clearRing(true);
}

const embedHostShown = () => {
  const host = document.querySelector(S.JELLYFIN_HOST);
  return host !== null && isNavigable(host);
};

/**
 * Hands the navigation focus to the embedded client; when it does not take
 * it, the ring comes back to where it was.
 */
export function enterEmbed(from: HTMLElement): void {
  state.embedFocus = true;
  from.blur();
  clearRing(true);
  void embedSeam().navigate('enter').then((taken) => {
    if (taken || !state.embedFocus) return;
    state.embedFocus = false;
    if (from.isConnected) focusElement(from);
  });
}

/** Whether the engine is in use (a key turned it on and no mouse turned it off). */
export const isSpatialActive = () => document.body.classList.contains(ACTIVE_CLASS);
