// The guide panel's time window: follows the clock (re-anchored every minute)
// until the user steps by hours, and back to following with goToNow.
import { useCallback, useEffect, useMemo, useState } from 'react';
import {
  MAX_VISIBLE_HOURS,
  MIN_VISIBLE_HOURS,
  PRELOAD_HOURS_AFTER,
  PRELOAD_HOURS_BEFORE,
  TARGET_PIXELS_PER_HOUR,
  computeScale,
  floorToHour,
  nextAnchor,
  previousAnchor,
  timeWindow,
} from './timeWindow';

const REANCHOR_MS = 60_000;

export function useGuideTimeWindow(
  availableWidth: number,
  targetPixelsPerHour = TARGET_PIXELS_PER_HOUR,
  minHours = MIN_VISIBLE_HOURS,
  maxHours = MAX_VISIBLE_HOURS,
  before = PRELOAD_HOURS_BEFORE,
  after = PRELOAD_HOURS_AFTER,
) {
  const [anchor, setAnchor] = useState(() => floorToHour(Date.now()));
  const [isAtNow, setIsAtNow] = useState(true);

  useEffect(() => {
    if (!isAtNow) return undefined;
    const follow = () => setAnchor((current) => {
      const floored = floorToHour(Date.now());
      return floored.getTime() === current.getTime() ? current : floored;
    });
    follow();
    const timer = setInterval(follow, REANCHOR_MS);
    return () => clearInterval(timer);
  }, [isAtNow]);

  const { visibleHours, pixelsPerHour } = computeScale(availableWidth, targetPixelsPerHour, minHours, maxHours);
  const span = useMemo(() => timeWindow(anchor, visibleHours, before, after), [anchor, visibleHours, before, after]);

  const goBack = useCallback(() => {
    setIsAtNow(false);
    setAnchor(previousAnchor);
  }, []);
  const goForward = useCallback(() => {
    setIsAtNow(false);
    setAnchor(nextAnchor);
  }, []);
  const goToNow = useCallback(() => {
    setIsAtNow(true);
    setAnchor(floorToHour(Date.now()));
  }, []);

  return { anchor, isAtNow, visibleHours, pixelsPerHour, ...span, goBack, goForward, goToNow };
}
