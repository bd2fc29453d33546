// The six keys of the focus engine: the four directions move the ring, select
// activates what it is on, back leaves a field, closes the top dialog or goes
// back one view.
import { emitAppEvent } from '../common/pageEvents';
import { openModals, topModal, isNavigable, focusCandidates } from './dom';
import { embedSeam } from './embed';
import { currentElement, focusElement, focusInitial, moveFocus } from './engine';
import type { Direction } from './scoring';
import * as S from './selectors';
import { state } from './state';

export type SpatialKey = Direction | 'select' | 'back';

export const ACTIVITY_EVENT = 'zelmo:spatial-activity';
export const NAVIGATE_VIEW_EVENT = 'zelmo:navigate-view';
const CATEGORY_FOCUS_MS = 150;
const RAIL_FOCUS_MS = 120;
const DIALOG_CHECK_MS = 60;
const DIALOG_CHECKS = 5;

/** Clicked as they are: the cards, rows and controls themselves. */
const SELF_CLICKED = [
  'button', 'input', 'a', '.guide-channel-info', '.guide-channel-cell', '.guide-channel-row', '.channel-item', '.movie-card',
  '.series-card', '.media-card', '.sports-card', '.program-block', '.playlist-card', '.local-card__poster-wrap',
  '.stremio-detail-stream-card', '.series-detail__episode-card', '.lgm-card',
].join(', ');
const FAVORITE_LIKE = '.favorite-btn, .fav-btn';

function notFavorite(element: Element): boolean {
  if (element.matches(FAVORITE_LIKE)) return false;
  return !(element.getAttribute('aria-label') ?? '').toLowerCase().includes('favorite');
}

/** What a select clicks for the element with the ring. */
export function clickTarget(element: HTMLElement): HTMLElement {
  if (element.matches(SELF_CLICKED) && !element.matches('.sortable-sidebar-item')) return element;
  const inner = (selector: string) => [...element.querySelectorAll<HTMLElement>(selector)].find(notFavorite);
  if (element.matches('.sortable-sidebar-item') || (element.matches('div') && element.querySelector('button') !== null)) {
    return inner('button.category-item, button.category-folder-header') ?? inner('button, a, input') ?? element;
  }
  return inner('button, a, input, [role="button"]') ?? element;
}

function focusFirstVisible(selectors: readonly string[]): void {
  for (const selector of selectors) {
    const found = [...document.querySelectorAll<HTMLElement>(selector)].find((element) => isNavigable(element));
    if (found !== undefined) {
      focusElement(found);
      return;
    }
  }
}

/** Activates the element with the ring, and follows the focus to what the click opened. */
export function select(): boolean {
  const current = currentElement();
  if (current === null) {
    focusInitial();
    return true;
  }
  const target = clickTarget(current);
  const dialogsBefore = openModals().length;
  target.click();
  const category = current.matches(`${S.CATEGORY_ITEM}, .sortable-sidebar-item`) || current.closest('.category-strip-scrollable, .category-strip-top') !== null;
  if (category && !current.matches('.category-source-header, .category-folder-header, .sidebar-source')) {
    setTimeout(() => focusFirstVisible([S.CHANNEL, '.channel-item', '.channel-card']), CATEGORY_FOCUS_MS);
  }
  if (current.closest(S.ALPHABET_RAIL) !== null) {
    setTimeout(
      () => focusFirstVisible(['.vod-browse__grid .media-card', '.vod-browse-scroll .media-card', '.local-grid .media-card', '.media-card', '.local-card__poster-wrap']),
      RAIL_FOCUS_MS,
    );
  }
  // A dialog the click opened takes the ring on its first control.
  let checks = 0;
  const check = () => {
    if (openModals().length > dialogsBefore) {
      const first = focusCandidates()[0];
      if (first !== undefined) focusElement(first.element);
      return;
    }
    if (++checks < DIALOG_CHECKS) setTimeout(check, DIALOG_CHECK_MS);
  };
  setTimeout(check, DIALOG_CHECK_MS);
  return true;
}

/** Leaves a text field, else closes the top dialog, else goes back one view. */
export function back(): boolean {
  const active = document.activeElement;
  if (active instanceof HTMLInputElement || active instanceof HTMLTextAreaElement) {
    active.blur();
    return true;
  }
  const modal = topModal();
  const close = modal === null ? undefined : [...modal.querySelectorAll<HTMLElement>(S.CLOSE_CONTROL)].find((c) => isNavigable(c));
  if (close !== undefined) {
    close.click();
    return true;
  }
  const teamMenu = [...document.querySelectorAll('.slg-team-play-menu')].find((m) => isNavigable(m));
  if (teamMenu !== undefined) {
    document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    return true;
  }
  emitAppEvent(NAVIGATE_VIEW_EVENT, { view: 'back' });
  return true;
}

/** One key of a controller, the keyboard controller or the phone remote; answers whether it was used. */
export function spatialNavigate(key: string): boolean {
  emitAppEvent(ACTIVITY_EVENT);
  if (state.embedFocus) {
    void embedSeam().navigate(key);
    return true;
  }
  switch (key) {
    case 'up':
    case 'down':
    case 'left':
    case 'right':
      return moveFocus(key);
    case 'select':
      return select();
    case 'back':
      return back();
    default:
      return false;
  }
}

/** The Jellyfin page gives the focus back (false) when it is hidden; the embed is told to drop its ring. */
export function setJellyfinEmbedFocus(flag: boolean): void {
  state.embedFocus = flag;
  // Telling the embed to let go while handing it the focus would take its ring away again.
  if (!flag) void embedSeam().navigate('blur');
}
