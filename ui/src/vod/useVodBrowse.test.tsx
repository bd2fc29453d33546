import { act, renderHook, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { db } from '../data/database';
import { useTestDatabase } from '../data/testing/testDatabase';
import { useMovieBrowseQuery, useSeriesBrowseQuery } from './useVodBrowse';

const h = useTestDatabase();

beforeEach(() => {
  window.storage = { getSources: async () => ({ success: true, data: [{ id: 's1' }] }) } as unknown as Window['storage'];
  h.t.connection.raw.exec(`
    INSERT INTO vodCategories (category_id, source_id, name, type) VALUES ('c1', 's1', 'Films', 'movie'), ('c2', 's1', 'Shows', 'series');
    INSERT INTO vodMovies (stream_id, source_id, category_ids, name) VALUES ('m1', 's1', '["c1"]', 'One');
    INSERT INTO vodSeries (series_id, source_id, category_ids, name) VALUES ('x1', 's1', '["c2"]', 'Show');`);
});

describe('browse lists', () => {
  it('a movie list re-reads on library announcements, a series list only on new inputs', async () => {
    const movies = renderHook(() => useMovieBrowseQuery('c1', '', 'name'));
    const series = renderHook(({ reload }) => useSeriesBrowseQuery('c2', '', 'name', reload), { initialProps: { reload: false } });
    await waitFor(() => expect(movies.result.current.count).toBe(1));
    await waitFor(() => expect(series.result.current.count).toBe(1));
    h.t.connection.raw.exec(`INSERT INTO vodMovies (stream_id, source_id, category_ids, name) VALUES ('m2', 's1', '["c1"]', 'Two');
      INSERT INTO vodSeries (series_id, source_id, category_ids, name) VALUES ('x2', 's1', '["c2"]', 'Other');`);
    act(() => {
      db.events.notify('vodMovies', 'add');
      db.events.notify('vodSeries', 'add');
    });
    await waitFor(() => expect(movies.result.current.items.map((i) => i.stream_id)).toEqual(['m1', 'm2']));
    expect(series.result.current.count).toBe(1);
    series.rerender({ reload: true });
    await waitFor(() => expect(series.result.current.count).toBe(2));
  });
});
