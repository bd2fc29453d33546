// Reordering the rows of an editable list: drag a row onto another, or
// Alt+Up/Down on a focused row. `write` gets the whole new order.
import { useState, type DragEvent, type KeyboardEvent } from 'react';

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
