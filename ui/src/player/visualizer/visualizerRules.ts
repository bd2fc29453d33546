// The radio visualiser's rules as plain functions: which band a bar shows,
// the beat-driven pattern drawn while no live frame is at hand, how bars
// follow their targets and how peak markers hold and fall, and which texts
// the information card shows.

export type VisualizerMode = 'spectrum' | 'circular' | 'wave' | 'vinyl' | 'off';
export const VISUALIZER_MODES: readonly VisualizerMode[] = ['spectrum', 'circular', 'wave', 'vinyl', 'off'];

/** What the desktop's audio capture sends as "audio-spectrum-data". */
export interface SpectrumFrame {
  bins: number[];
  wave: number[];
}

/** A frame counts as live this long after it arrived. */
export const LIVE_FRAME_MS = 500;

export function isLiveFrame(frame: SpectrumFrame | null, arrivedAt: number, now: number, playing: boolean): boolean {
  return playing && frame !== null && frame.bins.length > 0 && now - arrivedAt < LIVE_FRAME_MS;
}

/** A payload as the page received it, or null when it is not one. */
export function spectrumFrameOf(payload: unknown): SpectrumFrame | null {
  if (payload === null || typeof payload !== 'object') return null;
  const { bins, wave } = payload as { bins?: unknown; wave?: unknown };
  if (!Array.isArray(bins)) return null;
  return { bins: bins.map(Number), wave: Array.isArray(wave) ? wave.map(Number) : [] };
}

/** The bin that bar (or ray position) `index` of `count` reads. */
export function barBin(index: number, count: number, binCount: number): number {
  return Math.floor((index / count) * binCount);
}

const BEAT = 0.46875; // 128 beats a minute
const HALF_TEMPO = 0.9375;

export interface Beat {
  /** Phase of the beat, 0..1. */
  phase: number;
  kick: number;
  pulse: number;
  swell: number;
}

export function beatAt(seconds: number): Beat {
  const phase = (seconds % BEAT) / BEAT;
  const half = (seconds % HALF_TEMPO) / HALF_TEMPO;
  return {
    phase,
    kick: Math.max(0, 1 - phase) ** 4,
    pulse: Math.max(0, Math.sin(half * Math.PI)) ** 5,
    swell: 0.55 + 0.45 * Math.sin((seconds * Math.PI) / 8),
  };
}

/** Weights of the pattern's low (a, b) and high (c, d) thirds for one mode. */
export interface PatternWeights {
  a: number;
  b: number;
  c: number;
  d: number;
}

export const SPECTRUM_WEIGHTS: PatternWeights = { a: 0.35, b: 0.65, c: 0.3, d: 0.5 };
export const CIRCULAR_WEIGHTS: PatternWeights = { a: 0.3, b: 0.7, c: 0.35, d: 0.45 };

/** The synthetic level at position `p` (0..1) of element `index`. */
export function syntheticLevel(seconds: number, p: number, index: number, weights: PatternWeights): number {
  const { kick, pulse, swell } = beatAt(seconds);
  const n = seconds;
  if (p < 0.3) return (Math.abs(Math.sin(n * 6.28 * 2.2 + index * 0.4)) * weights.a + kick * weights.b) * swell;
  if (p < 0.7) {
    return ((Math.sin(n * 6.28 * 3.4 + index * 0.65) + Math.cos(n * 6.28 * 4.8 - index * 0.35) + 2) / 4) * (0.4 + pulse * 0.6) * swell;
  }
  return Math.abs(Math.sin(n * 6.28 * 12.5 + index * 1.2)) * (weights.c + kick * weights.d) * swell;
}

/** Rising moves `rise` of the way; falling drops to at most `fall` of the last height. */
export function smoothed(previous: number, target: number, rise: number, fall: number): number {
  return target > previous ? previous + (target - previous) * rise : Math.max(target, previous * fall);
}

export interface PeakMarker {
  peak: number;
  speed: number;
  hold: number;
}

/** One frame of a peak marker over a bar of `height`. */
export function stepPeak(marker: PeakMarker, height: number, holdFrames: number, acceleration: number): PeakMarker {
  if (height >= marker.peak) return { peak: height, speed: 0, hold: holdFrames };
  if (marker.hold > 0) return { ...marker, hold: marker.hold - 1 };
  const speed = marker.speed + acceleration;
  return { peak: Math.max(height, marker.peak - speed), speed, hold: 0 };
}

/** A group name worth showing: no provider decoration, neither too short nor too long. */
export function isReadableGroupName(name: string): boolean {
  const trimmed = name.trim();
  return !/[[\]{\-_]/.test(name) && name.length < 35 && trimmed.length > 1;
}

function firstCategoryId(ids: string[] | string | null | undefined): string | null {
  if (Array.isArray(ids)) return ids.length > 0 ? String(ids[0]) : null;
  if (typeof ids !== 'string' || ids.trim() === '') return null;
  try {
    const parsed: unknown = JSON.parse(ids);
    if (Array.isArray(parsed)) return parsed.length > 0 ? String(parsed[0]) : null;
  } catch {
    // A plain text rather than a JSON list.
  }
  return ids;
}

/** The card's group line: the category's name, else the channel's first category id, when readable. */
export function groupLine(categoryName: string | undefined, categoryIds: string[] | string | null | undefined): string {
  if (categoryName !== undefined && isReadableGroupName(categoryName)) return categoryName.trim();
  const first = firstCategoryId(categoryIds);
  if (first !== null && isReadableGroupName(first)) return first.trim();
  return '';
}
