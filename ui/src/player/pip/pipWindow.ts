// Picture-in-picture of the main window itself: the window becomes a small
// tile kept above the others and locked to the video's shape, and comes back
// as it was. Every step goes through the window plugin; a step that fails
// puts back what the steps before it changed.
import { invoke } from '../../bridge';
import { windowCommand } from '../../bridge/windowObjects/fullscreen';
import { logWarn } from '../../common/logger';
import { readStoredText, writeStoredText } from '../../common/storage';

export const PIP_STATE_KEY = 'zelmo_pip_state';
export const PIP_ASPECT_KEY = 'zelmo_pip_aspect_ratio';
export const PIP_SIZE = { width: 480, height: 270 };
export const PIP_MARGIN = { right: 24, bottom: 56 };
export const PIP_MIN_SIZE = { width: 360, height: 203 };
export const NORMAL_MIN_SIZE = { width: 400, height: 300 };
export const FALLBACK_NORMAL_SIZE = { width: 1280, height: 800 };
/** Between leaving the maximized state and the first resize, for the window manager to let go. */
export const UNMAXIMIZE_SETTLE_MS = 50;

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}
export interface PipPlace {
  x: number | null;
  y: number | null;
  width: number;
  height: number;
}
/** The window as it was before: inner size and outer position in logical pixels. */
export interface NormalGeometry extends Rect {
  maximized: boolean;
  alwaysOnTop: boolean;
}

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const positive = (value: unknown): value is number => finite(value) && value > 0;

/** The stored tile, or the default one when it is missing or unreadable. */
export function readPipPlace(text: string | null = readStoredText(PIP_STATE_KEY)): PipPlace {
  try {
    const stored = JSON.parse(text ?? 'null') as Partial<Record<keyof PipPlace, unknown>> | null;
    if (stored !== null && typeof stored === 'object' && positive(stored.width) && positive(stored.height)) {
      return { x: finite(stored.x) ? stored.x : null, y: finite(stored.y) ? stored.y : null, width: stored.width, height: stored.height };
    }
  } catch {
    // Unreadable counts as missing.
  }
  return { x: null, y: null, ...PIP_SIZE };
}

/** A tile's top-left corner that puts its bottom-right corner 24 and 56 inside `area`. */
export function cornerPlace(area: Rect, size: { width: number; height: number }): { x: number; y: number } {
  return { x: area.x + area.width - size.width - PIP_MARGIN.right, y: area.y + area.height - size.height - PIP_MARGIN.bottom };
}

/**
 * A stored tile brought onto a present monitor: kept where it is when its
 * centre lies in a work area, else moved into the work area nearest to it
 * (the first one when no monitor is known... then it stays).
 */
export function clampIntoWorkAreas(place: Rect, areas: readonly Rect[]): { x: number; y: number } {
  if (areas.length === 0) return { x: place.x, y: place.y };
  const cx = place.x + place.width / 2;
  const cy = place.y + place.height / 2;
  const inside = (a: Rect) => cx >= a.x && cx < a.x + a.width && cy >= a.y && cy < a.y + a.height;
  if (areas.some(inside)) return { x: place.x, y: place.y };
  const distance = (a: Rect) => Math.hypot(Math.max(a.x - cx, 0, cx - (a.x + a.width)), Math.max(a.y - cy, 0, cy - (a.y + a.height)));
  const area = [...areas].sort((a, b) => distance(a) - distance(b))[0];
  const clamp = (value: number, low: number, room: number) => Math.min(Math.max(value, low), Math.max(low, low + room));
  return { x: clamp(place.x, area.x, area.width - place.width), y: clamp(place.y, area.y, area.height - place.height) };
}

interface MonitorAnswer {
  position?: { x?: unknown; y?: unknown };
  size?: { width?: unknown; height?: unknown };
  scaleFactor?: unknown;
  workArea?: { position?: { x?: unknown; y?: unknown }; size?: { width?: unknown; height?: unknown } };
}

/** A monitor's rectangle (or its work area) in logical pixels; null when the answer lacks it. */
export function monitorRect(monitor: unknown, part: 'whole' | 'work' = 'whole'): Rect | null {
  const m = monitor as MonitorAnswer | null;
  if (m === null || typeof m !== 'object') return null;
  const scale = positive(m.scaleFactor) ? m.scaleFactor : 1;
  const box = part === 'work' ? m.workArea : m;
  const x = box?.position?.x;
  const y = box?.position?.y;
  const width = box?.size?.width;
  const height = box?.size?.height;
  if (!finite(x) || !finite(y) || !positive(width) || !positive(height)) return null;
  return { x: x / scale, y: y / scale, width: width / scale, height: height / scale };
}

/** The lock ratio of an aspect mode: the fixed ones, the video's own for "fit", none for the others. */
export async function pipAspectRatioValue(mode: string): Promise<number | null> {
  if (mode === '16:9') return 16 / 9;
  if (mode === '4:3') return 4 / 3;
  if (mode !== 'fit') return null;
  const aspect = Number(await invoke('mpv_get_property', { name: 'video-params/aspect' }).catch(() => null));
  return Number.isFinite(aspect) && aspect > 0 ? aspect : null;
}

