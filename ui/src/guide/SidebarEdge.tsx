// The way back to a hidden category strip. With auto-hide a handle along the
// window's left edge shows it on hover or click. Without, a "Show Sidebar"
// button appears when the pointer nears the left edge in the middle band of
// the window's height; above or below that band a small bar follows the
// pointer along the edge, pointing at the band.
import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { useEdgeState } from '../vod';

export function SidebarEdge({ autohide, onShow }: { autohide: boolean; onShow(): void }) {
  const { t } = useTranslation();
  const button = useRef<HTMLButtonElement>(null);
  const state = useEdgeState(!autohide, button);
  if (autohide) {
    return <button type="button" className="sidebar-edge-handle" aria-label={t('live:showSidebar')} title={t('live:showSidebar')} onMouseEnter={onShow} onClick={onShow} />;
  }
  if (state.kind === 'marker') return <span className="sidebar-edge-hint" style={{ top: state.top }} aria-hidden="true" />;
  // Reachable by Tab while the pointer is elsewhere: it shows when focused.
  return (
    <button ref={button} type="button" className={`sidebar-edge-show${state.kind === 'button' ? ' shown' : ''}`} onClick={onShow}>
      {t('live:showSidebar')}
    </button>
  );
}
