// What the live pad drawing shows: which buttons are lit (each for 300 ms
// after its last press) and where the sticks point, fed by the controller
// input's button and stick events while the drawing is on screen.
import { useEffect, useState } from 'react';
import { onControllerButton, onControllerStick } from '../../controller';

export const LIT_MS = 300;
export type PadLayout = 'xbox' | 'playstation';
export interface StickPosition {
  x: number;
  y: number;
}

const SONY_NAMES = ['dualsense', 'dualshock', 'playstation', 'sony', '054c', 'ps4', 'ps5'];

/** "auto" follows the first connected pad's maker; anything else not "playstation" is the Xbox drawing. */
export function effectiveLayout(layout: unknown, firstPadName: string | undefined): PadLayout {
  if (layout === 'playstation') return 'playstation';
  if (layout !== 'auto' || firstPadName === undefined) return 'xbox';
  const lower = firstPadName.toLowerCase();
  return SONY_NAMES.some((word) => lower.includes(word)) ? 'playstation' : 'xbox';
}

const limit = (value: number) => (Number.isFinite(value) ? Math.max(-1, Math.min(1, value)) : 0);

export function useLivePad(): { lit: ReadonlySet<string>; sticks: Record<'left' | 'right', StickPosition> } {
  const [lit, setLit] = useState<ReadonlySet<string>>(() => new Set());
  const [sticks, setSticks] = useState<Record<'left' | 'right', StickPosition>>({ left: { x: 0, y: 0 }, right: { x: 0, y: 0 } });
  useEffect(() => {
    const timers = new Map<string, ReturnType<typeof setTimeout>>();
    const unlight = (id: string) => {
      timers.delete(id);
      setLit((current) => {
        const next = new Set(current);
        next.delete(id);
        return next;
      });
    };
    const stopButtons = onControllerButton(({ action }) => {
      const id = action.toLowerCase();
      const running = timers.get(id);
      if (running !== undefined) clearTimeout(running);
      timers.set(id, setTimeout(() => unlight(id), LIT_MS));
      setLit((current) => (current.has(id) ? current : new Set(current).add(id)));
    });
    const stopSticks = onControllerStick(({ stick, x, y }) => {
      setSticks((current) => {
        const next = { x: limit(x), y: limit(y) };
        const old = current[stick];
        return old.x === next.x && old.y === next.y ? current : { ...current, [stick]: next };
      });
    });
    return () => {
      stopButtons();
      stopSticks();
      for (const timer of timers.values()) clearTimeout(timer);
    };
  }, []);
  return { lit, sticks };
}
