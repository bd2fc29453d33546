// The names the guide shows for ids, read from the real schema.
import { afterEach, describe, expect, it } from 'vitest';
import { useTestDatabase } from '../data/testing/testDatabase';
import { loadGuideLabels } from './liveData';

const database = useTestDatabase(() => {
  const raw = database.t.connection.raw;
  raw.exec(`INSERT INTO categories (category_id, source_id, category_name, alias) VALUES
              ('news', 's1', 'News', NULL), ('sport', 's1', 'Sport', 'Games'), ('bare', NULL, NULL, '');
            INSERT INTO custom_groups (group_id, name) VALUES ('g1', 'Mine');
            INSERT INTO playlist_category_links (id, playlist_id, source_id, category_id, custom_name, added_at) VALUES
              (7, 'p1', 's1', 'news', 'Headlines', 0), (8, 'p1', 's1', 'sport', NULL, 0), (9, 'p1', 'custom', 'custom:x', NULL, 0);`);
});
afterEach(() => {
  delete (window as { storage?: unknown }).storage;
});

describe('loadGuideLabels', () => {
  it('names sources, categories (an alias first), groups and links (a custom name first)', async () => {
    window.storage = { getSources: async () => ({ success: true, data: [{ id: 's1', name: 'Home' }, { id: 's2' }] }) } as never;
    const labels = await loadGuideLabels();
    expect(labels.sourceNames).toEqual(new Map([['s1', 'Home'], ['s2', 's2']]));
    expect(labels.categoryNames).toEqual(new Map([['news', 'News'], ['sport', 'Games'], ['bare', 'bare']]));
    expect(labels.categorySources).toEqual(new Map([['news', 's1'], ['sport', 's1']]));
    expect(labels.groupNames).toEqual(new Map([['g1', 'Mine']]));
    expect(labels.linkNames).toEqual(new Map([['7', 'Headlines'], ['8', 'Games'], ['9', 'custom:x']]));
  });

  it('gives no names for tables it cannot read, so the guide shows ids', async () => {
    database.t.connection.raw.exec('DROP TABLE custom_groups');
    const labels = await loadGuideLabels();
    expect(labels.groupNames).toEqual(new Map());
    expect(labels.categoryNames.get('sport')).toBe('Games');
  });
});
