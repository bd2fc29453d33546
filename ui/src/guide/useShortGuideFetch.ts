// The portal's short guides for the rows in view: 300 ms after the rendered
// range settles, the channels from 5 rows above it to 5 rows below it are
// grouped by source and each portal source that serves short guides is asked
// in turn. The progress line clears 1 s after the work ends, or at once when
// the range, the category or the list changes; reports of an earlier range
// are dropped from then on. Failures are silent: the lanes keep what they show.
import { useEffect, useRef, useState } from 'react';
import { servesShortGuide, stalkerShortGuide, type ShortGuideChannel } from '../epg';
import type { Source } from '../common/settings/source';

export const SHORT_GUIDE_SETTLE_MS = 300;
export const SHORT_GUIDE_CLEAR_MS = 1000;
const ROWS_AROUND = 5;

export interface ShortGuideProgress {
  completed: number;
  total: number;
}

async function portalSources(): Promise<Map<string, Source>> {
  const answer = (await window.storage?.getSources()) as { data?: unknown } | undefined;
  const list = Array.isArray(answer?.data) ? (answer.data as Source[]) : [];
  return new Map(list.filter((s) => s !== null && typeof s === 'object' && servesShortGuide(s)).map((s) => [s.id, s]));
}

/** The channels of rows first-5 to last+5, grouped by source in list order. */
export function rowsAroundBySource<T extends ShortGuideChannel>(channels: readonly T[], range: { first: number; last: number }): Map<string, T[]> {
  const groups = new Map<string, T[]>();
  const from = Math.max(0, range.first - ROWS_AROUND);
  const to = Math.min(channels.length - 1, range.last + ROWS_AROUND);
  for (let i = from; i <= to; i++) {
    const sourceId = channels[i].source_id ?? '';
    if (sourceId === '') continue;
    const group = groups.get(sourceId) ?? [];
    group.push(channels[i]);
    groups.set(sourceId, group);
  }
  return groups;
}

export function useShortGuideFetch(
  enabled: boolean,
  channels: readonly ShortGuideChannel[],
  range: { first: number; last: number } | null,
  categoryKey: string,
): ShortGuideProgress | null {
  const [progress, setProgress] = useState<ShortGuideProgress | null>(null);
  // One burst at a time: a new range waits for the one before it to end.
  const previous = useRef<Promise<void>>(Promise.resolve());
  const first = range?.first ?? -1;
  const last = range?.last ?? -1;
  useEffect(() => {
    setProgress(null);
    const run = stalkerShortGuide.run;
    if (!enabled || run === undefined || first < 0 || channels.length === 0) return undefined;
    let current = true;
    let clearTimer: ReturnType<typeof setTimeout> | undefined;
    const settle = setTimeout(() => {
      const burst = previous.current.then(async () => {
        if (!current) return;
        const sources = await portalSources().catch(() => new Map<string, Source>());
        let reported = false;
        for (const [sourceId, group] of rowsAroundBySource(channels, { first, last })) {
          const source = sources.get(sourceId);
          if (!current || source === undefined) continue;
          await run(source, group, categoryKey, (completed, total) => {
            if (!current) return;
            reported = true;
            setProgress({ completed, total });
          }).catch(() => 0);
        }
        if (current && reported) clearTimer = setTimeout(() => current && setProgress(null), SHORT_GUIDE_CLEAR_MS);
      });
      previous.current = burst.catch(() => undefined);
    }, SHORT_GUIDE_SETTLE_MS);
    return () => {
      current = false;
      clearTimeout(settle);
      clearTimeout(clearTimer);
    };
  }, [enabled, channels, first, last, categoryKey]);
  return progress;
}
