// Live queries: a component reads through a query function and re-reads shortly
// after the tables it depends on are announced on the change bus.
import { useEffect, useRef, useState } from 'react';
import { dbEvents } from './events';

/** Announcements closer together than this give one re-run, this long after the last. */
export const LIVE_QUERY_DELAY_MS = 50;

/** At most this many results are kept; the least recently used goes first. */
export const DB_QUERY_CACHE_LIMIT = 200;

interface CacheEntry {
  /** The query's identity: its text and the tables it listens to. */
  identity: string;
  deps: readonly unknown[];
  result: unknown;
  timestamp: number;
}

// Entries in order of last use, oldest first. A look-up walks the entries of
// the same identity and compares the dependencies as the hook does (Object.is
// per element), so queries that read the same but depend on different values
// never share a result, whatever their values look like as text.
const resultCache = new Map<number, CacheEntry>();
let nextEntryId = 0;

export function clearDbQueryCache(): void {
  resultCache.clear();
}

/** How many results the cache holds now. */
export function dbQueryCacheSize(): number {
  return resultCache.size;
}

function sameDeps(a: readonly unknown[], b: readonly unknown[]): boolean {
  return a.length === b.length && a.every((value, i) => Object.is(value, b[i]));
}

// Call sites pass inline arrows, new objects at every mount; their text, with
// the tables they listen to and the values of their dependency list, is what
// makes one query the same query again after a remount.
function queryIdentity(queryFn: () => unknown, tablesKey: string): string {
  return `${tablesKey}\u0001${queryFn.toString()}`;
}

function findEntry(identity: string, deps: readonly unknown[]): [number, CacheEntry] | undefined {
  for (const found of resultCache) {
    if (found[1].identity === identity && sameDeps(found[1].deps, deps)) return found;
  }
  return undefined;
}

function lookUp(identity: string, deps: readonly unknown[], ttlMs: number): CacheEntry | undefined {
  const found = findEntry(identity, deps);
  if (found === undefined) return undefined;
  const [id, entry] = found;
  resultCache.delete(id);
  if (Date.now() - entry.timestamp >= ttlMs) return undefined;
  resultCache.set(id, entry);
  return entry;
}

function store(identity: string, deps: readonly unknown[], result: unknown): void {
  const found = findEntry(identity, deps);
  if (found !== undefined) resultCache.delete(found[0]);
  resultCache.set(nextEntryId++, { identity, deps, result, timestamp: Date.now() });
  while (resultCache.size > DB_QUERY_CACHE_LIMIT) resultCache.delete(resultCache.keys().next().value!);
}

/**
 * `refreshBehind`: a cached result of any age is shown from the first render
 * (so a screen shown again draws what it had) and the query runs again at
 * once behind it, whatever the time to live says.
 */
export function useDbQuery<T>(
  queryFn: () => T | Promise<T>,
  deps: readonly unknown[] = [],
  initialValue?: T,
  cacheTtlMs = 0,
  tables?: string | readonly string[],
  refreshBehind = false,
): T | undefined {
  const tableList = tables === undefined ? undefined : typeof tables === 'string' ? [tables] : [...tables];
  const tablesKey = tableList === undefined ? '' : tableList.join('\u0000');
  const keptFor = refreshBehind ? Infinity : cacheTtlMs;
  const [result, setResult] = useState<T | undefined>(() => {
    if (!refreshBehind || cacheTtlMs <= 0) return initialValue;
    const kept = findEntry(queryIdentity(queryFn, tablesKey), deps);
    return kept === undefined ? initialValue : (kept[1].result as T);
  });
  const queryRef = useRef(queryFn);
  queryRef.current = queryFn;

  const depsRef = useRef(deps);
  const depsVersion = useRef(0);
  if (!sameDeps(depsRef.current, deps)) {
    depsRef.current = deps;
    depsVersion.current += 1;
  }
  const hasRun = useRef(false);
  const version = depsVersion.current;

  useEffect(() => {
    let active = true;
    let pending = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const deps = depsRef.current;

    // Reads may be answered out of order (the library serves them on several
    // threads): a run's result is shown only when no later run has shown one.
    let started = 0;
    let shown = 0;
    const run = async () => {
      const fn = queryRef.current;
      const mine = ++started;
      let value: T;
      try {
        value = await fn();
      } catch {
        // The shown result stays; the next announcement tries again.
        return;
      }
      if (!active || mine < shown) return;
      shown = mine;
      setResult(() => value);
      if (cacheTtlMs > 0) store(queryIdentity(fn, tablesKey), deps, value);
    };

    const cached =
      !hasRun.current && cacheTtlMs > 0 ? lookUp(queryIdentity(queryRef.current, tablesKey), deps, keptFor) : undefined;
    hasRun.current = true;
    if (cached !== undefined) setResult(() => cached.result as T);
    if (cached === undefined || refreshBehind) void run();

    const onChange = () => {
      pending = true;
      if (timer !== undefined) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = undefined;
        if (!pending || !active) return;
        pending = false;
        void run();
      }, LIVE_QUERY_DELAY_MS);
    };
    const names = tablesKey === '' ? [] : tablesKey.split('\u0000');
    const unsubscribers = names.length === 0 ? [dbEvents.subscribe(onChange)] : names.map((name) => dbEvents.subscribe(name, onChange));

    return () => {
      active = false;
      if (timer !== undefined) clearTimeout(timer);
      for (const unsubscribe of unsubscribers) unsubscribe();
    };
  }, [version, tablesKey, cacheTtlMs, keptFor, refreshBehind]);

  return result;
}
