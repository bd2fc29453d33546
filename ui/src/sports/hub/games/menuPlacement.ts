// Where a small menu opens beside the control that opened it, kept inside
// the window: the cards' backup menus and the widgets' team menus share it.

const GAP_PX = 6;
const EDGE_PX = 8;

/** Where the menu goes: below the anchor, above it when it would pass the bottom, centred within the window. */
export function menuPlacement(
  anchor: { left: number; top: number; bottom: number; width: number },
  menu: { width: number; height: number },
  view: { width: number; height: number },
): { left: number; top: number } {
  let top = anchor.bottom + GAP_PX;
  if (top + menu.height > view.height - EDGE_PX) top = anchor.top - GAP_PX - menu.height;
  top = Math.max(EDGE_PX, top);
  const centred = anchor.left + anchor.width / 2 - menu.width / 2;
  const left = Math.min(Math.max(EDGE_PX, centred), Math.max(EDGE_PX, view.width - EDGE_PX - menu.width));
  return { left, top };
}
