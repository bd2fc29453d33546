// The guide's time axis: how many hours are on screen and at what scale, where
// the window starts, and where a programme's block, the now line and the hour
// markers fall on it. Pure rules, so the grid and its tests share them.
import { toTimeMs } from '../epg';

export const TARGET_PIXELS_PER_HOUR = 200;
export const MIN_VISIBLE_HOURS = 2;
export const MAX_VISIBLE_HOURS = 5;
export const PRELOAD_HOURS_BEFORE = 2;
export const PRELOAD_HOURS_AFTER = 4;

const HOUR_MS = 3_600_000;
/** A programme that reaches less than this far into the window is not drawn. */
const EDGE_SLIVER_MS = 60_000;
/** The gap left between neighbouring blocks. */
const BLOCK_GAP_PX = 2;
const MIN_BLOCK_WIDTH_PX = 20;
const MIN_CLIPPED_BLOCK_WIDTH_PX = 1;

export interface Scale {
  visibleHours: number;
  pixelsPerHour: number;
}

/** The hours on screen and the pixels per hour for the width of the time area. */
export function computeScale(
  availableWidth: number,
  targetPixelsPerHour = TARGET_PIXELS_PER_HOUR,
  minHours = MIN_VISIBLE_HOURS,
  maxHours = MAX_VISIBLE_HOURS,
): Scale {
  if (!(availableWidth > 0)) return { visibleHours: minHours, pixelsPerHour: targetPixelsPerHour };
  const visibleHours = Math.min(maxHours, Math.max(minHours, availableWidth / targetPixelsPerHour));
  return { visibleHours, pixelsPerHour: availableWidth / visibleHours };
}

/** The time with minutes, seconds and milliseconds set to zero in local time. */
export function floorToHour(time: Date | number): Date {
  const floored = new Date(time);
  floored.setMinutes(0, 0, 0);
  return floored;
}

const isOnHour = (time: Date) => time.getMinutes() === 0 && time.getSeconds() === 0 && time.getMilliseconds() === 0;

/** goBack: one hour earlier from a whole hour, else back to the hour the anchor lies in. */
export function previousAnchor(anchor: Date): Date {
  if (!isOnHour(anchor)) return floorToHour(anchor);
  const earlier = new Date(anchor);
  earlier.setHours(earlier.getHours() - 1);
  return earlier;
}

/** goForward: the hour after the one the anchor lies in. */
export function nextAnchor(anchor: Date): Date {
  const later = floorToHour(anchor);
  later.setHours(later.getHours() + 1);
  return later;
}

export interface TimeWindow {
  windowStart: Date;
  windowEnd: Date;
  loadStart: Date;
  loadEnd: Date;
}

export function timeWindow(anchor: Date, visibleHours: number, before = PRELOAD_HOURS_BEFORE, after = PRELOAD_HOURS_AFTER): TimeWindow {
  const at = (hours: number) => new Date(anchor.getTime() + hours * HOUR_MS);
  return { windowStart: new Date(anchor), windowEnd: at(visibleHours), loadStart: at(-before), loadEnd: at(visibleHours + after) };
}

const millis = toTimeMs;

export interface BlockLayout {
  left: number;
  width: number;
  visible: boolean;
}

const HIDDEN: BlockLayout = { left: 0, width: 0, visible: false };

/** Where a programme's block lies in the time area, or that it is not drawn. */
export function computeProgramBlockLayout(
  program: { start: string | number | Date; end: string | number | Date },
  windowStart: string | number | Date,
  windowEnd: string | number | Date,
  pixelsPerHour: number,
): BlockLayout {
  const start = millis(program.start);
  const end = millis(program.end);
  const ws = millis(windowStart);
  const we = millis(windowEnd);
  if ([start, end, ws, we].some(Number.isNaN)) return HIDDEN;
  if (end <= ws || start >= we) return HIDDEN;
  if (start < ws && end - ws < EDGE_SLIVER_MS) return HIDDEN;
  if (end > we && we - start < EDGE_SLIVER_MS) return HIDDEN;
  const from = Math.max(start, ws);
  const to = Math.min(end, we);
  if (to <= from) return HIDDEN;
  const left = ((from - ws) / HOUR_MS) * pixelsPerHour;
  const rawWidth = ((to - from) / HOUR_MS) * pixelsPerHour;
  if (rawWidth <= BLOCK_GAP_PX) return HIDDEN;
  const floor = start >= ws ? MIN_BLOCK_WIDTH_PX : MIN_CLIPPED_BLOCK_WIDTH_PX;
  return { left, width: Math.max(floor, rawWidth - BLOCK_GAP_PX), visible: true };
}

/**
 * A lane's programmes in start order, each cut to end where the next one
 * starts when they overlap; the last keeps its end. Programmes are copied
 * only when cut.
 */
export function clipOverlaps<T extends { start: string | number | Date; end: string | number | Date }>(programs: readonly T[]): T[] {
  const ordered = [...programs].sort((a, b) => millis(a.start) - millis(b.start));
  return ordered.map((program, i) => {
    const next = ordered[i + 1];
    if (next === undefined || millis(program.end) <= millis(next.start)) return program;
    return { ...program, end: new Date(millis(next.start)).toISOString() };
  });
}

/** The now line's position in the time area, or null when it falls outside it. */
export function nowLinePosition(now: Date | number, windowStart: Date | number, pixelsPerHour: number, availableWidth: number): number | null {
  const position = ((millis(now) - millis(windowStart)) / HOUR_MS) * pixelsPerHour;
  return position >= 0 && position <= availableWidth ? position : null;
}

/** The hour markers of the header with their positions; markers outside the time area are left out. */
export function hourMarkers(windowStart: Date, windowEnd: Date, visibleHours: number, pixelsPerHour: number, availableWidth: number): { time: Date; left: number }[] {
  const first = floorToHour(windowStart);
  const markers: { time: Date; left: number }[] = [];
  for (let i = 0; i <= Math.ceil(visibleHours); i++) {
    const time = new Date(first);
    time.setHours(first.getHours() + i);
    if (time.getTime() > windowEnd.getTime()) break;
    const left = ((time.getTime() - windowStart.getTime()) / HOUR_MS) * pixelsPerHour;
    if (left >= 0 && left <= availableWidth) markers.push({ time, left });
  }
  return markers;
}

/** The median of measured row heights, to the nearest pixel; null when nothing was measured. */
export function medianRowHeight(heights: readonly number[]): number | null {
  if (heights.length === 0) return null;
  const sorted = [...heights].sort((a, b) => a - b);
  return Math.round(sorted[Math.floor(sorted.length / 2)]);
}
