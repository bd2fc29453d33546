// Remote and controller navigation inside the embedded client, which is
// built for mouse and keyboard: the interface passes its six keys in through
// __zelmoJfNav, a visible ring moves over the page's cards, buttons and
// links, and the focus goes back to the interface past the top edge or when
// there is nothing left to go back to.
import { callDesktop } from './desktop';
import { hookWindow } from './types';

const STYLE_ID = 'zelmo-spatial-styles';
const RING = 'zelmo-tv-focus';
const MARGIN = 100;
const CANDIDATES = [
  'button', 'a[href]', 'input:not([type="hidden"])', 'select', 'textarea', '[tabindex]:not([tabindex="-1"])',
  '[role="button"]', '.card', '.cardBox', '.cardScalable', '.cardContent', '.listItem', '.listItem-button',
  '.emby-button', '.paper-icon-button-light', '.navMenuOption', '.headerButton', '.sectionTitleButton',
  '.emby-tab-button',
].join(', ');

type Direction = 'up' | 'down' | 'left' | 'right';

let currentFocused: HTMLElement | null = null;

function addRingStyle(): void {
  if (document.getElementById(STYLE_ID)) return;
  const style = document.createElement('style');
  style.id = STYLE_ID;
  style.textContent =
    `.${RING}{outline:3px solid #00a4dc !important;outline-offset:3px !important;` +
    'box-shadow:0 0 16px rgba(0,164,220,0.7) !important;transform:scale(1.02) !important;' +
    'transition:transform 0.12s ease,outline 0.12s ease !important;z-index:9999 !important}' +
    `.${RING} *{outline:none !important}`;
  (document.head || document.documentElement).appendChild(style);
}

function isVisible(element: Element): boolean {
  const box = element.getBoundingClientRect();
  if (box.width <= 0 || box.height <= 0) return false;
  if (box.bottom < -MARGIN || box.top > innerHeight + MARGIN || box.right < -MARGIN || box.left > innerWidth + MARGIN) {
    return false;
  }
  const style = getComputedStyle(element);
  return style.display !== 'none' && style.visibility !== 'hidden' && style.opacity !== '0';
}

function getCandidates(): HTMLElement[] {
  const found: HTMLElement[] = [];
  for (const element of Array.from(document.querySelectorAll<HTMLElement>(CANDIDATES))) {
    if ((element as HTMLButtonElement).disabled || element.getAttribute('aria-hidden') === 'true') continue;
    if (!isVisible(element)) continue;
    const chosen = (element.closest('.card, .listItem') as HTMLElement | null) ?? element;
    if (!found.includes(chosen) && isVisible(chosen)) found.push(chosen);
  }
  return found;
}

const centre = (element: Element) => {
  const box = element.getBoundingClientRect();
  return { x: box.left + box.width / 2, y: box.top + box.height / 2, top: box.top, left: box.left };
};

function findBest(current: HTMLElement | null, candidates: HTMLElement[], direction: Direction): HTMLElement | null {
  if (!current || !isVisible(current)) {
    return [...candidates].sort((a, b) => centre(a).top - centre(b).top || centre(a).left - centre(b).left)[0] ?? null;
  }
  const from = centre(current);
  let best: HTMLElement | null = null;
  let bestScore = Infinity;
  for (const candidate of candidates) {
    if (candidate === current) continue;
    const to = centre(candidate);
    const dx = to.x - from.x;
    const dy = to.y - from.y;
    const horizontal = direction === 'left' || direction === 'right';
    const qualifies =
      (direction === 'right' && dx > 4) || (direction === 'left' && dx < -4) ||
      (direction === 'down' && dy > 4) || (direction === 'up' && dy < -4);
    if (!qualifies) continue;
    const score = horizontal ? Math.abs(dx) + 2.5 * Math.abs(dy) : Math.abs(dy) + 2.5 * Math.abs(dx);
    if (score < bestScore) {
      bestScore = score;
      best = candidate;
    }
  }
  return best;
}

function applyFocus(element: HTMLElement): void {
  if (currentFocused && currentFocused !== element) currentFocused.classList.remove(RING);
  currentFocused = element;
  element.classList.add(RING);
  try {
    element.focus({ preventScroll: true });
    element.scrollIntoView({ block: 'nearest', inline: 'nearest', behavior: 'smooth' });
  } catch {
    // an element that takes no focus still carries the ring
  }
}

function clearFocus(): void {
  if (currentFocused) {
    currentFocused.classList.remove(RING);
    currentFocused.blur();
  }
  currentFocused = null;
}

