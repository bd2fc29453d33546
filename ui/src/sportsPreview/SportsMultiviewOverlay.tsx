// The cells over the sports preview in a multiview layout: the main cell the
// main player is placed into (with its bar) and the empty places the
// multiview lays its viewers over (`sports-slot-container-2..4`).
import { MainPlayerBar } from '../multiview';
import { useMainPlayerStatus } from '../player';

export interface SportsMultiviewOverlayProps {
  layout: string;
  /** The main cell, where the main player's video goes. */
  onMainCell(cell: HTMLDivElement | null): void;
}

/** The slots each layout holds besides the main cell; `bigbottom` is drawn as the quarters. */
export function overlaySlots(layout: string): { main: boolean; slots: number[] } {
  if (layout === 'pip') return { main: false, slots: [2] };
  if (layout === 'sbs') return { main: true, slots: [2] };
  return { main: true, slots: [2, 3, 4] };
}

export function SportsMultiviewOverlay({ layout, onMainCell }: SportsMultiviewOverlayProps) {
  const name = useMainPlayerStatus((status) => status.liveChannel?.name ?? null);
  const { main, slots } = overlaySlots(layout);
  const shape = layout === 'pip' ? 'pip' : layout === 'sbs' ? 'sbs' : 'quad';
  return (
    <div className={`sports-mv-overlay sports-mv-${shape}`} onDoubleClick={(event) => event.stopPropagation()}>
      {main && (
        <div className="sports-mv-main sports-mv-cell" ref={onMainCell}>
          <MainPlayerBar name={name} />
        </div>
      )}
      {slots.map((slot) => (
        <div key={slot} className="sports-mv-slot sports-mv-cell" id={`sports-slot-container-${slot}`} />
      ))}
    </div>
  );
}
