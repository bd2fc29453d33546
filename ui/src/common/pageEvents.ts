// Page-wide events: modules that do not know each other (controller and
// phone-remote input, detail screens, the settings store) reach the shell
// through named events on `window`.
import { useEffect, useRef } from 'react';

export function emitAppEvent(name: string, detail?: unknown): void {
  if (typeof window === 'undefined') return;
  window.dispatchEvent(new CustomEvent(name, { detail }));
}

export type AppEventHandlers = Record<string, (detail: unknown) => void>;

/**
 * Adds one listener per event name for the component's life. Handlers are
 * read through a reference refreshed on every render, so they always see the
 * latest state while the listeners themselves are added only once.
 */
export function useAppEvents(handlers: AppEventHandlers): void {
  const current = useRef(handlers);
  current.current = handlers;
  const names = Object.keys(handlers).sort().join('\n');
  useEffect(() => {
    const listeners = names.split('\n').map((name) => {
      const listener = (event: Event) => current.current[name]?.((event as CustomEvent).detail);
      window.addEventListener(name, listener);
      return () => window.removeEventListener(name, listener);
    });
    return () => listeners.forEach((remove) => remove());
  }, [names]);
}
