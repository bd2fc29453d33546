// The searches a search field remembers: one list per field's scope, newest
// first, at most ten, in page storage. The title bar and the controller's
// search dialog share the "titlebar" list.
import { useCallback, useEffect, useState } from 'react';

export const SEARCH_HISTORY_PREFIX = 'search-history-';
export const SEARCH_HISTORY_LIMIT = 10;
const CHANGED_EVENT = 'zelmo:search-history-changed';

/** The stored list; empty when absent, unreadable or not a list of texts. */
export function readSearchHistory(scope: string): string[] {
  try {
    const stored: unknown = JSON.parse(window.localStorage.getItem(SEARCH_HISTORY_PREFIX + scope) ?? '[]');
    return Array.isArray(stored) ? stored.filter((entry): entry is string => typeof entry === 'string') : [];
  } catch {
    return [];
  }
}

/** The list after a search: trimmed, in front, once, cut to ten; an empty search leaves it. */
export function withSearch(history: readonly string[], text: string): string[] {
  const entry = text.trim();
  if (entry === '') return [...history];
  return [entry, ...history.filter((item) => item !== entry)].slice(0, SEARCH_HISTORY_LIMIT);
}

function store(scope: string, history: readonly string[]): void {
  try {
    window.localStorage.setItem(SEARCH_HISTORY_PREFIX + scope, JSON.stringify(history));
  } catch {
    // A full or blocked storage loses only the remembering; the list on screen still changes.
  }
}

export function useSearchHistory(scope: string) {
  const [history, setHistory] = useState<string[]>(() => readSearchHistory(scope));

  // Every field of the same scope shows the same list.
  useEffect(() => {
    const hear = (event: Event) => {
      const detail = (event as CustomEvent<{ scope: string; history: string[] }>).detail;
      if (detail?.scope === scope) setHistory(detail.history);
    };
    window.addEventListener(CHANGED_EVENT, hear);
    setHistory(readSearchHistory(scope));
    return () => window.removeEventListener(CHANGED_EVENT, hear);
  }, [scope]);

  const change = useCallback(
    (rule: (current: string[]) => string[]) => {
      setHistory((current) => {
        const next = rule(current);
        store(scope, next);
        queueMicrotask(() => window.dispatchEvent(new CustomEvent(CHANGED_EVENT, { detail: { scope, history: next } })));
        return next;
      });
    },
    [scope],
  );

  const addToHistory = useCallback((text: string) => {
    if (text.trim() !== '') change((current) => withSearch(current, text));
  }, [change]);
  const removeFromHistory = useCallback((text: string) => change((current) => current.filter((item) => item !== text)), [change]);
  const clearHistory = useCallback(() => change(() => []), [change]);

  return { history, addToHistory, removeFromHistory, clearHistory };
}
