// The bar's seek line: a click seeks; a press starts a drag that shows the
// time under the pointer and seeks on release; hovering shows the same time.
// What a point means is the caller's (`timeAt`, `onSeek` take a fraction).
import { useRef, useState, type PointerEvent } from 'react';

interface SeekBarProps {
  fill: number;
  label: string;
  /** The tooltip of a point; absent where the bar seeks nowhere. */
  timeAt?: (fraction: number) => string;
  onSeek?: (fraction: number) => void;
  /** Clicks and hovering only, no drag. */
  clickOnly?: boolean;
  /** The live edge's place, drawn as a marker. */
  edge?: number;
}

export function SeekBar({ fill, label, timeAt, onSeek, clickOnly, edge }: SeekBarProps) {
  const track = useRef<HTMLDivElement>(null);
  const [hover, setHover] = useState<number | null>(null);
  const [drag, setDrag] = useState<number | null>(null);
  const fractionOf = (event: PointerEvent) => {
    const box = track.current?.getBoundingClientRect();
    if (box === undefined || box.width <= 0) return 0;
    return Math.min(1, Math.max(0, (event.clientX - box.left) / box.width));
  };
  const active = onSeek !== undefined;
  const shown = drag ?? hover;
  const percent = `${Math.round((drag ?? fill) * 1000) / 10}%`;
  return (
    <div
      ref={track}
      className={active ? 'now-playing-seek seekable' : 'now-playing-seek'}
      role="slider"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={Math.round(fill * 100)}
      tabIndex={active ? 0 : -1}
      onKeyDown={(event) => {
        if (!active) return;
        if (event.key === 'ArrowRight') onSeek(Math.min(1, fill + 0.02));
        else if (event.key === 'ArrowLeft') onSeek(Math.max(0, fill - 0.02));
      }}
      onPointerMove={(event) => {
        if (!active) return;
        const f = fractionOf(event);
        setHover(f);
        if (drag !== null) setDrag(f);
      }}
      onPointerLeave={() => setHover(null)}
      onPointerDown={(event) => {
        if (!active) return;
        if (clickOnly) {
          onSeek(fractionOf(event));
          return;
        }
        event.currentTarget.setPointerCapture?.(event.pointerId);
        setDrag(fractionOf(event));
      }}
      onPointerUp={(event) => {
        if (drag === null || !active) return;
        setDrag(null);
        onSeek(fractionOf(event));
      }}
    >
      <div className="now-playing-seek-fill" style={{ width: percent }} />
      {edge !== undefined && <div className="now-playing-seek-edge" style={{ left: `${edge * 100}%` }} />}
      {shown !== null && timeAt !== undefined && (
        <span className="now-playing-seek-tip" style={{ left: `${shown * 100}%` }}>
          {timeAt(shown)}
        </span>
      )}
    </div>
  );
}
