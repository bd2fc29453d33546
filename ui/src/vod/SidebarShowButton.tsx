// The way back to a hidden movie and series column: near the window's left
// edge, in the middle band of its height, a button shows it again; above or
// below that band a small marker follows the pointer, pointing at the band.
import { useEffect, useRef, useState, type RefObject } from 'react';
import { useTranslation } from 'react-i18next';

export const EDGE_PX = 50;
const BAND = [0.3, 0.7] as const;
const MARKER_OFFSET_PX = 15;

export type EdgeState = { kind: 'none' } | { kind: 'button' } | { kind: 'marker'; top: number };

/** What the left edge shows for a pointer at (x, y) in a window of the given height. */
export function edgeState(x: number, y: number, height: number): EdgeState {
  if (x > EDGE_PX) return { kind: 'none' };
  if (y >= height * BAND[0] && y <= height * BAND[1]) return { kind: 'button' };
  return { kind: 'marker', top: y - MARKER_OFFSET_PX };
}

/**
 * The edge's state as the pointer moves (while `listening`). A shown button
 * stays while the pointer is on it, also where it reaches past the edge
 * strip: a button wider than the strip would otherwise go from under the
 * pointer on its way to the button's middle, and the click there miss it.
 */
export function useEdgeState(listening: boolean, button: RefObject<HTMLElement | null>): EdgeState {
  const [state, setState] = useState<EdgeState>({ kind: 'none' });
  useEffect(() => {
    if (!listening) return;
    const move = (event: MouseEvent) => {
      const onButton = event.target instanceof Node && button.current?.contains(event.target) === true;
      setState(onButton ? { kind: 'button' } : edgeState(event.clientX, event.clientY, window.innerHeight));
    };
    window.addEventListener('mousemove', move);
    return () => window.removeEventListener('mousemove', move);
  }, [listening, button]);
  return state;
}

export function SidebarShowButton({ onShow }: { onShow(): void }) {
  const { t } = useTranslation();
  const button = useRef<HTMLButtonElement>(null);
  const state = useEdgeState(true, button);
  if (state.kind === 'marker') return <span className="vod-sidebar-marker" style={{ top: state.top }} aria-hidden="true" />;
  // The button stays reachable by keyboard (Tab) while the pointer is elsewhere; it shows when focused.
  return (
    <button
      ref={button}
      type="button"
      className={`vod-sidebar-show${state.kind === 'button' ? ' shown' : ''}`}
      style={{ top: '50%' }}
      onClick={onShow}
      aria-label={t('vod:showSidebar')}
      title={t('vod:showSidebar')}
    >
      »
    </button>
  );
}
