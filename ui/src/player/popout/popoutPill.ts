// The control pill's rules, apart from its drawing: where a drag may put it
// and how long it stays after the last activity.

/** The pill fades this long after the last activity, unless the pointer is over it. */
export const PILL_HIDE_MS = 2000;
/** The pill never comes closer than this to the page's edges. */
export const PILL_EDGE = 10;

/** The pill's top-left corner for a pointer at `pointer`, held `offset` inside it, kept 10 px inside the page. */
export function pillPosition(
  pointer: { x: number; y: number },
  offset: { x: number; y: number },
  pill: { width: number; height: number },
  page: { width: number; height: number },
): { x: number; y: number } {
  const clamp = (value: number, room: number) => Math.min(Math.max(value, PILL_EDGE), room - PILL_EDGE);
  return { x: clamp(pointer.x - offset.x, page.width - pill.width), y: clamp(pointer.y - offset.y, page.height - pill.height) };
}

/** A press on a control of the pill is no drag. */
export function startsDrag(target: EventTarget | null, button: number): boolean {
  if (button !== 0) return false;
  const element = target as Element | null;
  return !element?.closest?.('button, input, svg');
}
