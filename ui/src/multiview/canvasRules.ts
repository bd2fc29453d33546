// The rules of a canvas cell that need no screen: the frame size it asks the
// desktop for, how it reads one frame message, the aspect modes and the
// cell's badge text.

/** The canvas is asked for at most twice its CSS size, however dense the screen. */
export const MAX_PIXEL_RATIO = 2;
const START_WIDTH = 640;
const START_HEIGHT = 360;
const MIN_START_WIDTH = 320;
const MIN_START_HEIGHT = 180;

export interface Size {
  width: number;
  height: number;
}

const scale = (pixelRatio: number) => Math.min(pixelRatio > 0 ? pixelRatio : 1, MAX_PIXEL_RATIO);

/** The size a slot starts at: the cell's box (640 x 360 without one), scaled, at least 320 x 180. */
export function canvasStartSize(box: Size | null, pixelRatio: number): Size {
  const r = scale(pixelRatio);
  const width = box !== null && box.width > 0 ? box.width : START_WIDTH;
  const height = box !== null && box.height > 0 ? box.height : START_HEIGHT;
  return { width: Math.max(Math.round(width * r), MIN_START_WIDTH), height: Math.max(Math.round(height * r), MIN_START_HEIGHT) };
}

/** The size a resize asks for: the box scaled, with no minimum (the desktop bounds it). */
export function canvasResizeSize(box: Size, pixelRatio: number): Size {
  const r = scale(pixelRatio);
  return { width: Math.round(box.width * r), height: Math.round(box.height * r) };
}

export interface Frame {
  width: number;
  height: number;
  /** The RGBA pixels, a view into the message. */
  pixels: Uint8ClampedArray<ArrayBuffer>;
}

/** One frame message: width and height (little-endian 32 bits each), then the pixels; null when it does not hold a whole frame. */
export function readFrame(message: ArrayBuffer): Frame | null {
  if (message.byteLength < 8) return null;
  const view = new DataView(message);
  const width = view.getUint32(0, true);
  const height = view.getUint32(4, true);
  if (width === 0 || height === 0) return null;
  const length = width * height * 4;
  if (message.byteLength < 8 + length) return null;
  return { width, height, pixels: new Uint8ClampedArray(message, 8, length) };
}

export type AspectMode = 'fit' | 'fill' | 'stretch' | '16:9' | '4:3';
export const ASPECT_MODES: readonly AspectMode[] = ['fit', 'fill', 'stretch', '16:9', '4:3'];

export interface AspectSetting {
  properties: [string, string | number | boolean][];
  /** How the canvas fits its cell. */
  fit: 'contain' | 'cover' | 'fill';
}

const ASPECT: Record<AspectMode, AspectSetting> = {
  fit: { properties: [['video-aspect-override', '-1'], ['panscan', 0], ['keepaspect', true]], fit: 'contain' },
  fill: { properties: [['video-aspect-override', '-1'], ['panscan', 1], ['keepaspect', true]], fit: 'cover' },
  stretch: { properties: [['video-aspect-override', '-1'], ['panscan', 0], ['keepaspect', false]], fit: 'fill' },
  '16:9': { properties: [['video-aspect-override', '16:9'], ['panscan', 0], ['keepaspect', true]], fit: 'contain' },
  '4:3': { properties: [['video-aspect-override', '4:3'], ['panscan', 0], ['keepaspect', true]], fit: 'contain' },
};

export const aspectSetting = (mode: AspectMode): AspectSetting => ASPECT[mode];

export function aspectLabel(mode: AspectMode): string {
  return mode === 'fit' ? 'Fit' : mode === 'fill' ? 'Fill' : mode === 'stretch' ? 'Stretch' : mode;
}

/** The name a cell shows: with its source in parentheses when the user wants sources named and one is known. */
export function cellTitle(name: string | null, source: string | null, withSource: boolean): string {
  const shown = name ?? '';
  return withSource && source !== null && source !== '' ? `${shown} (${source})` : shown;
}
