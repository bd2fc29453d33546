// The live list as the widgets draw it: replaced only when an event's shown
// fields changed, so a poll that brings the same scores redraws nothing.
import { useRef } from 'react';
import { sameEventList } from '../data/eventHelpers';
import type { SportsEvent } from '../data/types';

export function useSteadyEvents(events: readonly SportsEvent[]): readonly SportsEvent[] {
  const kept = useRef(events);
  if (kept.current !== events && !sameEventList(kept.current, events)) kept.current = events;
  return kept.current;
}