function signalBlurToParent(direction: 'up' | 'back'): void {
  clearFocus();
  callDesktop('jellyfin_embed_focus_signal', { kind: 'blur', direction });
}

function scrollSideways(direction: 'left' | 'right'): void {
  let element = currentFocused?.parentElement ?? null;
  while (element && element !== document.body) {
    if (element.scrollWidth - element.clientWidth > 10) {
      element.scrollBy({ left: direction === 'right' ? 200 : -200, behavior: 'smooth' });
      return;
    }
    element = element.parentElement;
  }
}

function handleDir(direction: Direction): void {
  addRingStyle();
  const candidates = getCandidates();
  if (candidates.length === 0) {
    if (direction === 'up') signalBlurToParent('up');
    return;
  }
  if (currentFocused && !currentFocused.isConnected) currentFocused = null;
  const next = findBest(currentFocused, candidates, direction);
  if (next) {
    applyFocus(next);
    return;
  }
  const scrolled = Math.max(window.scrollY, document.scrollingElement?.scrollTop ?? 0);
  if (direction === 'up') {
    if (scrolled > 20) window.scrollBy({ top: -200, behavior: 'smooth' });
    else signalBlurToParent('up');
  } else if (direction === 'down') {
    window.scrollBy({ top: 200, behavior: 'smooth' });
  } else {
    scrollSideways(direction);
  }
}

function select(): void {
  if (!currentFocused) {
    handleDir('down');
    return;
  }
  const inner =
    (currentFocused.matches('button, a, input, select, textarea') ? currentFocused : null) ??
    currentFocused.querySelector<HTMLElement>('button, a, input, select, textarea') ??
    currentFocused;
  let clicked = inner;
  try {
    inner.click();
  } catch {
    clicked = currentFocused;
    currentFocused.click();
  }
  if (clicked instanceof HTMLInputElement || clicked instanceof HTMLTextAreaElement) {
    // A search field runs its search on Enter, which a controller has no key for.
    for (const type of ['keydown', 'keyup']) {
      clicked.dispatchEvent(new KeyboardEvent(type, { key: 'Enter', code: 'Enter', keyCode: 13, bubbles: true }));
    }
  }
}

function visibleMatch(selector: string): HTMLElement | null {
  return Array.from(document.querySelectorAll<HTMLElement>(selector)).find(isVisible) ?? null;
}

function handleBack(): void {
  const dialog = document.querySelector<HTMLElement>(
    '.dialogContainer:not(.hide), .actionSheet:not(.hide), .mainDrawer-open',
  );
  if (dialog) {
    const close = dialog.querySelector<HTMLElement>('.button-close, [data-action="close"], .btnCancel');
    if (close) {
      close.click();
      return;
    }
  }
  const back = visibleMatch('.headerBackButton:not(.hide), button[data-action="back"]');
  if (back) {
    back.click();
    return;
  }
  if (history.length > 1 && location.hash && location.hash !== '#/home') {
    history.back();
    return;
  }
  signalBlurToParent('back');
}

function navigate(action: unknown): void {
  try {
    switch (action) {
      case 'enter':
        if (currentFocused) handleDir('down');
        else {
          addRingStyle();
          const first = getCandidates()[0];
          if (first) applyFocus(first);
        }
        break;
      case 'up':
      case 'down':
      case 'left':
      case 'right':
        handleDir(action);
        break;
      case 'select':
        select();
        break;
      case 'back':
        handleBack();
        break;
      case 'blur':
        clearFocus();
        break;
      default:
        break;
    }
  } catch {
    // a failed move leaves the page as it was
  }
}

export function installSpatialNavigation(): void {
  (hookWindow as unknown as { __zelmoJfNav: (action: unknown) => void }).__zelmoJfNav = navigate;
  document.addEventListener(
    'focusin',
    (event) => {
      const target = event.target;
      if (!(target instanceof HTMLElement) || target === document.body || !isVisible(target)) return;
      applyRing((target.closest('.card, .listItem') as HTMLElement | null) ?? target);
    },
    true,
  );
  document.addEventListener('pointerdown', () => callDesktop('jellyfin_embed_focus_signal', { kind: 'focus', direction: null }), true);
}

// The page's own focus moves the ring without stealing the scroll position.
function applyRing(element: HTMLElement): void {
  if (currentFocused === element) return;
  addRingStyle();
  if (currentFocused) currentFocused.classList.remove(RING);
  currentFocused = element;
  element.classList.add(RING);
}
