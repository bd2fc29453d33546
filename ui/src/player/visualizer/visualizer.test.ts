// @vitest-environment node
// The visualiser's state over frames from a fake event source, and its rules.
import { describe, expect, it } from 'vitest';
import { clampPreviewWidth, previewWidthBounds } from '../../guide/liveRules';
import { errorCard } from './overlayRules';
import { VisualizerEngine, type SpectrumSource } from './visualizerEngine';
import { barBin, groupLine, stepPeak } from './visualizerRules';

const HEIGHT = 100;

/** A source the test pushes payloads into, with the page clock it chooses. */
function fakeSource() {
  let handler: ((payload: unknown) => void) | null = null;
  const source: SpectrumSource = (next) => {
    handler = next;
    return () => {
      handler = null;
    };
  };
  return { source, push: (payload: unknown) => handler?.(payload), connected: () => handler !== null };
}

function connected(clock: { now: number }) {
  const fake = fakeSource();
  const engine = new VisualizerEngine();
  const stop = engine.connect(fake.source, () => clock.now);
  return { engine, fake, stop };
}

const ramp = Array.from({ length: 64 }, (_, i) => i / 64);

describe('VisualizerEngine', () => {
  it.each([
    [false, 32, (j: number) => 2 * j],
    [true, 20, (j: number) => Math.floor(j * 3.2)],
  ])('compact %s: %i bars each show their bin of the live frame', (compact, count, bin) => {
    const clock = { now: 1000 };
    const { engine, fake } = connected(clock);
    fake.push({ bins: ramp, wave: [] });
    let bars = engine.spectrumBars(clock.now, true, compact, HEIGHT);
    for (let i = 0; i < 40; i++) bars = engine.spectrumBars(clock.now, true, compact, HEIGHT);
    expect(bars.count).toBe(count);
    for (let j = 0; j < count; j++) {
      expect(barBin(j, count, 64)).toBe(bin(j));
      expect(bars.heights[j]).toBeCloseTo(Math.max(3, ramp[bin(j)] * HEIGHT * 0.88), 3);
    }
  });

  it('falls back to its own pattern 500 ms after the last frame, within the smoothing', () => {
    const clock = { now: 1000 };
    const { engine, fake } = connected(clock);
    fake.push({ bins: new Array(64).fill(1), wave: [] });
    for (let i = 0; i < 30; i++) engine.spectrumBars(clock.now, true, false, HEIGHT);
    clock.now = 1499;
    expect(engine.liveFrame(clock.now, true)).not.toBeNull();
    engine.tick(1000, true);
    clock.now = 1500;
    engine.tick(clock.now, true);
    expect(engine.liveFrame(clock.now, true)).toBeNull();
    const before = engine.spectrumBars(clock.now - 1, true, false, HEIGHT).heights.slice();
    const after = engine.spectrumBars(clock.now, true, false, HEIGHT).heights;
    for (let j = 0; j < 32; j++) {
      // Falling from full height: at most 15 % in one frame.
      expect(after[j]).toBeGreaterThanOrEqual(before[j] * 0.85 - 1e-9);
      expect(after[j]).toBeLessThanOrEqual(HEIGHT * 0.88 + 1e-9);
    }
    // A payload without bins does not count as live.
    fake.push({ bins: [], wave: [] });
    expect(engine.liveFrame(clock.now, true)).toBeNull();
  });

  it('keeps moving with the pattern while playing without frames', () => {
    const engine = new VisualizerEngine();
    const seen = new Set<number>();
    for (let t = 0; t <= 2000; t += 16) {
      engine.tick(t, true);
      seen.add(Math.round(engine.spectrumBars(t, true, false, HEIGHT).heights[0]));
    }
    expect(engine.clock).toBeCloseTo(2, 1);
    expect(seen.size).toBeGreaterThan(10);
  });

  it('sinks 15 % a frame to 3 % of the height once playback stops; peaks hold 12 frames, then fall faster and faster', () => {
    const clock = { now: 1000 };
    const { engine, fake } = connected(clock);
    fake.push({ bins: new Array(64).fill(1), wave: [] });
    for (let i = 0; i < 30; i++) engine.spectrumBars(clock.now, true, false, HEIGHT);
    const top = engine.heights[0];
    const first = engine.spectrumBars(clock.now, false, false, HEIGHT);
    expect(first.heights[0]).toBeCloseTo(top * 0.85, 6);
    const peaks: number[] = [first.peaks[0]];
    let bars = first;
    for (let i = 0; i < 60; i++) {
      bars = engine.spectrumBars(clock.now, false, false, HEIGHT);
      peaks.push(bars.peaks[0]);
    }
    expect(bars.heights[0]).toBeCloseTo(3, 6);
    expect(bars.peaks[0]).toBeCloseTo(3, 6);
    // Held at the top for 12 frames, then falling by growing steps.
    expect(peaks.slice(0, 12).every((peak) => peak === top)).toBe(true);
    const drops = peaks.slice(12, 16).map((peak, i) => peaks[11 + i] - peak);
    expect(drops[1]).toBeGreaterThan(drops[0]);
    expect(drops[2]).toBeGreaterThan(drops[1]);
  });

  it('restarts its clock at every start of playback and freezes it while stopped', () => {
    const engine = new VisualizerEngine();
    engine.tick(0, true);
    engine.tick(1000, true);
    engine.tick(2000, false);
    engine.tick(5000, false);
    expect(engine.clock).toBeCloseTo(1, 6);
    engine.tick(6000, true);
    expect(engine.clock).toBe(0);
  });

  it('stops hearing the source when unsubscribed', () => {
    const clock = { now: 0 };
    const { fake, stop } = connected(clock);
    expect(fake.connected()).toBe(true);
    stop();
    expect(fake.connected()).toBe(false);
  });
});

