// Logo pictures the page cannot measure where they are shown (another
// origin's image taints the canvas) are fetched as bytes through the desktop
// and measured from a picture of their own. A gate keeps such fetches few, so
// a guide opening on hundreds of new logos does not queue the network.

export const LOGO_FETCH_TIMEOUT_MS = 10_000;
export const LOGO_FETCH_LIMIT = 8;

/** Counts running fetches and hands free places to waiters in the order they came. */
export class FetchGate {
  private running = 0;
  private readonly waiters: (() => void)[] = [];

  constructor(private readonly limit: number) {}

  get active(): number {
    return this.running;
  }

  /** A place now, or none. */
  tryEnter(): boolean {
    if (this.running >= this.limit) return false;
    this.running += 1;
    return true;
  }

  /** A place within `waitMs`; false when the wait ran out first. */
  enter(waitMs: number): Promise<boolean> {
    if (this.tryEnter()) return Promise.resolve(true);
    return new Promise((resolve) => {
      const take = () => {
        clearTimeout(timer);
        resolve(true);
      };
      const timer = setTimeout(() => {
        const index = this.waiters.indexOf(take);
        if (index >= 0) this.waiters.splice(index, 1);
        resolve(false);
      }, waitMs);
      this.waiters.push(take);
    });
  }

  leave(): void {
    const next = this.waiters.shift();
    // The place passes straight to the next waiter, so the count stays.
    if (next !== undefined) next();
    else this.running = Math.max(0, this.running - 1);
  }
}

/** The logo's bytes through the desktop's binary fetch; null on any failure or after 10 s. */
export async function fetchLogoBytes(url: string): Promise<Uint8Array | null> {
  const proxy = typeof window === 'undefined' ? undefined : window.fetchProxy;
  if (proxy === undefined) return null;
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), LOGO_FETCH_TIMEOUT_MS);
  try {
    const answer = await proxy.fetchBinary(url, { signal: abort.signal });
    return answer.success && answer.data instanceof Uint8Array ? answer.data : null;
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
  }
}

/** Runs `measure` on a picture decoded from the bytes; the object URL is released afterwards. */
export async function measureBytes<T>(bytes: Uint8Array, measure: (image: HTMLImageElement) => T | null): Promise<T | null> {
  if (typeof URL.createObjectURL !== 'function') return null;
  const objectUrl = URL.createObjectURL(new Blob([bytes as BlobPart]));
  try {
    const image = new Image();
    await new Promise<void>((resolve, reject) => {
      image.onload = () => resolve();
      image.onerror = () => reject(new Error('undecodable logo'));
      image.src = objectUrl;
    });
    return measure(image);
  } catch {
    return null;
  } finally {
    URL.revokeObjectURL(objectUrl);
  }
}
