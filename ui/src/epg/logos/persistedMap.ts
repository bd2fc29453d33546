// A map of logo URLs to measured results kept in page storage: read once on
// first use (unreadable text reads as empty), written back at most once per
// 2 s, and bounded by dropping its oldest quarter when full.
import { putBounded } from './logoVerdict';

const WRITE_DELAY_MS = 2_000;

export class PersistedMap<T> {
  private map: Record<string, T> | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;

  /** `read` turns one stored value into an entry, or undefined to skip it. */
  constructor(
    private readonly key: string,
    private readonly read: (value: unknown) => T | undefined = (value) => value as T,
  ) {}

  private entries(): Record<string, T> {
    if (this.map !== null) return this.map;
    const map: Record<string, T> = {};
    try {
      const raw = JSON.parse(localStorage.getItem(this.key) ?? '{}') as unknown;
      if (raw !== null && typeof raw === 'object') {
        for (const [url, value] of Object.entries(raw)) {
          const entry = this.read(value);
          if (entry !== undefined) map[url] = entry;
        }
      }
    } catch {
      // Unreadable text is measured again.
    }
    this.map = map;
    return map;
  }

  has(url: string): boolean {
    return url in this.entries();
  }

  get(url: string): T | undefined {
    return this.entries()[url];
  }

  set(url: string, value: T): void {
    putBounded(this.entries(), url, value);
    if (this.timer !== null) return;
    this.timer = setTimeout(() => {
      this.timer = null;
      try {
        localStorage.setItem(this.key, JSON.stringify(this.entries()));
      } catch {
        // A full or unavailable storage only costs a later measurement.
      }
    }, WRITE_DELAY_MS);
  }
}
