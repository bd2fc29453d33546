// The way back to a hidden movie and series column: near the window's left
// edge, in the middle band of its height, a button shows it again; above or
// below that band a small marker follows the pointer, pointing at the band.
import { useEffect, useState } from 'react';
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

export function SidebarShowButton({ onShow }: { onShow(): void }) {
  const { t } = useTranslation();
  const [state, setState] = useState<EdgeState>({ kind: 'none' });
  useEffect(() => {
    const move = (event: MouseEvent) => setState(edgeState(event.clientX, event.clientY, window.innerHeight));
    window.addEventListener('mousemove', move);
    return () => window.removeEventListener('mousemove', move);
  }, []);
  if (state.kind === 'marker') return <span className="vod-sidebar-marker" style={{ top: state.top }} aria-hidden="true" />;
  // The button stays reachable by keyboard (Tab) while the pointer is elsewhere; it shows when focused.
  return (
    <button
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