const logical = (value: { width: number; height: number } | { x: number; y: number }) => ({ value: { type: 'Logical', data: value } });
const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Enters picture-in-picture; the window as it was, or null when a step failed (and was undone). */
export async function enterPip(aspectMode: string): Promise<NormalGeometry | null> {
  const undo: (() => Promise<unknown>)[] = [];
  try {
    const [maximized, inner, outer, position, onTop, scaleAnswer] = await Promise.all([
      windowCommand<boolean>('is_maximized'),
      windowCommand<{ width: number; height: number }>('inner_size'),
      windowCommand<{ width: number; height: number }>('outer_size'),
      windowCommand<{ x: number; y: number }>('outer_position'),
      windowCommand<boolean>('is_always_on_top'),
      windowCommand<number>('scale_factor'),
    ]);
    const scale = positive(scaleAnswer) ? scaleAnswer : 1;
    const normal: NormalGeometry = {
      width: inner.width / scale,
      height: inner.height / scale,
      x: position.x / scale,
      y: position.y / scale,
      maximized: maximized === true,
      alwaysOnTop: onTop === true,
    };
    const stored = readPipPlace();
    const size = { width: stored.width, height: stored.height };
    let place: { x: number; y: number };
    if (stored.x === null || stored.y === null) {
      const monitor = normal.maximized ? monitorRect(await windowCommand('current_monitor').catch(() => null)) : null;
      const outerRect = { x: normal.x, y: normal.y, width: outer.width / scale, height: outer.height / scale };
      place = cornerPlace(monitor ?? outerRect, size);
    } else {
      // A monitor unplugged since must not leave the tile where nobody sees it.
      const monitors = await windowCommand<unknown[]>('available_monitors').catch(() => []);
      const areas = (Array.isArray(monitors) ? monitors : []).map((m) => monitorRect(m, 'work')).filter((a): a is Rect => a !== null);
      place = clampIntoWorkAreas({ x: stored.x, y: stored.y, ...size }, areas);
    }
    if (normal.maximized) {
      await windowCommand('unmaximize');
      undo.push(() => windowCommand('maximize'));
      await sleep(UNMAXIMIZE_SETTLE_MS);
    }
    await windowCommand('set_min_size', logical(PIP_MIN_SIZE));
    undo.push(() => windowCommand('set_min_size', logical(NORMAL_MIN_SIZE)));
    await windowCommand('set_always_on_top', { value: true });
    undo.push(() => windowCommand('set_always_on_top', { value: normal.alwaysOnTop }));
    await windowCommand('set_size', logical(size));
    if (!normal.maximized) undo.push(() => windowCommand('set_size', logical({ width: normal.width, height: normal.height })));
    await windowCommand('set_position', logical(place));
    if (!normal.maximized) undo.push(() => windowCommand('set_position', logical({ x: normal.x, y: normal.y })));
    await invoke('set_pip_aspect_lock', { ratio: await pipAspectRatioValue(aspectMode) });
    return normal;
  } catch (error) {
    for (const step of undo.reverse()) await step().catch(() => undefined);
    logWarn('[PiP] Could not enter picture-in-picture:', error);
    return null;
  }
}

/** Leaves picture-in-picture: the tile's place kept for the next time, the window as it was. */
export async function leavePip(normal: NormalGeometry | null): Promise<boolean> {
  await invoke('set_pip_aspect_lock', { ratio: null }).catch(() => undefined);
  try {
    const [inner, position, scaleAnswer] = await Promise.all([
      windowCommand<{ width: number; height: number }>('inner_size'),
      windowCommand<{ x: number; y: number }>('outer_position'),
      windowCommand<number>('scale_factor'),
    ]);
    const scale = positive(scaleAnswer) ? scaleAnswer : 1;
    writeStoredText(
      PIP_STATE_KEY,
      JSON.stringify({
        x: Math.round(position.x / scale),
        y: Math.round(position.y / scale),
        width: Math.round(inner.width / scale),
        height: Math.round(inner.height / scale),
      }),
    );
    await windowCommand('set_min_size', logical(NORMAL_MIN_SIZE));
    await windowCommand('set_always_on_top', { value: normal?.alwaysOnTop === true });
    if (normal?.maximized === true) {
      await windowCommand('maximize');
    } else if (normal !== null) {
      await windowCommand('set_size', logical({ width: normal.width, height: normal.height }));
      await windowCommand('set_position', logical({ x: normal.x, y: normal.y }));
    } else {
      await windowCommand('set_size', logical(FALLBACK_NORMAL_SIZE));
    }
    return true;
  } catch (error) {
    logWarn('[PiP] Could not leave picture-in-picture:', error);
    return false;
  }
}
