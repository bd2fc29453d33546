// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { useTestDatabase } from '../data/testing/testDatabase';
import { loadCategoryList } from './categoryList';

const database = useTestDatabase();

function seed() {
  const raw = database.t.connection.raw;
  raw.exec(`INSERT INTO channels (stream_id, source_id, name, is_favorite) VALUES ('a', 's1', 'A', 1), ('b', 's2', 'B', 1), ('c', 's1', 'C', 0);
    INSERT INTO categories (category_id, source_id, category_name, enabled) VALUES ('z', 's1', 'Zeta', NULL), ('y', 's1', 'Alpha', 0), ('x', 's1', 'Beta', 1), ('w', 's2', 'Other', 1);
    INSERT INTO custom_groups (group_id, name, display_order) VALUES ('g2', 'Second', 2), ('g1', 'First', 1);
    INSERT INTO custom_group_channels (group_id, stream_id) VALUES ('g1', 'a'), ('g1', 'b'), ('g1', 'gone');`);
}

const view = (entries: { category_id: string; channel_count?: number }[]) => entries.map((e) => [e.category_id, e.channel_count ?? null]);

describe('loadCategoryList', () => {
  it('puts the virtual entries first, counting channels of enabled sources only', async () => {
    seed();
    expect(view(await loadCategoryList(new Set(['s1']), ['c', 'b', 'gone']))).toEqual([
      ['__recent__', 1], ['g1', 1], ['g2', 0], ['__favorites__', 1], ['x', null], ['z', null],
    ]);
  });

  it('with no enabled source keeps Recently Viewed and the groups at 0, and lists everything while sources are unknown', async () => {
    seed();
    expect(view(await loadCategoryList(new Set(), ['a']))).toEqual([['__recent__', 0], ['g1', 0], ['g2', 0]]);
    expect((await loadCategoryList(null, [])).map((e) => e.category_name)).toEqual(['Alpha', 'Beta', 'Other', 'Zeta']);
  });
});
