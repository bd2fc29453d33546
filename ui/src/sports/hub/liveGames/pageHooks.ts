// Small lifecycle helpers of the shared list hooks.
import { useEffect, useRef, type MutableRefObject } from 'react';

/** True while the component is mounted: answers that arrive later are not drawn. */
export function useMountedRef(): MutableRefObject<boolean> {
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}

/** Calls `onShown` each time the page becomes visible again, while `enabled`. */
export function usePageShown(enabled: boolean, onShown: () => void): void {
  const latest = useRef(onShown);
  latest.current = onShown;
  useEffect(() => {
    if (!enabled) return;
    const changed = () => {
      if (!document.hidden) latest.current();
    };
    document.addEventListener('visibilitychange', changed);
    return () => document.removeEventListener('visibilitychange', changed);
  }, [enabled]);
}
