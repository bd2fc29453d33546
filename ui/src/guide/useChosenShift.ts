import { useCallback, useEffect, useRef, useState } from 'react';
import { applyEpgShift, clampShift } from './epgShift';

/**
 * The guide shift of a source as the user chooses it: the last choice while
 * its saves are on their way, else the stored one. Saves run one after
 * another in the order chosen, so the last choice is the one stored; a stored
 * value that an earlier save has just written never replaces a later choice
 * on screen (quick clicks would otherwise step from it and lose a click).
 */
export function useChosenShift(sourceId: string | null, stored: number, apply = applyEpgShift) {
  const [chosen, setChosen] = useState<number | null>(null);
  const saves = useRef({ chain: Promise.resolve(), pending: 0 });
  useEffect(() => setChosen(null), [sourceId]);
  useEffect(() => {
    if (saves.current.pending === 0) setChosen(null);
  }, [stored]);
  const choose = useCallback(
    (hours: number) => {
      if (sourceId === null) return;
      const next = clampShift(hours);
      setChosen(next);
      const queue = saves.current;
      queue.pending += 1;
      queue.chain = queue.chain
        .then(() => apply(sourceId, next))
        // A failed save keeps the stored shift, which the next read shows again.
        .catch(() => setChosen(null))
        .finally(() => {
          queue.pending -= 1;
        });
    },
    [sourceId, apply],
  );
  return [chosen ?? stored, choose] as const;
}
