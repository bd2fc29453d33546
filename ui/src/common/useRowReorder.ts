// Reordering the rows of an editable list: drag a row onto another, or
// Alt+Up/Down on a focused row. `write` gets the whole new order.
//
// The side columns (Live TV categories, movies and series) drag behind the
// user's drag modifier instead (`useHotkeyDrag`): a press starts a drag only
// with it held (always with "None"), and only after 5 px of travel, so a
// click still selects. An item moves only within its own scope. The modifier
// with ArrowUp/ArrowDown (Alt with "None") moves a focused item.
import { useEffect, useRef, useState, type DragEvent, type KeyboardEvent, type MouseEvent } from 'react';

export function useRowReorder<T>(items: readonly T[] | null, write: (next: T[]) => void) {
  const [dragging, setDragging] = useState<number | null>(null);

  const move = (from: number, to: number) => {
    if (items === null || from === to || to < 0 || to >= items.length) return;
    const next = [...items];
    const [moved] = next.splice(from, 1);
    next.splice(to, 0, moved);
    write(next);
  };

  const rowProps = (index: number) => ({
    className: dragging === index ? 'collections-member dragging' : 'collections-member',
    draggable: true,
    tabIndex: 0,
    onKeyDown: (event: KeyboardEvent) => {
      if (!event.altKey) return;
      if (event.key === 'ArrowUp') move(index, index - 1);
      else if (event.key === 'ArrowDown') move(index, index + 1);
      else return;
      event.preventDefault();
    },
    onDragStart: () => setDragging(index),
    onDragOver: (event: DragEvent) => event.preventDefault(),
    onDrop: (event: DragEvent) => {
      event.preventDefault();
      if (dragging !== null) move(dragging, index);
      setDragging(null);
    },
    onDragEnd: () => setDragging(null),
  });

  return { move, rowProps };
}

/** Whether a press may start a drag: always with "None", else only with the chosen modifier held. */
export function dragAllowed(
  hotkey: string,
  event: { ctrlKey: boolean; altKey: boolean; shiftKey: boolean; metaKey: boolean },
): boolean {
  switch (hotkey) {
    case 'None':
      return true;
    case 'Alt':
      return event.altKey;
    case 'Shift':
      return event.shiftKey;
    case 'Meta':
      return event.metaKey;
    default:
      return event.ctrlKey;
  }
}

export const DRAG_START_PX = 5;

interface Drag {
  scope: string;
  from: number;
  x: number;
  y: number;
  moving: boolean;
  over: number | null;
}

export function useHotkeyDrag(hotkey: string, onDrop: (scope: string, from: number, to: number) => void) {
  const drag = useRef<Drag | null>(null);
  const [shown, setShown] = useState<Drag | null>(null);
  const swallowClick = useRef(false);
  const drop = useRef(onDrop);
  drop.current = onDrop;

  useEffect(() => {
    const release = () => {
      const current = drag.current;
      drag.current = null;
      setShown(null);
      if (current === null || !current.moving) return;
      swallowClick.current = true;
      if (current.over !== null && current.over !== current.from) drop.current(current.scope, current.from, current.over);
    };
    window.addEventListener('mouseup', release);
    return () => window.removeEventListener('mouseup', release);
  }, []);

  const itemProps = (scope: string, index: number) => {
    const current = shown;
    const marked = current !== null && current.moving && current.scope === scope && current.over === index && index !== current.from;
    return {
      'data-drop': marked ? (index < current.from ? 'above' : 'below') : undefined,
      'data-dragging': current?.moving && current.scope === scope && current.from === index ? 'true' : undefined,
      onMouseDown: (event: MouseEvent) => {
        swallowClick.current = false;
        if (event.button !== 0 || !dragAllowed(hotkey, event)) return;
        drag.current = { scope, from: index, x: event.clientX, y: event.clientY, moving: false, over: null };
      },
      onMouseMove: (event: MouseEvent) => {
        const active = drag.current;
        if (active === null) return;
        if (!active.moving && Math.hypot(event.clientX - active.x, event.clientY - active.y) < DRAG_START_PX) return;
        drag.current = { ...active, moving: true, over: active.scope === scope ? index : active.over };
        setShown(drag.current);
      },
      onClickCapture: (event: MouseEvent) => {
        if (!swallowClick.current) return;
        swallowClick.current = false;
        event.preventDefault();
        event.stopPropagation();
      },
      onKeyDown: (event: KeyboardEvent) => {
        if (event.key !== 'ArrowUp' && event.key !== 'ArrowDown') return;
        const held = hotkey === 'None' ? event.altKey : dragAllowed(hotkey, event);
        if (!held) return;
        event.preventDefault();
        drop.current(scope, index, index + (event.key === 'ArrowUp' ? -1 : 1));
      },
    };
  };

  return { itemProps, dragging: shown?.moving === true };
}
