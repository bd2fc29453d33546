// While the user scrolls, the root element carries "scroll-turbo" so the
// stylesheets can drop blur and shadows for the frames that matter most.
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { rootElement, setClass } from './rootStyle';

export const SCROLL_TURBO_CLASS = 'scroll-turbo';
export const SCROLL_TURBO_LINGER_MS = 120;

export function installScrollTurbo(): () => void {
  let framePending = false;
  let removal: ReturnType<typeof setTimeout> | null = null;
  const enabled = () => useSettingsStore.getState().reduceEffectsWhileScrolling === true;

  const end = () => {
    if (removal !== null) clearTimeout(removal);
    removal = null;
    setClass(rootElement(), SCROLL_TURBO_CLASS, false);
  };

  const onScroll = () => {
    if (!enabled()) return;
    if (removal !== null) clearTimeout(removal);
    removal = setTimeout(end, SCROLL_TURBO_LINGER_MS);
    if (framePending) return;
    framePending = true;
    requestAnimationFrame(() => {
      framePending = false;
      // A frame held back longer than the linger time (a hidden window) must
      // not put the class back after the scroll has ended.
      if (removal !== null) setClass(rootElement(), SCROLL_TURBO_CLASS, true);
    });
  };

  // Capturing: scroll events do not bubble, and every list scrolls itself.
  document.addEventListener('scroll', onScroll, { capture: true, passive: true });
  const unsubscribe = useSettingsStore.subscribe((state, previous) => {
    if (previous.reduceEffectsWhileScrolling === true && state.reduceEffectsWhileScrolling !== true) end();
  });
  return () => {
    document.removeEventListener('scroll', onScroll, { capture: true });
    unsubscribe();
    end();
  };
}
