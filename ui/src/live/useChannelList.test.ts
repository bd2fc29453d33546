import { renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { clearDbQueryCache } from '../data/useDbQuery';
import { db } from '../data/database';
import { useTestDatabase } from '../data/testing/testDatabase';
import { useChannelList } from './useChannelList';

useTestDatabase();

beforeEach(() => {
  clearDbQueryCache();
  window.storage = { getSources: async () => ({ success: true, data: [{ id: 's1' }, { id: 's2', enabled: false }] }) } as unknown as typeof window.storage;
});
afterEach(() => {
  delete window.storage;
});

describe('useChannelList', () => {
  it('lists the channels of enabled sources and re-reads when channels change', async () => {
    await db.channels.bulkPut([
      { stream_id: 'b', source_id: 's1', name: 'Bravo' },
      { stream_id: 'x', source_id: 's2', name: 'Xray' },
    ]);
    const { result } = renderHook(() => useChannelList(null, 'alphabetical'));
    await waitFor(() => expect(result.current.channels.map((c) => c.stream_id)).toEqual(['b']));
    await db.channels.put({ stream_id: 'a', source_id: 's1', name: 'Alpha' });
    await waitFor(() => expect(result.current.channels.map((c) => c.stream_id)).toEqual(['a', 'b']));
  });

  it('says it has answered only once the list of the current key is read, an empty one too', async () => {
    await db.channels.put({ stream_id: 'b', source_id: 's1', name: 'Bravo', category_ids: '["news"]' });
    const { result, rerender } = renderHook(({ key }) => useChannelList(key, 'alphabetical'), { initialProps: { key: null as string | null } });
    expect(result.current).toEqual({ channels: [], answered: false });
    await waitFor(() => expect(result.current.answered).toBe(true));
    expect(result.current.channels.map((c) => c.stream_id)).toEqual(['b']);
    // Another key: the last list is no answer for it, and an empty answer is one.
    rerender({ key: 'sport' });
    expect(result.current.answered).toBe(false);
    await waitFor(() => expect(result.current).toEqual({ channels: [], answered: true }));
  });

  it('shown again, draws the kept list at once and reads it again; a kept empty list is no answer', async () => {
    await db.channels.put({ stream_id: 'b', source_id: 's1', name: 'Bravo' });
    const first = renderHook(() => useChannelList(null, 'alphabetical'));
    await waitFor(() => expect(first.result.current.answered).toBe(true));
    first.unmount();
    await db.channels.put({ stream_id: 'a', source_id: 's1', name: 'Alpha' });
    const again = renderHook(() => useChannelList(null, 'alphabetical'));
    await waitFor(() => expect(again.result.current.channels.map((c) => c.stream_id)).toEqual(['b']));
    expect(again.result.current.answered).toBe(true);
    await waitFor(() => expect(again.result.current.channels.map((c) => c.stream_id)).toEqual(['a', 'b']));
    again.unmount();

    // A list that was empty when last shown: not "no channels" until it is read again.
    await db.channels.delete('a');
    await db.channels.delete('b');
    const empty = renderHook(() => useChannelList(null, 'alphabetical'));
    await waitFor(() => expect(empty.result.current).toEqual({ channels: [], answered: true }));
    empty.unmount();
    await db.channels.put({ stream_id: 'c', source_id: 's1', name: 'Charlie' });
    const back = renderHook(() => useChannelList(null, 'alphabetical'));
    expect(back.result.current.answered).toBe(false);
    await waitFor(() => expect(back.result.current.channels.map((c) => c.stream_id)).toEqual(['c']));
    expect(back.result.current.answered).toBe(true);
  });

  it('lists nothing and answers nothing when skipped', async () => {
    await db.channels.put({ stream_id: 'b', source_id: 's1', name: 'Bravo' });
    const { result } = renderHook(() => useChannelList(null, 'alphabetical', { skip: true }));
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(result.current).toEqual({ channels: [], answered: false });
  });
});
