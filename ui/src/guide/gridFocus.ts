// Where the guide's keyboard cursor goes among the programme blocks of the
// lanes: into a lane from its channel cell, along it, to the programme at the
// same time in the next lane, and past the window's right edge. Pure rules
// over a lane's programmes and the time window, so the grid and its tests
// share them.
import { toTimeMs } from '../epg';
import { clipOverlaps, computeProgramBlockLayout } from './timeWindow';

const HOUR_MS = 3_600_000;
/** A programme reached past the window's edge shows at least this much of itself, or all of it when shorter. */
const SHOWN_AFTER_STEP_MS = 30 * 60_000;

export interface LaneBlock {
  id: string;
  start: number;
  end: number;
}

export interface GuideWindow {
  windowStart: Date;
  windowEnd: Date;
  pixelsPerHour: number;
}

type Timed = { id: string; start: string | number | Date; end: string | number | Date };

/** Every programme of a lane in time order, cut where the next one starts, as the lane draws them. */
export function laneProgrammes(programs: readonly Timed[] | null | undefined): LaneBlock[] {
  return clipOverlaps(programs ?? []).map((p) => ({ id: p.id, start: toTimeMs(p.start), end: toTimeMs(p.end) }));
}

/**
 * The row holding the grid's one stop in the Tab order, among the rendered rows `range` (first to last): the
 * cursor's row while it is rendered, else the row that held the stop before while it still is, else the first.
 */
export function tabStopRow(cursorRow: number, previous: number, range: { first: number; last: number }, count: number): number {
  const rendered = (row: number) => row >= range.first && row <= range.last && row < count;
  if (rendered(cursorRow)) return cursorRow;
  return rendered(previous) ? previous : range.first;
}

/** The programmes of a lane that are drawn in the window, in time order. */
export function drawnBlocks(programmes: readonly LaneBlock[], window: GuideWindow): LaneBlock[] {
  return programmes.filter((p) => computeProgramBlockLayout(p, window.windowStart, window.windowEnd, window.pixelsPerHour).visible);
}

/** The block Right enters from the channel cell: the one on air, else the first drawn. */
export function entryBlock(drawn: readonly LaneBlock[], now: number): LaneBlock | null {
  return drawn.find((b) => b.start <= now && now < b.end) ?? drawn[0] ?? null;
}

/** The time a block stands for when the cursor moves up or down: its start, or the window's start when it began before. */
export function blockTime(block: LaneBlock, window: GuideWindow): number {
  return Math.max(block.start, window.windowStart.getTime());
}

/** The drawn block of a lane at a time: the one running then, else the nearest to it; null when none is drawn. */
export function blockAtTime(drawn: readonly LaneBlock[], time: number): LaneBlock | null {
  let best: LaneBlock | null = null;
  let bestDistance = Infinity;
  for (const block of drawn) {
    if (block.start <= time && time < block.end) return block;
    const distance = time < block.start ? block.start - time : time - block.end;
    if (distance < bestDistance) {
      best = block;
      bestDistance = distance;
    }
  }
  return best;
}

/**
 * How many hours the window steps forward so that a programme starting past its right edge shows: half an hour
 * of it, or all of it when it is shorter; at least one.
 */
export function hoursToShow(block: LaneBlock, window: GuideWindow): number {
  const wanted = Math.min(block.end, block.start + SHOWN_AFTER_STEP_MS);
  return Math.max(1, Math.ceil((wanted - window.windowEnd.getTime()) / HOUR_MS));
}
