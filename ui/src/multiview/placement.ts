// Where the main player's video goes in a layout: the main placeholder's box
// when the overlay draws one, else the fallback rectangle of the layout, sent
// in device pixels with `mpv_set_geometry` (all zero: the whole window).
import { invoke } from '../bridge';
import { Bridge } from '../player';
import { fallbackMainRect, mainPictureProperties, WHOLE_WINDOW, type DeviceRect, type Layout } from './layoutRules';

export const MAIN_PLACEHOLDER_CLASS = 'layout-mpv-placeholder';
// The views that place the main player in a box of their own while a layout holds.
const OTHER_MAIN_BOXES = ['.sports-mv-main', '.sports-preview-pane', '#epg-slot-container-1'];

const ignore = () => undefined;
const pixelRatio = () => window.devicePixelRatio || 1;

function deviceRect(element: Element): DeviceRect | null {
  const box = element.getBoundingClientRect();
  if (box.width <= 0 || box.height <= 0) return null;
  const r = pixelRatio();
  return { x: Math.round(box.left * r), y: Math.round(box.top * r), width: Math.round(box.width * r), height: Math.round(box.height * r) };
}

function placeholder(): Element | null {
  return document.querySelector(`.${MAIN_PLACEHOLDER_CLASS}`);
}

/** The rectangle the main player takes in the layout, in device pixels. */
export function mainRect(layout: Layout): DeviceRect {
  if (layout !== 'main') {
    const box = placeholder();
    if (box !== null) return deviceRect(box) ?? { ...WHOLE_WINDOW };
  }
  const r = pixelRatio();
  return fallbackMainRect(layout, Math.round(window.innerWidth * r), Math.round(window.innerHeight * r), r);
}

export function syncMpvGeometry(layout: Layout): void {
  const properties = layout === 'main'
    ? { keepaspect: true, 'video-zoom': 0, 'video-align-x': 0, 'video-align-y': 0 }
    : mainPictureProperties(layout);
  Bridge.setProperties(properties).catch(ignore);
  const rect = mainRect(layout);
  invoke('mpv_set_geometry', { ...(rect.width > 0 && rect.height > 0 ? rect : WHOLE_WINDOW) }).catch(ignore);
}

/**
 * After a swap the main player is put back where the page shows it: the
 * overlay's placeholder, else the sports view's or the guide's main box.
 * Nothing is sent while none of them is on screen.
 */
export function replaceMain(layout: Layout): void {
  const box = placeholder();
  if (box !== null && deviceRect(box) !== null) {
    syncMpvGeometry(layout);
    return;
  }
  for (const selector of OTHER_MAIN_BOXES) {
    const element = document.querySelector(selector);
    const rect = element === null ? null : deviceRect(element);
    if (rect !== null) {
      invoke('mpv_set_geometry', { ...rect }).catch(ignore);
      return;
    }
  }
}
