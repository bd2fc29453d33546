// Where the visible part of a logo lies, so smart trim can crop transparent
// margins and centre the content in its tile. Boxes are fractions of the
// picture's size, measured once per URL and remembered in memory and page
// storage with the picture's natural size.
import { fetchLogoBytes, FetchGate, LOGO_FETCH_LIMIT, measureBytes } from './logoBytes';
import { LruCache } from './lruCache';
import { PersistedMap } from './persistedMap';

export interface ContentBox {
  l: number;
  t: number;
  r: number;
  b: number;
}

export interface NaturalSize {
  w: number;
  h: number;
}

/** The smallest rectangle of pixels at least this opaque holds the content. */
const ALPHA_THRESHOLD = 24;
const MEASURE_SIDE = 160;
/** A margin kept around the content, so anti-aliased edges are not cut. */
const MARGIN = 0.02;

const boxes = new LruCache<string, ContentBox | null>(5_000);
const sizes = new LruCache<string, NaturalSize>(5_000);
const storedBoxes = new PersistedMap<ContentBox | null>('zelmo.logo-contentbox.v2');
const storedSizes = new PersistedMap<NaturalSize>('zelmo.logo-dims.v2');
const running = new Map<string, Promise<ContentBox | null>>();
const seenThisRun = new Set<string>();
const fetchGate = new FetchGate(LOGO_FETCH_LIMIT);

/** The pixel rectangle (inclusive) of the RGBA pixels at least 24 opaque; null when none is. */
export function visibleRect(pixels: ArrayLike<number>, width: number, height: number): { minX: number; minY: number; maxX: number; maxY: number } | null {
  let minX = width;
  let minY = height;
  let maxX = -1;
  let maxY = -1;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      if (pixels[(y * width + x) * 4 + 3] < ALPHA_THRESHOLD) continue;
      if (x < minX) minX = x;
      if (x > maxX) maxX = x;
      if (y < minY) minY = y;
      if (y > maxY) maxY = y;
    }
  }
  return maxX < 0 ? null : { minX, minY, maxX, maxY };
}

/** The content box of RGBA pixels as fractions of the picture, with the margin; null when nothing is visible. */
export function contentBoxOf(pixels: ArrayLike<number>, width: number, height: number): ContentBox | null {
  const rect = visibleRect(pixels, width, height);
  if (rect === null) return null;
  const across = Math.max(1, width - 1);
  const down = Math.max(1, height - 1);
  return {
    l: Math.max(0, rect.minX / across - MARGIN),
    t: Math.max(0, rect.minY / down - MARGIN),
    r: Math.min(1, rect.maxX / across + MARGIN),
    b: Math.min(1, rect.maxY / down + MARGIN),
  };
}

/** The measured size of a picture: its longer side at most 160 px, never enlarged, each side at least 1 px. */
export function measureSize(width: number, height: number): NaturalSize {
  const scale = Math.min(1, MEASURE_SIDE / Math.max(width, height, 1));
  return { w: Math.max(1, Math.round(width * scale)), h: Math.max(1, Math.round(height * scale)) };
}

function measure(image: HTMLImageElement): ContentBox | null | undefined {
  try {
    const { w, h } = measureSize(image.naturalWidth, image.naturalHeight);
    const canvas = document.createElement('canvas');
    canvas.width = w;
    canvas.height = h;
    const context = canvas.getContext('2d', { willReadFrequently: true });
    if (context === null) return undefined;
    context.drawImage(image, 0, 0, w, h);
    return contentBoxOf(context.getImageData(0, 0, w, h).data, w, h);
  } catch {
    // A picture that may not be read gives no answer, not an empty one.
    return undefined;
  }
}

const loaded = (image: HTMLImageElement | null | undefined): image is HTMLImageElement => !!image && image.complete && image.naturalWidth > 0;

async function decoded(image: HTMLImageElement): Promise<void> {
  if (typeof image.decode === 'function') await image.decode().catch(() => undefined);
}

function differs(a: ContentBox | null, b: ContentBox): boolean {
  return a === null || Math.abs(a.l - b.l) > MARGIN || Math.abs(a.t - b.t) > MARGIN || Math.abs(a.r - b.r) > MARGIN || Math.abs(a.b - b.b) > MARGIN;
}

function rememberSize(url: string, image: HTMLImageElement): void {
  const size = { w: image.naturalWidth, h: image.naturalHeight };
  const known = sizes.get(url) ?? storedSizes.get(url);
  sizes.set(url, size);
  if (known === undefined || known.w !== size.w || known.h !== size.h) storedSizes.set(url, size);
}

/** The stored natural size of a logo, for a tile whose picture has not loaded yet. */
export function logoNaturalSize(url: string): NaturalSize | undefined {
  return sizes.get(url) ?? storedSizes.get(url);
}

function cached(url: string): ContentBox | null | undefined {
  if (boxes.has(url)) return boxes.get(url);
  if (storedBoxes.has(url)) {
    const box = storedBoxes.get(url) ?? null;
    boxes.set(url, box);
    return box;
  }
  return undefined;
}

function store(url: string, box: ContentBox | null): void {
  boxes.set(url, box);
  storedBoxes.set(url, box);
}

export async function logoContentBox(url: string, image?: HTMLImageElement | null): Promise<ContentBox | null> {
  const known = cached(url);
  if (known !== undefined) {
    if (loaded(image)) {
      rememberSize(url, image);
      // Once per run the shown picture is measured again: a provider may have changed the logo behind its URL.
      if (!seenThisRun.has(url)) {
        seenThisRun.add(url);
        await decoded(image);
        const fresh = measure(image);
        if (fresh && differs(known, fresh)) {
          store(url, fresh);
          return fresh;
        }
      }
    }
    return known;
  }
  const shared = running.get(url);
  if (shared !== undefined) return shared;
  const work = (async () => {
    seenThisRun.add(url);
    let box: ContentBox | null | undefined;
    if (loaded(image)) {
      await decoded(image);
      box = measure(image);
      if (box) rememberSize(url, image);
    }
    if (box === undefined && fetchGate.tryEnter()) {
      try {
        const bytes = await fetchLogoBytes(url);
        box = bytes === null ? undefined : await measureBytes(bytes, (fetched) => {
          const found = measure(fetched);
          if (found) rememberSize(url, fetched);
          return found ?? null;
        });
      } finally {
        fetchGate.leave();
      }
    }
    store(url, box ?? null);
    return box ?? null;
  })().finally(() => running.delete(url));
  running.set(url, work);
  return work;
}

export interface TrimLayout {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface TileInner {
  width: number;
  height: number;
  paddingLeft: number;
  paddingTop: number;
}

/** Where the whole picture is drawn so that its content box fills the tile's inner box, centred. */
export function smartTrimLayout(box: ContentBox, natural: NaturalSize, tile: TileInner): TrimLayout | null {
  const contentW = (box.r - box.l) * natural.w;
  const contentH = (box.b - box.t) * natural.h;
  if (!(contentW > 0) || !(contentH > 0)) return null;
  const innerW = Math.max(1, tile.width);
  const innerH = Math.max(1, tile.height);
  const scale = Math.min(innerW / contentW, innerH / contentH);
  return {
    x: tile.paddingLeft + (innerW - contentW * scale) / 2 - box.l * natural.w * scale,
    y: tile.paddingTop + (innerH - contentH * scale) / 2 - box.t * natural.h * scale,
    w: natural.w * scale,
    h: natural.h * scale,
  };
}
