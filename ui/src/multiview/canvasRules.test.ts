// @vitest-environment node
// The canvas cell's sizes and its reading of frame messages.
import { describe, expect, it } from 'vitest';
import { canvasResizeSize, canvasStartSize, cellTitle, readFrame } from './canvasRules';

describe('the size a canvas slot is asked for', () => {
  it.each([
    // box, pixel ratio, start size
    [{ width: 100, height: 50 }, 3, { width: 320, height: 180 }],
    [{ width: 800, height: 450 }, 1, { width: 800, height: 450 }],
    [{ width: 800, height: 450 }, 3, { width: 1600, height: 900 }],
    [{ width: 400.4, height: 225.3 }, 1.25, { width: 501, height: 282 }],
    [null, 1, { width: 640, height: 360 }],
    [{ width: 0, height: 0 }, 2, { width: 1280, height: 720 }],
  ])('%o at ratio %d starts at %o', (box, ratio, size) => {
    expect(canvasStartSize(box, ratio)).toEqual(size);
  });

  it('asks a resize for the box at up to twice its size, with no minimum', () => {
    expect(canvasResizeSize({ width: 100, height: 50 }, 3)).toEqual({ width: 200, height: 100 });
    expect(canvasResizeSize({ width: 30, height: 20 }, 1)).toEqual({ width: 30, height: 20 });
  });
});

function message(width: number, height: number, pixelBytes = width * height * 4): ArrayBuffer {
  const buffer = new ArrayBuffer(8 + pixelBytes);
  const view = new DataView(buffer);
  view.setUint32(0, width, true);
  view.setUint32(4, height, true);
  new Uint8Array(buffer, 8).fill(200);
  return buffer;
}

describe('a frame message', () => {
  it('holds the size and the pixels after the header', () => {
    const frame = readFrame(message(64, 66));
    expect(frame?.width).toBe(64);
    expect(frame?.height).toBe(66);
    expect(frame?.pixels.length).toBe(64 * 66 * 4);
    expect(frame?.pixels[0]).toBe(200);
  });

  it.each([
    ['seven bytes', new ArrayBuffer(7)],
    ['a zero width', message(0, 64, 0)],
    ['a zero height', message(64, 0, 0)],
    ['fewer pixels than the size says', message(64, 64, 64 * 64 * 4 - 1)],
  ])('is no frame with %s', (_, bytes) => {
    expect(readFrame(bytes)).toBeNull();
  });
});

it('names the source beside the channel only when asked and known', () => {
  expect(cellTitle('News', 'Home', true)).toBe('News (Home)');
  expect(cellTitle('News', 'Home', false)).toBe('News');
  expect(cellTitle('News', null, true)).toBe('News');
});
