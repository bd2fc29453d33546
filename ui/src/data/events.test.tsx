import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DbEventBus, dbEvents, withSyncGate, type DbChange } from './events';
import { clearDbQueryCache, DB_QUERY_CACHE_LIMIT, dbQueryCacheSize, useDbQuery } from './useDbQuery';

describe('change bus', () => {
  it('folds announcements under a gate into one update per table, released by the outermost gate', async () => {
    const bus = new DbEventBus();
    const heard: DbChange[] = [];
    bus.subscribe((change) => heard.push(change));
    await withSyncGate(async () => {
      bus.notify('channels', 'add');
      await withSyncGate(async () => {
        bus.notify('channels', 'delete');
        bus.notify('programs', 'clear');
      }, bus);
      expect(heard).toEqual([]);
    }, bus);
    expect(heard).toEqual([
      { tableName: 'channels', type: 'update' },
      { tableName: 'programs', type: 'update' },
    ]);
  });

  it('closes the gate when the work fails, and ignores a close without a gate', async () => {
    const bus = new DbEventBus();
    const heard: DbChange[] = [];
    bus.subscribe((change) => heard.push(change));
    bus.closeSyncGate();
    await expect(withSyncGate(async () => {
      bus.notify('channels', 'add');
      throw new Error('sync failed');
    }, bus)).rejects.toThrow('sync failed');
    bus.notify('categories', 'add');
    expect(heard).toEqual([
      { tableName: 'channels', type: 'update' },
      { tableName: 'categories', type: 'add' },
    ]);
  });

  it('delivers to listeners of that table and of all tables only', () => {
    const bus = new DbEventBus();
    const channels = vi.fn();
    const all = vi.fn();
    const stop = bus.subscribe('channels', channels);
    bus.subscribe(all);
    bus.notify('favorites', 'update');
    bus.notify('channels', 'update');
    expect(channels).toHaveBeenCalledTimes(1);
    expect(all).toHaveBeenCalledTimes(2);
    stop();
    bus.notify('channels', 'update');
    expect(channels).toHaveBeenCalledTimes(1);
  });
});

