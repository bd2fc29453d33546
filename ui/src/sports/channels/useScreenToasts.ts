// Messages shown inside a screen, each for 4 seconds.
import { useCallback, useEffect, useRef, useState } from 'react';

export const SCREEN_TOAST_MS = 4000;

export type ScreenToastType = 'success' | 'info' | 'error';

export interface ScreenToast {
  id: number;
  message: string;
  type: ScreenToastType;
}

export function useScreenToasts() {
  const [toasts, setToasts] = useState<ScreenToast[]>([]);
  const next = useRef(0);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  useEffect(() => {
    const pending = timers.current;
    return () => pending.forEach(clearTimeout);
  }, []);
  const toast = useCallback((message: string, type: ScreenToastType) => {
    const id = ++next.current;
    setToasts((list) => [...list, { id, message, type }]);
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      setToasts((list) => list.filter((item) => item.id !== id));
    }, SCREEN_TOAST_MS);
    timers.current.add(timer);
  }, []);
  return { toasts, toast };
}
