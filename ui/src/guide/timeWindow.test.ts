import { describe, expect, it } from 'vitest';
import {
  clipOverlaps,
  computeProgramBlockLayout,
  computeScale,
  floorToHour,
  hourMarkers,
  medianRowHeight,
  nextAnchor,
  nowLinePosition,
  previousAnchor,
  timeWindow,
} from './timeWindow';

const at = (h: number, m = 0, s = 0) => new Date(2026, 2, 10, h, m, s);

describe('scale', () => {
  it.each([
    [1200, 5, 240],
    [600, 3, 200],
    [300, 2, 150],
    [0, 2, 200],
  ])('a time area %i px wide shows %d hours at %d px per hour', (width, hours, scale) => {
    expect(computeScale(width)).toEqual({ visibleHours: hours, pixelsPerHour: scale });
  });

  it('keeps a fixed span when the user chose the hours', () => {
    expect(computeScale(900, 200, 3, 3)).toEqual({ visibleHours: 3, pixelsPerHour: 300 });
  });
});

describe('anchor and navigation', () => {
  it('starts on the hour, steps back and forward by whole hours, and loads around the window', () => {
    const anchor = floorToHour(at(10, 37, 12));
    expect(anchor).toEqual(at(10));
    expect(previousAnchor(anchor)).toEqual(at(9));
    expect(previousAnchor(at(10, 37))).toEqual(at(10));
    expect(nextAnchor(at(9))).toEqual(at(10));
    expect(nextAnchor(at(9, 59))).toEqual(at(10));
    expect(timeWindow(at(10), 3)).toEqual({ windowStart: at(10), windowEnd: at(13), loadStart: at(8), loadEnd: at(17) });
  });

  it('draws the now line only inside the time area', () => {
    expect(nowLinePosition(at(10, 30), at(10), 200, 600)).toBe(100);
    expect(nowLinePosition(at(10, 30), nextAnchor(at(10)), 200, 600)).toBeNull();
    expect(nowLinePosition(at(13, 30), at(10), 200, 600)).toBeNull();
  });

  it('lays out the hour markers that fall inside the window', () => {
    expect(hourMarkers(at(10), at(12, 30), 2.5, 200, 500).map((m) => [m.time.getHours(), m.left])).toEqual([[10, 0], [11, 200], [12, 400]]);
  });
});

describe('computeProgramBlockLayout', () => {
  const ws = at(10);
  const we = at(11);
  it.each([
    ['ends before the window', at(9), at(10), null],
    ['reaches less than a minute into the window', at(9, 30), at(10, 0, 30), null],
    ['begins less than a minute before the window ends', at(10, 59, 30), at(11, 30), null],
    ['began before and reaches two minutes in', at(9, 30), at(10, 2), { left: 0, width: 2 * (200 / 60) - 2 }],
    ['is a 5-minute programme inside', at(10, 10), at(10, 15), { left: 200 / 6, width: 20 }],
    ['runs past the window end', at(10, 30), at(12), { left: 100, width: 98 }],
    ['is too thin to draw', at(10, 20), at(10, 20, 30), null],
  ])('a programme that %s', (_, start, end, expected) => {
    const layout = computeProgramBlockLayout({ start: start.toISOString(), end }, ws, we, 200);
    if (expected === null) expect(layout.visible).toBe(false);
    else {
      expect(layout.visible).toBe(true);
      expect(layout.left).toBeCloseTo(expected.left, 6);
      expect(layout.width).toBeCloseTo(expected.width, 6);
    }
  });

  it('keeps at least one pixel for a programme clipped at the window start', () => {
    expect(computeProgramBlockLayout({ start: at(9), end: at(10, 1) }, ws, we, 200)).toMatchObject({ left: 0, visible: true });
    expect(computeProgramBlockLayout({ start: at(9), end: at(10, 1) }, ws, we, 200).width).toBeCloseTo(4 / 3, 6);
    expect(computeProgramBlockLayout({ start: at(9), end: at(10, 1) }, ws, we, 150).width).toBe(1);
  });
});

describe('lanes', () => {
  it('cuts an overlapping programme at the next start, in start order', () => {
    const lane = clipOverlaps([
      { id: 2, start: at(10, 30).toISOString(), end: at(11, 30).toISOString() },
      { id: 1, start: at(10).toISOString(), end: at(11).toISOString() },
    ]);
    expect(lane.map((p) => [p.id, p.start, p.end])).toEqual([
      [1, at(10).toISOString(), at(10, 30).toISOString()],
      [2, at(10, 30).toISOString(), at(11, 30).toISOString()],
    ]);
  });

  it('estimates the row height as the median of the measured rows', () => {
    expect(medianRowHeight([70, 56.4, 90])).toBe(70);
    expect(medianRowHeight([56, 57.6])).toBe(58);
    expect(medianRowHeight([])).toBeNull();
  });
});
