// Live queries: a component reads through a query function and re-reads shortly
// after the tables it depends on are announced on the change bus.
import { useEffect, useRef, useState } from 'react';
import { dbEvents } from './events';

/** Announcements closer together than this give one re-run, this long after the last. */
export const LIVE_QUERY_DELAY_MS = 50;

interface CacheEntry {
  result: unknown;
  timestamp: number;
  depsKey: string;
}

const resultCache = new Map<string, CacheEntry>();

export function clearDbQueryCache(): void {
  resultCache.clear();
}

// The function's source stands for its identity: call sites pass inline arrows,
// which are new objects at every mount, while their text is the same query.
function cacheKey(queryFn: () => unknown, depsKey: string): string {
  return `${queryFn.toString()}\u0000${depsKey}`;
}

function sameDeps(a: readonly unknown[], b: readonly unknown[]): boolean {
  return a.length === b.length && a.every((value, i) => Object.is(value, b[i]));
}

function depsText(deps: readonly unknown[]): string {
  try {
    return JSON.stringify(deps) ?? '';
  } catch {
    return String(deps.length);
  }
}

export function useDbQuery<T>(
  queryFn: () => T | Promise<T>,
  deps: readonly unknown[] = [],
  initialValue?: T,
  cacheTtlMs = 0,
  tables?: string | readonly string[],
): T | undefined {
  const [result, setResult] = useState<T | undefined>(initialValue);
  const queryRef = useRef(queryFn);
  queryRef.current = queryFn;

  const depsRef = useRef(deps);
  const depsVersion = useRef(0);
  if (!sameDeps(depsRef.current, deps)) {
    depsRef.current = deps;
    depsVersion.current += 1;
  }
  const hasRun = useRef(false);
  const tableList = tables === undefined ? undefined : typeof tables === 'string' ? [tables] : [...tables];
  const tablesKey = tableList === undefined ? '' : tableList.join('\u0000');
  const version = depsVersion.current;

  useEffect(() => {
    let active = true;
    let pending = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const depsKey = depsText(depsRef.current);

    const run = async () => {
      const fn = queryRef.current;
      let value: T;
      try {
        value = await fn();
      } catch {
        // The shown result stays; the next announcement tries again.
        return;
      }
      if (!active) return;
      setResult(() => value);
      if (cacheTtlMs > 0) resultCache.set(cacheKey(fn, depsKey), { result: value, timestamp: Date.now(), depsKey });
    };

    const cached = !hasRun.current && cacheTtlMs > 0 ? resultCache.get(cacheKey(queryRef.current, depsKey)) : undefined;
    hasRun.current = true;
    if (cached !== undefined && Date.now() - cached.timestamp < cacheTtlMs) setResult(() => cached.result as T);
    else void run();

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
  }, [version, tablesKey, cacheTtlMs]);

  return result;
}
