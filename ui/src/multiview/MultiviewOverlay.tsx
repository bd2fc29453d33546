// What the multiview lays over the window: in the full player view the
// layout's frames (the main placeholder the main player is placed into, with
// its bar, and the viewers' placeholders), and in the full player, guide and
// sports views one positioned cell per viewer slot. Nothing for `main`; the
// canvas cells stop while another view covers the window, the in-page ones play on.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import './multiview.css';
import { reportVideoPlace } from '../player';
import { CanvasCell } from './CanvasCell';
import { CellContextMenu } from './CellContextMenu';
import { HlsCell, setHlsViewerPaused } from './HlsCell';
import { bottomBarHeight, type Slot } from './layoutRules';
import { MainPlayerBar } from './MainPlayerBar';
import { MAIN_PLACEHOLDER_CLASS } from './placement';
import { PipFrame } from './PipFrame';
import { slotContainerId, SlotPositioner, type SlotView } from './SlotPositioner';
import type { Multiview } from './useMultiview';

const viewOf = (activeView: string): SlotView | null =>
  activeView === 'none' ? 'full' : activeView === 'guide' ? 'guide' : activeView === 'sports' ? 'sports' : null;

export interface MultiviewOverlayProps {
  multiview: Multiview;
  activeView: string;
  /** `includeSourceInSearch`: cells name the channel's source. */
  withSource: boolean;
}

/** The full player view's frames; the main player follows its placeholder. */
function LayoutFrames({ multiview }: { multiview: Multiview }) {
  const { t } = useTranslation();
  const { layout, syncMpvGeometry, mainChannel } = multiview;
  const [windowWidth, setWindowWidth] = useState(() => window.innerWidth);
  useEffect(() => {
    const placeholder = document.querySelector(`.${MAIN_PLACEHOLDER_CLASS}`);
    // What lies over the video (the channel's info card) follows the main player into its cell.
    const place = () => {
      syncMpvGeometry(layout);
      const box = placeholder?.getBoundingClientRect();
      if (box !== undefined && box.width > 0 && box.height > 0) reportVideoPlace({ left: box.left, top: box.top, width: box.width, height: box.height });
    };
    let frame = requestAnimationFrame(() => (frame = requestAnimationFrame(place)));
    const follow = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(place);
    };
    const observer = typeof ResizeObserver === 'undefined' || placeholder === null ? null : new ResizeObserver(follow);
    if (placeholder !== null) observer?.observe(placeholder);
    const onResize = () => {
      setWindowWidth(window.innerWidth);
      follow();
    };
    window.addEventListener('resize', onResize);
    return () => {
      cancelAnimationFrame(frame);
      observer?.disconnect();
      window.removeEventListener('resize', onResize);
      reportVideoPlace(null);
    };
  }, [layout, syncMpvGeometry]);

  const main = (
    <div className={`${MAIN_PLACEHOLDER_CLASS} mv-main`}>
      <MainPlayerBar name={mainChannel.channelName} />
    </div>
  );
  const cell = (id: number) => (
    <div key={id} className="mv-placeholder" id={slotContainerId('full', id)}>
      <span className="mv-placeholder-label">{t('player:viewerLabel', { slot: id })}</span>
      <span className="mv-placeholder-hint">Right-click a channel → Send to Viewer</span>
    </div>
  );
  if (layout === 'pip') {
    return (
      <>
        <div className={`${MAIN_PLACEHOLDER_CLASS} mv-main mv-main-whole`}>
          <MainPlayerBar name={mainChannel.channelName} />
        </div>
        <PipFrame
          onClose={() => {
            const playing = multiview.slots.find((slot) => slot.id === 2)?.active === true;
            multiview.stopSlot(2);
            if (!playing) multiview.switchLayout('main');
          }}
        />
      </>
    );
  }
  if (layout === 'bigbottom') {
    return (
      <div className="mv-frames mv-frames-bigbottom" style={{ gridTemplateRows: `1fr ${bottomBarHeight(windowWidth)}px` }}>
        {main}
        <div className="mv-bottom-bar">{[2, 3, 4].map(cell)}</div>
      </div>
    );
  }
  return (
    <div className={`mv-frames mv-frames-${layout}`}>
      {main}
      {layout === 'sbs' ? cell(2) : [2, 3, 4].map(cell)}
    </div>
  );
}

export function MultiviewOverlay({ multiview, activeView, withSource }: MultiviewOverlayProps) {
  const [menu, setMenu] = useState<{ slot: Slot; at: { x: number; y: number } } | null>(null);
  const view = viewOf(activeView);
  if (multiview.layout === 'main') return null;
  const hidden = view === null;
  const shown = new Set<number>(multiview.visibleSlots);
  return (
    <div className={`mv-overlay mv-layout-${multiview.layout}`} data-layout={multiview.layout}>
      {view === 'full' && <LayoutFrames multiview={multiview} />}
      {multiview.slots.filter((slot) => shown.has(slot.id)).map((slot) => (
        <SlotPositioner key={slot.id} slotId={slot.id} active={slot.active && !hidden} view={view ?? 'full'}>
          {multiview.engineMode === 'hls' ? (
            <HlsCell
              slot={slot}
              withSource={withSource}
              onSwap={() => multiview.swapWithMain(slot.id)}
              onContextMenu={(event) => setMenu({ slot, at: { x: event.clientX, y: event.clientY } })}
              onReload={() => multiview.reloadSlot(slot.id)}
              onStop={() => multiview.stopSlot(slot.id)}
              onUseNative={() => multiview.setEngineMode('mpv_canvas')}
            />
          ) : (
            <CanvasCell
              slot={slot}
              hidden={hidden}
              withSource={withSource}
              onSwap={() => multiview.swapWithMain(slot.id)}
              onContextMenu={(event) => setMenu({ slot, at: { x: event.clientX, y: event.clientY } })}
              onReload={() => multiview.reloadSlot(slot.id)}
              onStop={() => multiview.stopSlot(slot.id)}
            />
          )}
        </SlotPositioner>
      ))}
      {menu !== null && (
        <CellContextMenu
          at={menu.at}
          channelName={menu.slot.channelName}
          onPlay={() => (multiview.engineMode === 'hls' ? setHlsViewerPaused(menu.slot.id, false) : multiview.setSlotProperty(menu.slot.id, 'pause', false))}
          onPause={() => (multiview.engineMode === 'hls' ? setHlsViewerPaused(menu.slot.id, true) : multiview.setSlotProperty(menu.slot.id, 'pause', true))}
          onReload={() => multiview.reloadSlot(menu.slot.id)}
          onStop={() => multiview.stopSlot(menu.slot.id)}
          onClose={() => setMenu(null)}
        />
      )}
    </div>
  );
}
