// Logos of the rows a list is about to show, loaded and decoded before the
// rows appear, so a row that scrolls in draws its logo in its first frame.
// The pictures are held (the most recent few hundred), which keeps them in
// the browser's memory cache; through the desktop logo cache when it is on.
import { getCachedLogoUrl } from './logoCache';
import { LruCache } from './lruCache';

export const PREFETCHED_LOGOS = 600;

const held = new LruCache<string, HTMLImageElement>(PREFETCHED_LOGOS);
// Picture addresses the page has shown or decoded: a tile for one of them draws the picture from its first frame.
const loaded = new LruCache<string, true>(4 * PREFETCHED_LOGOS);

export function markLogoLoaded(src: string): void {
  loaded.set(src, true);
}

export function isLogoLoaded(src: string): boolean {
  return loaded.get(src) === true;
}

function fetchInto(image: HTMLImageElement, src: string): void {
  image.decoding = 'async';
  image.src = src;
  void image.decode().then(() => markLogoLoaded(src), () => undefined);
}

function load(src: string): HTMLImageElement {
  const image = new Image();
  fetchInto(image, src);
  return image;
}

/** Starts loading each logo address not held yet, in the order given. */
export function prefetchLogos(urls: readonly string[], cacheEnabled: boolean): void {
  if (typeof Image === 'undefined') return;
  for (const raw of urls) {
    const url = raw.trim();
    if (url === '' || held.get(url) !== undefined) continue;
    if (!cacheEnabled) {
      held.set(url, load(url));
      continue;
    }
    // Held at once so the address is asked for once; the picture follows the cache's answer.
    const image = new Image();
    held.set(url, image);
    void getCachedLogoUrl(url, true).then((src) => fetchInto(image, src));
  }
}
