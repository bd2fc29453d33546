// Dropping rows of the category tree, on the real schema.
import { beforeEach, describe, expect, it } from 'vitest';
import { useTestDatabase } from '../data/testing/testDatabase';
import { getCustomizedCategorySortSources } from './categorySortOverrides';
import { buildSidebarRows, type BuildInputs, type SidebarSource } from './sidebarRows';
import { applySidebarMove, loadSourcesOrder, planSidebarMove } from './sidebarOrder';

const database = useTestDatabase();
const rows = <T,>(sql: string, ...args: unknown[]) => database.t.connection.raw.prepare(sql).all(...args) as T[];

function seed() {
  const raw = database.t.connection.raw;
  const category = raw.prepare('INSERT INTO categories (category_id, source_id, category_name, display_order) VALUES (?, ?, ?, ?)');
  for (const [id, source, name, order] of [
    ['a_zulu', 'a', 'Zulu', 0], ['a_alpha', 'a', 'Alpha', 1], ['a_mike', 'a', 'Mike', 2],
    ['b_yankee', 'b', 'Yankee', 0], ['b_bravo', 'b', 'Bravo', 1],
  ] as const) category.run(id, source, name, order);
  raw.prepare("INSERT INTO playlist_category_links (id, playlist_id, source_id, category_id, display_order, added_at) VALUES (5, 'a', 'b', 'b_bravo', 3, 1)").run();
  raw.prepare("INSERT INTO custom_playlists (playlist_id, name, display_order, created_at) VALUES ('p1', 'Mine', 0, 1)").run();
}

// The tree as the strip builds it from what is stored.
function tree(): ReturnType<typeof buildSidebarRows> {
  const stored = rows<{ category_id: string; source_id: string; category_name: string; display_order: number }>('SELECT * FROM categories');
  const links = rows<{ id: number; display_order: number }>("SELECT id, display_order FROM playlist_category_links WHERE playlist_id = 'a'");
  const sources: SidebarSource[] = ['a', 'b'].map((id) => ({
    id,
    name: id.toUpperCase(),
    categories: stored.filter((c) => c.source_id === id).map((c) => ({ id: c.category_id, name: c.category_name, displayOrder: c.display_order, count: 1 })),
    links: id === 'a' ? links.map((l) => ({ id: String(l.id), name: 'Bravo linked', displayOrder: l.display_order, count: 1 })) : [],
  }));
  const inputs: BuildInputs = {
    sources, playlists: [{ id: 'p1', name: 'Mine', links: [], individualCount: 0 }], expanded: {}, collapsedByDefault: false, search: '',
    sortOrder: 'alphabetical', pinnedKeys: new Set(), customizedOwners: new Set(getCustomizedCategorySortSources()), sourcesOrder: null,
    favoritesMode: 'global', includeAllChannels: false,
  };
  return buildSidebarRows(inputs);
}
const at = (key: string) => tree().findIndex((r) => r.key === key);
const keys = () => tree().map((r) => r.key);

beforeEach(() => {
  window.localStorage.clear();
  seed();
});

describe('dropping rows of the category tree', () => {
  it('with alphabetical sorting, a moved category stores its source order and marks it arranged; other sources stay by name', async () => {
    expect(keys()).toEqual(['a', 'a:a_alpha', 'a:link:5', 'a:a_mike', 'a:a_zulu', 'b', 'b:b_bravo', 'b:b_yankee', 'playlist:p1']);
    const move = planSidebarMove(tree(), at('a:a_zulu'), at('a:a_alpha'));
    expect(move).not.toBeNull();
    await applySidebarMove(move!);
    expect(rows('SELECT category_id, display_order FROM categories WHERE source_id = ? ORDER BY display_order', 'a')).toEqual([
      { category_id: 'a_zulu', display_order: 0 }, { category_id: 'a_alpha', display_order: 1 }, { category_id: 'a_mike', display_order: 3 },
    ]);
    expect(rows('SELECT display_order FROM playlist_category_links WHERE id = 5')).toEqual([{ display_order: 2 }]);
    expect(getCustomizedCategorySortSources()).toEqual(['a']);
    expect(keys()).toEqual(['a', 'a:a_zulu', 'a:a_alpha', 'a:link:5', 'a:a_mike', 'b', 'b:b_bravo', 'b:b_yankee', 'playlist:p1']);
  });

  it.each([
    ['a category of another source', 'a:a_zulu', 'b:b_bravo'],
    ['a source header', 'a:a_zulu', 'b'],
    ['a category, for a source', 'b', 'a:a_mike'],
  ])('a drop on %s writes nothing', (_, from, to) => {
    expect(planSidebarMove(tree(), at(from), at(to))).toBeNull();
  });

  it('a failed write keeps the old order and sets no mark', async () => {
    const before = rows('SELECT category_id, display_order FROM categories ORDER BY category_id');
    const move = planSidebarMove(tree(), at('a:a_mike'), at('a:a_alpha'))!;
    database.t.connection.failWhen((sql) => sql.includes('playlist_category_links'), 'disk I/O error');
    await expect(applySidebarMove(move)).rejects.toThrow('disk I/O error');
    expect(rows('SELECT category_id, display_order FROM categories ORDER BY category_id')).toEqual(before);
    expect(rows('SELECT display_order FROM playlist_category_links WHERE id = 5')).toEqual([{ display_order: 3 }]);
    expect(getCustomizedCategorySortSources()).toEqual([]);
  });

  it('a playlist dropped on a source goes above it: the top-level order and the playlist order are stored', async () => {
    await applySidebarMove(planSidebarMove(tree(), at('playlist:p1'), at('a'))!);
    expect(await loadSourcesOrder()).toEqual(['playlist:p1', 'a', 'b']);
    expect(rows("SELECT display_order FROM custom_playlists WHERE playlist_id = 'p1'")).toEqual([{ display_order: 0 }]);
    const reordered = buildSidebarRows({
      sources: [{ id: 'a', name: 'A', categories: [] }], playlists: [{ id: 'p1', name: 'Mine', links: [], individualCount: 0 }],
      expanded: {}, collapsedByDefault: false, search: '', sortOrder: 'default', pinnedKeys: new Set(), customizedOwners: new Set(),
      sourcesOrder: await loadSourcesOrder(), favoritesMode: 'global', includeAllChannels: false,
    });
    expect(reordered.map((r) => r.key)).toEqual(['playlist:p1', 'a']);
  });
});
