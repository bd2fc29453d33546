// A least-recently-used map with an optional age limit, for the per-logo
// results that are costly to compute.
export class LruCache<K, V> {
  private readonly map = new Map<K, { value: V; at: number }>();

  constructor(private readonly maxSize: number, private readonly maxAge?: number, private readonly clock: () => number = Date.now) {}

  private expired(entry: { at: number }): boolean {
    return this.maxAge !== undefined && this.clock() - entry.at > this.maxAge;
  }

  get(key: K): V | undefined {
    const entry = this.map.get(key);
    if (entry === undefined) return undefined;
    this.map.delete(key);
    if (this.expired(entry)) return undefined;
    this.map.set(key, entry);
    return entry.value;
  }

  set(key: K, value: V): void {
    this.map.delete(key);
    while (this.map.size >= this.maxSize && this.map.size > 0) this.map.delete(this.map.keys().next().value as K);
    this.map.set(key, { value, at: this.clock() });
  }

  has(key: K): boolean {
    return this.get(key) !== undefined;
  }

  delete(key: K): boolean {
    return this.map.delete(key);
  }

  clear(): void {
    this.map.clear();
  }

  get size(): number {
    return this.map.size;
  }

  keys(): K[] {
    return this.entries().map(([key]) => key);
  }

  entries(): [K, V][] {
    return [...this.map].filter(([, entry]) => !this.expired(entry)).map(([key, entry]) => [key, entry.value]);
  }

  forEach(visit: (value: V, key: K) => void): void {
    for (const [key, value] of this.entries()) visit(value, key);
  }
}
