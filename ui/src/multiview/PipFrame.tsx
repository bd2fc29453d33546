// The floating frame of the `pip` layout: it holds slot 2's placeholder under
// a small bar with a close button; dragging it anywhere but on a button moves
// it (over the video the viewer itself takes the pointer: a click there swaps
// it into the main player), its bottom-left handle resizes it (pointer
// distances divided by the page zoom).
import { useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { initialPipBox, resizedPip, type PipBox } from './layoutRules';
import { pageZoom, slotContainerId } from './SlotPositioner';

const RESIZE_HANDLE_PX = 14;

export function PipFrame({ onClose }: { onClose(): void }) {
  const { t } = useTranslation();
  const [box, setBox] = useState<PipBox>(() => {
    const zoom = pageZoom();
    return initialPipBox(window.innerWidth / zoom, window.innerHeight / zoom);
  });
  const latest = useRef(box);
  latest.current = box;

  const follow = (event: ReactPointerEvent, change: (start: PipBox, dx: number, dy: number) => PipBox) => {
    if (event.button !== 0) return;
    event.preventDefault();
    event.stopPropagation();
    const zoom = pageZoom();
    const start = { x: event.clientX, y: event.clientY, box: latest.current };
    const move = (e: PointerEvent) => setBox(change(start.box, (e.clientX - start.x) / zoom, (e.clientY - start.y) / zoom));
    const up = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };

  return (
    <>
      <div
        className="mv-pip-frame"
        style={{ left: box.left, top: box.top, width: box.width, height: box.height }}
        onPointerDown={(event) => {
          if ((event.target as Element).closest('button')) return;
          follow(event, (start, dx, dy) => ({ ...start, left: start.left + dx, top: start.top + dy }));
        }}
      >
        <div className="mv-pip-bar">
          <span className="mv-pip-label">{t('player:viewerLabel', { slot: 2 })}</span>
          <button type="button" className="mv-control mv-pip-close" title={t('player:closeReturnMain')} aria-label={t('player:closeReturnMain')} onClick={onClose}>
            ×
          </button>
        </div>
        <div className="mv-pip-video" id={slotContainerId('full', 2)} />
      </div>
      {/* Beside the frame, so that it stays above the viewer laid over the frame's video. */}
      <div
        className="mv-pip-resize"
        style={{ left: box.left, top: box.top + box.height - RESIZE_HANDLE_PX }}
        title={t('player:dragToResize')}
        onPointerDown={(event) => follow(event, resizedPip)}
      />
    </>
  );
}
