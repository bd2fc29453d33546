// A small menu of the now-playing bar (speed, aspect): it opens on its
// button and closes on a choice or on any mouse press outside it.
import { useEffect, useRef, useState, type ReactNode } from 'react';

export interface BarMenuEntry<T> {
  value: T;
  label: string;
}

interface BarMenuProps<T> {
  className: string;
  title: string;
  label: ReactNode;
  disabled?: boolean;
  entries: readonly BarMenuEntry<T>[];
  current: T;
  onChoose(value: T): void;
}

export function BarMenu<T extends string | number>({ className, title, label, disabled, entries, current, onChoose }: BarMenuProps<T>) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const close = (event: MouseEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    window.addEventListener('mousedown', close, true);
    return () => window.removeEventListener('mousedown', close, true);
  }, [open]);
  return (
    <div className={`now-playing-menu ${className}`} ref={root}>
      <button type="button" title={title} aria-label={title} aria-haspopup="menu" aria-expanded={open} disabled={disabled} onClick={() => setOpen(!open)}>
        {label}
      </button>
      {open && (
        <div
          className="now-playing-menu-list"
          role="menu"
          onKeyDown={(event) => {
            // Taken here: the page's own Escape leaves it to the menu.
            if (event.key !== 'Escape') return;
            event.preventDefault();
            setOpen(false);
          }}
        >
          {entries.map((entry) => (
            <button
              key={entry.value}
              type="button"
              role="menuitemradio"
              aria-checked={entry.value === current}
              autoFocus={entry.value === current}
              onClick={() => {
                setOpen(false);
                onChoose(entry.value);
              }}
            >
              {entry.label}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
