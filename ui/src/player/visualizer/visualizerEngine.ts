// What the visualiser keeps between animation frames: the latest frame from
// the desktop and when it came, the animation clock (playing time only), and
// the smoothed height and peak marker of each bar or ray. Frames only replace
// a reference here; drawing reads the state once per animation frame.
import {
  CIRCULAR_WEIGHTS,
  SPECTRUM_WEIGHTS,
  barBin,
  isLiveFrame,
  smoothed,
  spectrumFrameOf,
  stepPeak,
  syntheticLevel,
  type PeakMarker,
  type SpectrumFrame,
} from './visualizerRules';

const SLOTS = 120;

/** Where frames come from: subscribes a handler, answers its unsubscription. */
export type SpectrumSource = (handler: (payload: unknown) => void) => () => void;

export interface BarLayout {
  count: number;
  heights: number[];
  peaks: number[];
}

export class VisualizerEngine {
  private frame: SpectrumFrame | null = null;
  private frameAt = 0;
  private lastTick: number | null = null;
  private wasPlaying = false;
  /** Seconds of playing time, 0 at every start of playback. */
  clock = 0;
  readonly heights: number[] = new Array<number>(SLOTS).fill(0);
  private readonly markers: PeakMarker[] = Array.from({ length: SLOTS }, () => ({ peak: 0, speed: 0, hold: 0 }));

  receive(payload: unknown, now: number): void {
    const frame = spectrumFrameOf(payload);
    if (frame === null) return;
    this.frame = frame;
    this.frameAt = now;
  }

  /** Moves the animation clock on to `now` (page milliseconds). */
  tick(now: number, playing: boolean): void {
    if (playing && !this.wasPlaying) this.clock = 0;
    else if (playing && this.lastTick !== null) this.clock += Math.max(0, now - this.lastTick) / 1000;
    this.wasPlaying = playing;
    this.lastTick = now;
  }

  /** The frame to draw from, when it is live. */
  liveFrame(now: number, playing: boolean): SpectrumFrame | null {
    return isLiveFrame(this.frame, this.frameAt, now, playing) ? this.frame : null;
  }

  peak(index: number): number {
    return this.markers[index].peak;
  }

  /** One frame of the spectrum bars in a box `height` high. */
  spectrumBars(now: number, playing: boolean, compact: boolean, height: number): BarLayout {
    const count = compact ? 20 : 32;
    const live = this.liveFrame(now, playing);
    for (let j = 0; j < count; j++) {
      let target: number;
      if (live !== null) target = Math.max(height * 0.03, (live.bins[barBin(j, count, live.bins.length)] ?? 0) * height * 0.88);
      else if (playing) target = Math.max(height * 0.04, Math.min(1, syntheticLevel(this.clock, j / count, j, SPECTRUM_WEIGHTS)) * height * 0.85);
      else target = height * 0.03;
      this.heights[j] = smoothed(this.heights[j], target, 0.65, 0.85);
      this.markers[j] = stepPeak(this.markers[j], this.heights[j], 12, compact ? 0.45 : 0.7);
    }
    return { count, heights: this.heights.slice(0, count), peaks: this.markers.slice(0, count).map((m) => m.peak) };
  }

  /** One frame of the circular rays between radii `inner` and `outer`. */
  circularRays(now: number, playing: boolean, compact: boolean, inner: number, outer: number): BarLayout {
    const count = compact ? 64 : 96;
    const span = outer - inner;
    const live = this.liveFrame(now, playing);
    for (let j = 0; j < count; j++) {
      const w = j / count;
      // Both halves of the ring mirror each other.
      const m = w < 0.5 ? 2 * w : 2 * (1 - w);
      let target: number;
      if (live !== null) target = Math.max(4, (live.bins[Math.min(live.bins.length - 1, barBin(m, 1, live.bins.length))] ?? 0) * span);
      else if (playing) target = Math.max(4, syntheticLevel(this.clock, m, j, CIRCULAR_WEIGHTS) * span);
      else target = 3;
      this.heights[j] = smoothed(this.heights[j], target, 0.55, 0.86);
      this.markers[j] = stepPeak(this.markers[j], this.heights[j], 10, compact ? 0.35 : 0.55);
    }
    return { count, heights: this.heights.slice(0, count), peaks: this.markers.slice(0, count).map((m) => m.peak) };
  }

  /** Subscribes to `source` with the page clock; answers the unsubscription. */
  connect(source: SpectrumSource, clock: () => number = () => performance.now()): () => void {
    return source((payload) => this.receive(payload, clock()));
  }
}
