// Lays one viewer over the placeholder the current view reserves for its
// slot (`epg-slot-container-N` in the guide, `sports-slot-container-N` in the
// sports view, `multiview-slot-container-N` in the full player view): at the
// placeholder's box, divided by the page zoom, and not displayed while the
// slot is inactive or the view reserves no place for it. The box is read on
// the placeholder's resizes, on window resizes and every 50 ms, and written
// only when it changed.
//
// A view drawn in a layer of its own (the guide, the sports view) gets the
// viewer inside that layer: above the view's content but below the menus and
// dialogs the view opens, which a viewer laid over the whole page would
// cover. Within it the viewer is placed against the layer's box, so a view
// that slides in carries it along.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';

export const POSITION_POLL_MS = 50;
// The view's panel, which isolates what it draws (its menus and dialogs too).
const VIEW_LAYER = '.view-panel';

export type SlotView = 'guide' | 'sports' | 'full';

const PREFIX: Record<SlotView, string> = {
  guide: 'epg-slot-container-',
  sports: 'sports-slot-container-',
  full: 'multiview-slot-container-',
};

export const slotContainerId = (view: SlotView, slotId: number) => `${PREFIX[view]}${slotId}`;

/** The page zoom (`--app-zoom`), by which boxes and pointer distances are divided. */
export function pageZoom(): number {
  const value = Number.parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--app-zoom'));
  return Number.isFinite(value) && value > 0 ? value : 1;
}

export interface SlotPositionerProps {
  slotId: number;
  active: boolean;
  view: SlotView;
  children: ReactNode;
}

export function SlotPositioner({ slotId, active, view, children }: SlotPositionerProps) {
  const wrapper = useRef<HTMLDivElement | null>(null);
  // Where the viewer is drawn: not known until its placeholder is found (nothing is mounted before,
  // so a viewer starts once, in its place), then the view's panel or the page (null).
  const [layer, setLayer] = useState<Element | null | undefined>(undefined);

  useEffect(() => {
    const element = wrapper.current;
    if (element === null) return undefined;
    let zoom = pageZoom();
    let last = '';
    let watched: Element | null = null;
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(() => schedule());
    let frame = 0;
    const apply = () => {
      const target = active ? document.getElementById(slotContainerId(view, slotId)) : null;
      if (target !== watched) {
        if (watched !== null) observer?.unobserve(watched);
        if (target !== null) observer?.observe(target);
        watched = target;
      }
      if (target === null) {
        if (last !== 'none') element.style.display = 'none';
        last = 'none';
        return;
      }
      const home = view === 'full' ? null : target.closest(VIEW_LAYER);
      if (home !== layer) {
        // Drawn again inside the view's layer; placed once it is there.
        setLayer(home);
        return;
      }
      const box = target.getBoundingClientRect();
      const frameBox = home?.getBoundingClientRect();
      // Inside the panel: against its padding box, wherever it has scrolled.
      const origin = home === null || frameBox === undefined
        ? { left: 0, top: 0 }
        : { left: frameBox.left + home.clientLeft - home.scrollLeft, top: frameBox.top + home.clientTop - home.scrollTop };
      const key = [box.left - origin.left, box.top - origin.top, box.width, box.height, zoom].join(',');
      if (key === last) return;
      last = key;
      Object.assign(element.style, {
        display: 'block',
        position: home === null ? 'fixed' : 'absolute',
        left: `${(box.left - origin.left) / zoom}px`,
        top: `${(box.top - origin.top) / zoom}px`,
        width: `${box.width / zoom}px`,
        height: `${box.height / zoom}px`,
        borderRadius: getComputedStyle(target).borderRadius,
      });
    };
    const schedule = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(apply);
    };
    const onResize = () => {
      zoom = pageZoom();
      schedule();
    };
    apply();
    const poll = setInterval(apply, POSITION_POLL_MS);
    window.addEventListener('resize', onResize);
    return () => {
      clearInterval(poll);
      cancelAnimationFrame(frame);
      observer?.disconnect();
      window.removeEventListener('resize', onResize);
    };
  }, [slotId, active, view, layer]);

  const placed = (
    <div
      ref={wrapper}
      className="mv-slot-wrapper"
      data-slot={slotId}
      style={{ display: 'none', position: 'fixed', overflow: 'hidden', zIndex: view === 'full' ? 10 : 1000 }}
    >
      {layer !== undefined && children}
    </div>
  );
  return layer === null || layer === undefined ? placed : createPortal(placed, layer);
}
