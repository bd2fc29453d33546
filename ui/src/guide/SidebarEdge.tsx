// The way back to a hidden category strip. With auto-hide a handle along the
// window's left edge shows it on hover or click. Without, a "Show Sidebar"
// button appears when the pointer nears the left edge in the middle band of
// the window's height; above or below that band a small bar follows the
// pointer along the edge, pointing at the band.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { edgeState, type EdgeState } from '../vod';

export function SidebarEdge({ autohide, onShow }: { autohide: boolean; onShow(): void }) {
  const { t } = useTranslation();
  const [state, setState] = useState<EdgeState>({ kind: 'none' });
  useEffect(() => {
    if (autohide) return;
    const move = (event: MouseEvent) => setState(edgeState(event.clientX, event.clientY, window.innerHeight));
    window.addEventListener('mousemove', move);
    return () => window.removeEventListener('mousemove', move);
  }, [autohide]);
  if (autohide) {
    return <button type="button" className="sidebar-edge-handle" aria-label={t('live:showSidebar')} title={t('live:showSidebar')} onMouseEnter={onShow} onClick={onShow} />;
  }
  if (state.kind === 'marker') return <span className="sidebar-edge-hint" style={{ top: state.top }} aria-hidden="true" />;
  // Reachable by Tab while the pointer is elsewhere: it shows when focused.
  return (
    <button type="button" className={`sidebar-edge-show${state.kind === 'button' ? ' shown' : ''}`} onClick={onShow}>
      {t('live:showSidebar')}
    </button>
  );
}
