// A live query that also says whether its result answers the current
// dependencies. useDbQuery keeps the last result while a new read runs, so a
// screen cannot tell "not read yet" from "read and empty" by the value alone;
// the answer carries the dependencies it was read for.
import { useRef } from 'react';
import { useDbQuery } from './useDbQuery';

export interface QueryAnswer<T> {
  value: T;
  /** The value was read for the dependencies of this render (a cached read of them counts). */
  answered: boolean;
  /** The value is a cached read from before this screen appeared, shown while it is read again. */
  kept?: boolean;
}

interface Stamped<T> {
  deps: readonly unknown[];
  value: T;
  readAt: number;
}

const sameDeps = (a: readonly unknown[], b: readonly unknown[]) => a.length === b.length && a.every((value, i) => Object.is(value, b[i]));

export function useAnsweredQuery<T>(
  queryFn: () => T | Promise<T>,
  deps: readonly unknown[],
  initialValue: T,
  cacheTtlMs = 0,
  tables?: string | readonly string[],
  refreshBehind = false,
): QueryAnswer<T> {
  // The caller's query text joins the dependencies: every caller shares this wrapper's text, which is what the
  // result cache tells queries apart by.
  const stampedDeps = [queryFn.toString(), ...deps];
  const shownSince = useRef(Date.now());
  const result = useDbQuery<Stamped<T>>(
    async () => {
      const readAt = Date.now();
      return { deps: stampedDeps, value: await queryFn(), readAt };
    },
    stampedDeps,
    undefined,
    cacheTtlMs,
    tables,
    refreshBehind,
  );
  if (result === undefined) return { value: initialValue, answered: false, kept: false };
  return { value: result.value, answered: sameDeps(result.deps, stampedDeps), kept: result.readAt < shownSince.current };
}