describe('useDbQuery', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    clearDbQueryCache();
    runs = [];
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  function Probe(props: { query: () => Promise<number>; ttl?: number; tables?: string[]; refreshBehind?: boolean }) {
    const value = useDbQuery(props.query, [], -1, props.ttl ?? 0, props.tables, props.refreshBehind);
    return <span data-testid="value">{value}</span>;
  }

  it('re-runs once, 50 ms after the last of ten announcements 10 ms apart', async () => {
    let n = 0;
    const query = vi.fn(async () => ++n);
    const view = render(<Probe query={query} tables={['channels']} />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(view.getByTestId('value').textContent).toBe('1');
    for (let i = 0; i < 10; i++) {
      dbEvents.notify('channels', 'update');
      dbEvents.notify('programs', 'update');
      await act(() => vi.advanceTimersByTimeAsync(10));
    }
    expect(query).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(39));
    expect(query).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(query).toHaveBeenCalledTimes(2);
    expect(view.getByTestId('value').textContent).toBe('2');
  });

  it('cancels a pending re-run when the component unmounts', async () => {
    const query = vi.fn(async () => 1);
    const view = render(<Probe query={query} />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    dbEvents.notify('channels', 'update');
    view.unmount();
    await vi.advanceTimersByTimeAsync(100);
    expect(query).toHaveBeenCalledTimes(1);
  });

  it('shows a fresh cached result at mount without running, and still re-runs on an announcement', async () => {
    const first = vi.fn(async () => 7);
    const firstView = render(<Probe query={first} ttl={30_000} tables={['categories']} />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    firstView.unmount();
    await vi.advanceTimersByTimeAsync(10_000);

    const view = render(<Probe query={first} ttl={30_000} tables={['categories']} />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(view.getByTestId('value').textContent).toBe('7');
    expect(first).toHaveBeenCalledTimes(1);
    dbEvents.notify('categories', 'update');
    await act(() => vi.advanceTimersByTimeAsync(50));
    expect(first).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['an expired one, shown from the first render and read again behind', 20_000, true, '7', 2],
    ['a fresh one, shown from the first render and still read again behind', 1_000, true, '7', 2],
    ['an expired one without the switch: not shown, read first', 20_000, false, '-1', 2],
  ] as const)('a cached result at mount: %s', async (_, away, refreshBehind, firstShown, runsAfter) => {
    let n = 6;
    const query = vi.fn(async () => ++n);
    const firstView = render(<Probe query={query} ttl={15_000} tables={['channels']} refreshBehind={refreshBehind} />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    firstView.unmount();
    await vi.advanceTimersByTimeAsync(away);

    let answer: (value: number) => void = () => undefined;
    query.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    const view = render(<Probe query={query} ttl={15_000} tables={['channels']} refreshBehind={refreshBehind} />);
    // Before any answer: what the first render drew.
    expect(view.getByTestId('value').textContent).toBe(firstShown);
    expect(query).toHaveBeenCalledTimes(runsAfter);
    await act(async () => answer(8));
    expect(view.getByTestId('value').textContent).toBe('8');
  });

  // One query text for every selection, as a screen's helper would write it.
  let runs: string[] = [];
  const countIn = (selected: Set<string>) => async () => {
    const text = [...selected].join('+');
    runs.push(text);
    return text.length;
  };
  function SelectionProbe(props: { selected: Set<string> }) {
    const value = useDbQuery(countIn(props.selected), [props.selected], -1, 30_000, ['channels']);
    return <span data-testid="selection">{value}</span>;
  }

  it('gives queries of equal text and different dependencies their own results', async () => {
    // Both sets read "{}" as JSON; only their identity tells them apart.
    const news = new Set(['news']);
    const sport = new Set(['sports', 'kids']);
    const first = render(<SelectionProbe selected={news} />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(first.getByTestId('selection').textContent).toBe('4');
    first.unmount();

    const second = render(<SelectionProbe selected={sport} />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(second.getByTestId('selection').textContent).toBe('11');
    second.unmount();

    const again = render(<SelectionProbe selected={news} />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(again.getByTestId('selection').textContent).toBe('4');
    expect(runs).toEqual(['news', 'sports+kids']);
  });

  it('keeps a bounded number of results, dropping the least recently used', async () => {
    const kept = new Set(['kept']);
    const view = render(<SelectionProbe selected={kept} />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    for (let i = 0; i < DB_QUERY_CACHE_LIMIT + 10; i++) {
      view.rerender(<SelectionProbe selected={new Set([`s${i}`])} />);
      await act(() => vi.advanceTimersByTimeAsync(0));
      if (i === DB_QUERY_CACHE_LIMIT / 2) {
        // A look-up at mount counts as a use.
        render(<SelectionProbe selected={kept} />).unmount();
      }
    }
    expect(dbQueryCacheSize()).toBe(DB_QUERY_CACHE_LIMIT);
    runs = [];
    render(<SelectionProbe selected={kept} />).unmount();
    render(<SelectionProbe selected={new Set(['s0'])} />).unmount();
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(runs).toEqual(['s0']);
  });

  it('keeps the shown result when a run fails', async () => {
    let fail = false;
    const query = vi.fn(async () => {
      if (fail) throw new Error('locked');
      return 3;
    });
    const view = render(<Probe query={query} />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    fail = true;
    dbEvents.notify('channels', 'update');
    await act(() => vi.advanceTimersByTimeAsync(50));
    expect(query).toHaveBeenCalledTimes(2);
    expect(view.getByTestId('value').textContent).toBe('3');
  });

  it('never lets an earlier run that answers late replace what a later run read', async () => {
    // The library answers on several threads: the read started at mount (before a
    // sync wrote) may come back after the read started by the sync's announcement.
    const answers: ((value: number) => void)[] = [];
    const query = vi.fn(() => new Promise<number>((resolve) => answers.push(resolve)));
    const view = render(<Probe query={query} />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    dbEvents.notify('source_meta', 'update');
    await act(() => vi.advanceTimersByTimeAsync(50));
    expect(query).toHaveBeenCalledTimes(2);
    await act(async () => answers[1](2000));
    expect(view.getByTestId('value').textContent).toBe('2000');
    await act(async () => answers[0](0));
    expect(view.getByTestId('value').textContent).toBe('2000');
  });
});
