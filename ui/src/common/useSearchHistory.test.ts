// The remembered searches of a search field, in real page storage.
import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { readSearchHistory, useSearchHistory } from './useSearchHistory';

const KEY = 'search-history-titlebar';

afterEach(() => {
  // Unmounted here: a hook left mounted hears the next test's change event after the page is gone.
  cleanup();
  vi.restoreAllMocks();
  window.localStorage.clear();
});

describe('search history', () => {
  it.each([
    ['trims, puts in front and drops an older equal entry', ['news', 'sport'], '  sport  ', ['sport', 'news']],
    ['ignores an empty search', ['news'], '   ', ['news']],
    ['drops the oldest on the eleventh search', ['9', '8', '7', '6', '5', '4', '3', '2', '1', '0'], '10', ['10', '9', '8', '7', '6', '5', '4', '3', '2', '1']],
  ])('%s', (_name, stored, search, expected) => {
    window.localStorage.setItem(KEY, JSON.stringify(stored));
    const { result } = renderHook(() => useSearchHistory('titlebar'));
    act(() => result.current.addToHistory(search));
    expect(result.current.history).toEqual(expected);
    expect(readSearchHistory('titlebar')).toEqual(expected);
  });

  it.each([['{"a":1}'], ['"text"'], ['not json']])('reads %s as an empty list', (stored) => {
    window.localStorage.setItem(KEY, stored);
    expect(renderHook(() => useSearchHistory('titlebar')).result.current.history).toEqual([]);
  });

  it('removes one entry and clears the list', () => {
    window.localStorage.setItem(KEY, JSON.stringify(['a', 'b', 'c']));
    const { result } = renderHook(() => useSearchHistory('titlebar'));
    act(() => result.current.removeFromHistory('b'));
    expect(readSearchHistory('titlebar')).toEqual(['a', 'c']);
    act(() => result.current.clearHistory());
    expect(result.current.history).toEqual([]);
    expect(window.localStorage.getItem(KEY)).toBe('[]');
  });

  it('still changes the list when the storage refuses the write', () => {
    const { result } = renderHook(() => useSearchHistory('titlebar'));
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    act(() => result.current.addToHistory('news'));
    expect(result.current.history).toEqual(['news']);
  });

  it('keeps the scopes apart', () => {
    const { result } = renderHook(() => useSearchHistory('titlebar'));
    act(() => result.current.addToHistory('news'));
    expect(readSearchHistory('other')).toEqual([]);
  });
});