describe('peak markers', () => {
  it('take a higher height at once and hold it', () => {
    expect(stepPeak({ peak: 10, speed: 3, hold: 0 }, 20, 12, 0.7)).toEqual({ peak: 20, speed: 0, hold: 12 });
    expect(stepPeak({ peak: 20, speed: 0, hold: 1 }, 5, 12, 0.7)).toEqual({ peak: 20, speed: 0, hold: 0 });
    expect(stepPeak({ peak: 20, speed: 0.7, hold: 0 }, 19.5, 12, 0.7)).toEqual({ peak: 19.5, speed: 1.4, hold: 0 });
  });
});

describe('groupLine', () => {
  it.each([
    ['[VIP] Radio', ['Jazz'], 'Jazz'],
    ['UK_Radio', null, ''],
    [undefined, '["Talk Radio"]', 'Talk Radio'],
    [undefined, ['News - UK'], ''],
    ['  Classical  ', ['Jazz'], 'Classical'],
    ['X', null, ''],
    ['A name far too long to be a group of channels', null, ''],
    [undefined, 'Ambient', 'Ambient'],
  ])('category %j, ids %j: %j', (categoryName, ids, expected) => {
    expect(groupLine(categoryName, ids as string[] | string | null)).toBe(expected);
  });
});

describe('errorCard', () => {
  it.each([
    ['HTTP 403 Forbidden', 'player:accessForbidden', '🚫'],
    ['Stream 404 after a network error', 'player:streamNotFound', '🔍'],
    ['HTTP Error (401)', 'player:unauthorizedAccess', '🔒'],
    ['connection reset by peer', 'player:connectionError', '📡'],
    ['Stream Error: odd', 'player:playbackError', '⚠️'],
  ])('%s: %s', (text, title, icon) => {
    const card = errorCard(text);
    expect(card.title).toBe(title);
    expect(card.icon).toBe(icon);
    expect(card.advice === null).toBe(title === 'player:playbackError');
  });
});

describe('preview width', () => {
  it('leaves 280 px on either side', () => {
    const bounds = previewWidthBounds(1000);
    expect(bounds.min).toBeCloseTo(28, 9);
    expect(bounds.max).toBeCloseTo(72, 9);
    expect(clampPreviewWidth(20, 1000)).toBeCloseTo(28, 9);
    expect(clampPreviewWidth(80, 1000)).toBeCloseTo(72, 9);
    expect(clampPreviewWidth(54, 1000)).toBe(54);
    expect(previewWidthBounds(0)).toEqual({ min: 0, max: 100 });
    expect(clampPreviewWidth(Number.NaN, 1000)).toBeNaN();
  });
});
