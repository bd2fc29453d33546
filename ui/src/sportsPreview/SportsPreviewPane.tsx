// The video preview at the top of the sports hub: the desktop draws the
// playing channel into this pane (the page leaves it clear), the user sizes
// it with the resizer below, and in a multiview layout the cells lie over it.
import { useEffect, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { usePreviewGeometry } from '../guide';
import { SoundControls } from '../multiview';
import { Bridge, setMainVolume, toggleMainMute, useMainPlayerStatus } from '../player';
import { clampPreviewHeight, DEFAULT_PREVIEW_HEIGHT, previewPictureProperties, storedPreviewHeight, storePreviewHeight, type AspectRatio } from './previewRules';
import { SportsMultiviewOverlay } from './SportsMultiviewOverlay';

// The layout settles for a moment after the hub slides in: the pane is placed once it has.
export const READY_AFTER_MS = 250;

export interface PreviewRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface SportsPreviewPaneProps {
  /** The hub is on screen. */
  visible: boolean;
  layout?: string;
  aspect?: AspectRatio;
  onRect?(rect: PreviewRect | null): void;
  /** A double-click on the pane. */
  onClose?(): void;
}

function MiniBar({ shown }: { shown: boolean }) {
  const { t } = useTranslation();
  const { playing, muted, volume, operations } = useMainPlayerStatus();
  return (
    <div className={shown ? 'sp-mini-bar' : 'sp-mini-bar hidden'} role="group" aria-label={t('player:nowPlaying')} onDoubleClick={(e) => e.stopPropagation()}>
      <button type="button" className="sp-mini-button" title={playing ? t('player:pause') : t('player:play')} aria-label={playing ? t('player:pause') : t('player:play')} onClick={operations.togglePlay}>
        {playing ? '⏸' : '▶'}
      </button>
      <SoundControls muted={muted} volume={volume} max={100} onToggleMute={toggleMainMute} onVolume={setMainVolume} />
      <button type="button" className="sp-mini-button" title={t('player:stop')} aria-label={t('player:stop')} onClick={operations.stop}>
        ⏹
      </button>
    </div>
  );
}

export function SportsPreviewPane({ visible, layout = 'main', aspect = 'fit', onRect, onClose }: SportsPreviewPaneProps) {
  const { t } = useTranslation();
  const [pane, setPane] = useState<HTMLDivElement | null>(null);
  const [mainCell, setMainCell] = useState<HTMLDivElement | null>(null);
  const [height, setHeight] = useState(storedPreviewHeight);
  const [hovered, setHovered] = useState(false);
  const [ready, setReady] = useState(false);

  useEffect(() => {
    if (!visible) {
      setReady(false);
      return undefined;
    }
    const timer = setTimeout(() => setReady(true), READY_AFTER_MS);
    return () => clearTimeout(timer);
  }, [visible]);

  useEffect(() => {
    if (visible) Bridge.setProperties(previewPictureProperties(aspect)).catch(() => undefined);
  }, [visible, aspect]);

  useEffect(() => {
    if (!ready) onRect?.(null);
  }, [ready, onRect]);

  // Side by side and the quarter layouts put the main player into its cell of the overlay.
  const inCell = layout !== 'main' && layout !== 'pip';
  const target = inCell && mainCell !== null ? mainCell : pane;
  usePreviewGeometry(target, visible && ready, layout, onRect);

  const onResizeDown = (event: ReactMouseEvent) => {
    if (event.button !== 0) return;
    event.preventDefault();
    const start = { y: event.clientY, height };
    let latest = height;
    const move = (e: MouseEvent) => {
      latest = clampPreviewHeight(start.height + e.clientY - start.y, window.innerHeight);
      setHeight(latest);
    };
    const up = () => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
      storePreviewHeight(latest);
    };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
  };

  return (
    <div className="sp-preview">
      <div
        className="sports-preview-pane sp-pane"
        ref={setPane}
        style={{ height }}
        title={t('sports:doubleClickFullscreen')}
        onDoubleClick={onClose}
        onMouseEnter={() => setHovered(true)}
        onMouseLeave={() => setHovered(false)}
      >
        {layout === 'main' ? <MiniBar shown={hovered} /> : <SportsMultiviewOverlay layout={layout} onMainCell={setMainCell} />}
      </div>
      <div
        className="sp-resizer"
        role="separator"
        aria-orientation="horizontal"
        title={t('sports:dragResizePreview')}
        onMouseDown={onResizeDown}
        onContextMenu={(event) => {
          event.preventDefault();
          setHeight(DEFAULT_PREVIEW_HEIGHT);
          storePreviewHeight(DEFAULT_PREVIEW_HEIGHT);
        }}
      />
    </div>
  );
}
