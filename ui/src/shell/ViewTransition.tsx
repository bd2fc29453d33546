import { useEffect, useState, type ReactNode } from 'react';

export const ENTER_DELAY_MS = 10;
export const EXIT_MS = 220;

interface Props {
  visible: boolean;
  /** Kept in the page while hidden, so an embedded page inside survives view changes. */
  keepMounted?: boolean;
  children: ReactNode;
}

export function ViewTransition({ visible, keepMounted = false, children }: Props) {
  const [mounted, setMounted] = useState(visible);
  const [entered, setEntered] = useState(false);
  const [exiting, setExiting] = useState(false);

  useEffect(() => {
    if (visible) {
      setMounted(true);
      setExiting(false);
      const timer = setTimeout(() => setEntered(true), ENTER_DELAY_MS);
      return () => clearTimeout(timer);
    }
    setEntered(false);
    setExiting(true);
    const timer = setTimeout(() => {
      setExiting(false);
      if (!keepMounted) setMounted(false);
    }, EXIT_MS);
    return () => clearTimeout(timer);
  }, [visible, keepMounted]);

  if (!mounted) return null;
  const phaseClass = entered ? ' view-enter-active' : exiting ? ' view-exit-active' : '';
  return (
    <div className={`view-transition-container${phaseClass}`} hidden={!visible && !exiting}>
      {children}
    </div>
  );
}
