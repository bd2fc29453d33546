// The top-left of the Live TV page: the area the desktop draws the playing
// channel into (the page leaves it clear), sized by the user with its
// resizer, or the multiview cells in the multiview layouts.
import { useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { readStoredText, writeStoredText } from '../common/storage';
import { PreviewVisualizer, setMainVolume, useMainPlayerStatus } from '../player';
import { clampPreviewWidth, draggedPreviewPercent, type Rect } from './liveRules';
import { PreviewMiniBar, wheelVolume } from './PreviewMiniBar';
import { usePreviewGeometry } from './usePreviewGeometry';

export const PREVIEW_WIDTH_KEY = 'guidePreviewWidth';
export const DEFAULT_PREVIEW_WIDTH = 54;

const FOUR_CELLS = new Set(['2x2', 'bigbottom']);
const TWO_CELLS = new Set(['pip', 'sbs']);

function storedPercent(): number {
  const value = Number(readStoredText(PREVIEW_WIDTH_KEY));
  return Number.isFinite(value) && value >= 20 && value <= 80 ? value : DEFAULT_PREVIEW_WIDTH;
}

export interface PreviewPaneProps {
  visible: boolean;
  /** Nothing previewed: the pane asks for a channel. */
  hasChannel: boolean;
  /** The previewed channel's id: its radio visualiser shows when it is the one playing. */
  previewedId?: string | null;
  layout?: string;
  onRect?: (rect: Rect | null) => void;
  /** A double-click on the video closes the guide. */
  onClose?: () => void;
  /** The details beside the preview. */
  children?: React.ReactNode;
}

export function PreviewPane({ visible, hasChannel, previewedId = null, layout = 'main', onRect, onClose, children }: PreviewPaneProps) {
  const { t } = useTranslation();
  const [video, setVideo] = useState<HTMLDivElement | null>(null);
  const container = useRef<HTMLDivElement | null>(null);
  const [percent, setPercent] = useState(storedPercent);
  const [hovered, setHovered] = useState(false);
  usePreviewGeometry(video, visible, layout, onRect);

  const onResizeDown = (event: ReactMouseEvent) => {
    if (event.button !== 0) return;
    event.preventDefault();
    const width = container.current?.getBoundingClientRect().width ?? 0;
    if (width <= 0) return;
    const start = { x: event.clientX, y: event.clientY, percent };
    let latest = percent;
    const move = (e: MouseEvent) => {
      // Both the preview and the details beside it keep at least 280 px.
      latest = clampPreviewWidth(draggedPreviewPercent(start.percent, e.clientX - start.x, e.clientY - start.y, width), width);
      setPercent(latest);
    };
    const up = () => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
      if (Math.abs(latest - start.percent) > 0.01) writeStoredText(PREVIEW_WIDTH_KEY, Math.round(latest * 100) / 100);
    };
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
  };

  const cells = FOUR_CELLS.has(layout) ? 4 : TWO_CELLS.has(layout) ? 2 : 1;
  return (
    <div className="guide-top-section" ref={container}>
      <div className={`guide-preview${cells > 1 ? ` guide-multiview guide-multiview-${layout}` : ''}`} style={{ width: `${percent}%` }}>
        <div
          className={`guide-preview-video${hasChannel ? '' : ' no-channel'}`}
          id={cells > 1 ? 'epg-slot-container-1' : undefined}
          ref={setVideo}
          onDoubleClick={onClose}
          onMouseEnter={() => setHovered(true)}
          onMouseLeave={() => setHovered(false)}
          onWheel={(event) => {
            if (!hasChannel || cells > 1) return;
            const { volume } = useMainPlayerStatus.getState();
            const next = wheelVolume(volume, event.deltaY);
            if (next !== volume) setMainVolume(next);
          }}
        >
          {!hasChannel && <div className="guide-preview-empty">{t('common:selectAChannel')}</div>}
          {hasChannel && cells === 1 && <PreviewVisualizer streamId={previewedId} />}
          {hasChannel && cells === 1 && <PreviewMiniBar visible={hovered} />}
        </div>
        {Array.from({ length: cells - 1 }, (_, i) => (
          <div key={i + 2} className="guide-preview-cell" id={`epg-slot-container-${i + 2}`} />
        ))}
      </div>
      <div
        className="guide-preview-resizer"
        role="separator"
        aria-orientation="vertical"
        title={t('common:dragResizePreview')}
        onMouseDown={onResizeDown}
        onContextMenu={(event) => {
          event.preventDefault();
          setPercent(DEFAULT_PREVIEW_WIDTH);
          writeStoredText(PREVIEW_WIDTH_KEY, DEFAULT_PREVIEW_WIDTH);
        }}
      />
      <div className="guide-top-details">{children}</div>
    </div>
  );
}
