// Dragging the movie and series column's sources and categories into place.
// A press starts a drag only with the user's drag modifier held (always with
// "None"), and only after 5 px of travel, so a click still selects. An item
// moves only within its own list (the sources, or one source's categories).
// The modifier with ArrowUp/ArrowDown (Alt with "None") moves a focused item.
import { useEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { dragAllowed } from './sidebarOrder';

export const DRAG_START_PX = 5;

interface Drag {
  scope: string;
  from: number;
  x: number;
  y: number;
  moving: boolean;
  over: number | null;
}

export function useSidebarDrag(hotkey: string, onDrop: (scope: string, from: number, to: number) => void) {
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
