// Keeps the embedded Jellyfin client laid over the page's frame while the
// page shows: opened once the frame has a size (three tries, since the view
// fades in), hidden when the user leaves, placed anew when the window resizes.
import { type RefObject, useCallback, useEffect, useRef } from 'react';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { setJellyfinEmbedFocus } from '../spatial';
import { type FrameRect, isJellyfinEmbedOpen, openJellyfinEmbed, resizeJellyfinEmbed, setJellyfinEmbedVisible } from './bridge';

/** The waits before the three tries to open the embed: the first after the check, each next after a failure. */
export const OPEN_ATTEMPT_DELAYS_MS = [120, 400, 1000] as const;

const ignore = () => undefined;

/** The frame's rectangle in the page's coordinates; null while it has no size. */
export function measureFrame(element: Element | null): FrameRect | null {
  if (element === null) return null;
  const box = element.getBoundingClientRect();
  if (!(box.width > 0) || !(box.height > 0)) return null;
  return { x: box.left, y: box.top, width: box.width, height: box.height };
}

interface Placement {
  frame: RefObject<HTMLElement | null>;
  visible: boolean;
  connected: boolean;
  address: string;
  /** Whether the embed may be shown and placed (a connect or a saved address allowed it). */
  allowed: boolean;
  allow(): void;
}

export function useEmbedPlacement({ frame, visible, connected, address, allowed, allow }: Placement) {
  /** One try: measure (unless given), then open with the debug switch as it is now. */
  const openEmbed = useCallback(
    async (url: string, rect?: FrameRect | null): Promise<boolean> => {
      const place = rect ?? measureFrame(frame.current);
      if (place === null) return false;
      const debug = useSettingsStore.getState().jellyfinDebugLoggingEnabled === true;
      return openJellyfinEmbed(url, place, debug).then(() => true, () => false);
    },
    [frame],
  );

  const allowRef = useRef(allow);
  allowRef.current = allow;
  useEffect(() => {
    if (!visible) {
      setJellyfinEmbedFocus(false);
      void setJellyfinEmbedVisible(false).catch(ignore);
      return;
    }
    const url = address.trim();
    if (!connected || url === '') return;
    allowRef.current();
    let cancelled = false;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const attempt = (at: number) => {
      timer = setTimeout(() => {
        timer = null;
        void openEmbed(url).then((opened) => {
          if (!opened && !cancelled && at + 1 < OPEN_ATTEMPT_DELAYS_MS.length) attempt(at + 1);
        });
      }, OPEN_ATTEMPT_DELAYS_MS[at]);
    };
    void isJellyfinEmbedOpen().then((open) => {
      if (cancelled) return;
      if (!open) return attempt(0);
      const rect = measureFrame(frame.current);
      const placed = rect === null ? Promise.resolve() : resizeJellyfinEmbed(rect).then(ignore, ignore);
      void placed.then(() => (cancelled ? undefined : setJellyfinEmbedVisible(true).catch(ignore)));
    });
    return () => {
      cancelled = true;
      if (timer !== null) clearTimeout(timer);
    };
    // The address is read when the page shows or connects, not on every key typed.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [visible, connected, openEmbed, frame]);

  // The embed follows the window; layout changes inside the page alone do not move it.
  const follow = useRef({ visible, allowed });
  follow.current = { visible, allowed };
  useEffect(() => {
    const onResize = () => {
      if (!follow.current.visible || !follow.current.allowed) return;
      const rect = measureFrame(frame.current);
      if (rect !== null) void resizeJellyfinEmbed(rect).catch(ignore);
    };
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, [frame]);

  return { openEmbed };
}
