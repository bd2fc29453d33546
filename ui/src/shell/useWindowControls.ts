// The title bar's window buttons and the window state they show.
import { useCallback, useEffect, useRef, useState } from 'react';
import { listen, type UnlistenFn } from '../bridge';
import { Bridge } from '../player';

export const RESIZE_SETTLE_MS = 50;
export const RESIZING_CLASS_MS = 150;

export function useWindowControls() {
  const [isMaximized, setIsMaximized] = useState(false);
  const [isFullscreen, setIsFullscreen] = useState(false);
  const mounted = useRef(true);

  const readState = useCallback(() => {
    // A failed read keeps the last known state.
    Bridge.isMaximized().then(
      (value) => mounted.current && setIsMaximized(value === true),
      () => undefined,
    );
    Bridge.isFullscreen().then(
      (value) => mounted.current && setIsFullscreen(value === true),
      () => undefined,
    );
  }, []);

  useEffect(() => {
    mounted.current = true;
    readState();
    let settleTimer: ReturnType<typeof setTimeout> | undefined;
    let resizingTimer: ReturnType<typeof setTimeout> | undefined;
    let unlisten: UnlistenFn | undefined;
    let gone = false;
    listen('zelmo://window-resized', () => {
      document.body.classList.add('is-resizing');
      clearTimeout(resizingTimer);
      resizingTimer = setTimeout(() => document.body.classList.remove('is-resizing'), RESIZING_CLASS_MS);
      clearTimeout(settleTimer);
      settleTimer = setTimeout(readState, RESIZE_SETTLE_MS);
    }).then(
      (stop) => (gone ? stop() : (unlisten = stop)),
      () => undefined,
    );
    return () => {
      gone = true;
      mounted.current = false;
      clearTimeout(settleTimer);
      clearTimeout(resizingTimer);
      document.body.classList.remove('is-resizing');
      unlisten?.();
    };
  }, [readState]);

  const handleMinimize = useCallback(() => {
    Bridge.minimize().catch(() => undefined);
  }, []);

  const handleMaximize = useCallback(() => {
    const action = isFullscreen ? Bridge.setFullscreen(false) : Bridge.toggleMaximize();
    action.then(readState, () => undefined);
  }, [isFullscreen, readState]);

  const handleClose = useCallback(() => {
    Bridge.close().catch(() => undefined);
  }, []);

  return { handleMinimize, handleMaximize, handleClose, isMaximized, isFullscreen };
}
