// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { contentBoxOf, measureSize, smartTrimLayout, visibleRect } from './logoContentBox';

/** RGBA pixels of a width × height picture, opaque only inside the rectangle. */
function picture(width: number, height: number, opaque: { x0: number; x1: number; y0: number; y1: number }, alpha = 255): Uint8Array {
  const pixels = new Uint8Array(width * height * 4);
  for (let y = opaque.y0; y <= opaque.y1; y++) for (let x = opaque.x0; x <= opaque.x1; x++) pixels[(y * width + x) * 4 + 3] = alpha;
  return pixels;
}

describe('the content box of a logo', () => {
  it('finds 60 × 40 in a 100 × 40 picture with 20 transparent pixels each side', () => {
    const pixels = picture(100, 40, { x0: 20, x1: 79, y0: 0, y1: 39 });
    const rect = visibleRect(pixels, 100, 40)!;
    expect([rect.maxX - rect.minX + 1, rect.maxY - rect.minY + 1]).toEqual([60, 40]);
    const box = contentBoxOf(pixels, 100, 40)!;
    expect(box.l).toBeCloseTo(20 / 99 - 0.02);
    expect(box.r).toBeCloseTo(79 / 99 + 0.02);
    expect([box.t, box.b]).toEqual([0, 1]);
  });

  it('gives an empty result for a picture with nothing at least 24 opaque', () => {
    expect(contentBoxOf(picture(10, 10, { x0: 0, x1: 9, y0: 0, y1: 9 }, 23), 10, 10)).toBeNull();
    expect(contentBoxOf(picture(10, 10, { x0: 4, x1: 4, y0: 4, y1: 4 }, 24), 10, 10)).not.toBeNull();
  });

  it.each([
    [400, 100, { w: 160, h: 40 }],
    [50, 30, { w: 50, h: 30 }],
    [1000, 2, { w: 160, h: 1 }],
  ])('measures a %d × %d picture at %j', (width, height, size) => {
    expect(measureSize(width, height)).toEqual(size);
  });

  it('draws the picture so its content fills the tile and sits centred', () => {
    // Content 60 × 40 of a 100 × 40 picture in a 30 × 30 inner box with 3 px padding: scaled by 0.5.
    const layout = smartTrimLayout({ l: 0.2, t: 0, r: 0.8, b: 1 }, { w: 100, h: 40 }, { width: 30, height: 30, paddingLeft: 3, paddingTop: 3 })!;
    expect(layout.w).toBeCloseTo(50);
    expect(layout.h).toBeCloseTo(20);
    expect(layout.x).toBeCloseTo(3 - 10);
    expect(layout.y).toBeCloseTo(3 + 5);
    expect(smartTrimLayout({ l: 0.5, t: 0, r: 0.5, b: 1 }, { w: 100, h: 40 }, { width: 30, height: 30, paddingLeft: 0, paddingTop: 0 })).toBeNull();
  });
});
