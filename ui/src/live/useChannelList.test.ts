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

  it('lists nothing and answers nothing when skipped', async () => {
    await db.channels.put({ stream_id: 'b', source_id: 's1', name: 'Bravo' });
    const { result } = renderHook(() => useChannelList(null, 'alphabetical', { skip: true }));
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(result.current).toEqual({ channels: [], answered: false });
  });
});
