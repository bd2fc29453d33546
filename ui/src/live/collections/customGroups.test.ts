// @vitest-environment node
// Custom groups and favourites on the real schema.
import { describe, expect, it } from 'vitest';
import { db } from '../../data/database';
import { setFavoriteSourceOrder } from '../../data/operations';
import { useTestDatabase } from '../../data/testing/testDatabase';
import {
  addChannelsToCustomGroup, createCustomGroup, deleteCustomGroup, loadCustomGroupMembers, removeChannelsFromCustomGroup,
  renameCustomGroup, reorderCustomGroupChannels,
} from './customGroups';
import { loadFavorites, saveFavoriteOrder, toggleFavorite, useStarOverrides } from './favorites';

const database = useTestDatabase(() => {
  const insert = database.t.connection.raw.prepare(
    'INSERT INTO channels (stream_id, source_id, name, is_favorite, fav_order) VALUES (?, ?, ?, ?, ?)');
  for (const row of [
    ['s1_1', 's1', 'One', 1, 2],
    ['s1_2', 's1', 'Two', 1, null],
    ['s1_3', 's1', 'Three', 0, null],
    ['s1_4', 's1', 'Four', 1, 0],
    ['s2_1', 's2', 'Alpha', 1, null],
  ]) insert.run(...row);
});

const members = (groupId: string) =>
  database.t.connection.raw.prepare('SELECT stream_id, display_order FROM custom_group_channels WHERE group_id = ? ORDER BY id').all(groupId);

describe('custom groups', () => {
  it('numbers groups and members on, and adding a member twice changes nothing', async () => {
    const first = await createCustomGroup('Sports');
    const second = await createCustomGroup('News');
    expect(database.t.connection.raw.prepare('SELECT name, display_order FROM custom_groups ORDER BY display_order').all())
      .toEqual([{ name: 'Sports', display_order: 0 }, { name: 'News', display_order: 1 }]);
    await addChannelsToCustomGroup(first, ['s1_1', 's1_2', 's1_1']);
    await addChannelsToCustomGroup(first, ['s1_2']);
    await addChannelsToCustomGroup(first, ['s1_3']);
    expect(members(first)).toEqual([
      { stream_id: 's1_1', display_order: 0 }, { stream_id: 's1_2', display_order: 1 }, { stream_id: 's1_3', display_order: 2 },
    ]);
    expect(members(second)).toEqual([]);
  });

  it('reorders, renames, removes and deletes', async () => {
    const group = await createCustomGroup('Sports');
    await addChannelsToCustomGroup(group, ['s1_1', 's1_2', 's1_3']);
    await reorderCustomGroupChannels(group, ['s1_3', 's1_1', 's1_2']);
    expect((await loadCustomGroupMembers(group)).map((m) => m.streamId)).toEqual(['s1_3', 's1_1', 's1_2']);
    await renameCustomGroup(group, 'Football');
    await removeChannelsFromCustomGroup(group, ['s1_1']);
    expect((await loadCustomGroupMembers(group)).map((m) => m.streamId)).toEqual(['s1_3', 's1_2']);
    await deleteCustomGroup(group);
    expect(database.t.connection.raw.prepare('SELECT COUNT(*) AS n FROM custom_group_channels').get()).toEqual({ n: 0 });
    expect(database.t.connection.raw.prepare('SELECT COUNT(*) AS n FROM custom_groups').get()).toEqual({ n: 0 });
  });

  it('keeps group and members when the second statement of a delete fails', async () => {
    const group = await createCustomGroup('Sports');
    await addChannelsToCustomGroup(group, ['s1_1', 's1_2']);
    database.t.connection.failWhen((sql) => sql.startsWith('DELETE FROM custom_groups'), 'disk I/O error');
    await expect(deleteCustomGroup(group)).rejects.toThrow('disk I/O error');
    expect(members(group)).toHaveLength(2);
    expect(database.t.connection.raw.prepare('SELECT name FROM custom_groups').all()).toEqual([{ name: 'Sports' }]);
  });

  it('keeps the old order when a reorder fails part-way', async () => {
    const group = await createCustomGroup('Sports');
    await addChannelsToCustomGroup(group, ['s1_1', 's1_2']);
    database.t.connection.failWhen((sql) => sql.startsWith('UPDATE custom_group_channels'), 'database is locked');
    await expect(reorderCustomGroupChannels(group, ['s1_2', 's1_1'])).rejects.toThrow();
    expect((await loadCustomGroupMembers(group)).map((m) => m.streamId)).toEqual(['s1_1', 's1_2']);
  });
});

describe('favourites', () => {
  it('orders a source by its stored order, skipping ids that are no longer favourites', async () => {
    await setFavoriteSourceOrder('s1', ['s1_2', 's1_3', 'gone', 's1_1']);
    expect((await loadFavorites('s1')).map((c) => c.stream_id)).toEqual(['s1_2', 's1_1', 's1_4']);
    expect((await loadFavorites(null)).map((c) => c.stream_id)).toEqual(['s1_4', 's1_1', 's2_1', 's1_2']);
  });

  it('saves the global order as positions and a source order in the prefs', async () => {
    await saveFavoriteOrder(null, ['s1_2', 's1_1']);
    expect(database.t.connection.raw.prepare("SELECT fav_order FROM channels WHERE stream_id IN ('s1_2', 's1_1') ORDER BY stream_id").all())
      .toEqual([{ fav_order: 1 }, { fav_order: 0 }]);
    await saveFavoriteOrder('s2', ['s2_1']);
    expect(database.t.connection.raw.prepare("SELECT value FROM prefs WHERE key = 'favorite_source_order:s2'").get()).toEqual({ value: '["s2_1"]' });
  });

  it('ends in the last chosen state when the star is toggled twice quickly', async () => {
    const both = Promise.all([toggleFavorite('s1_3', true), toggleFavorite('s1_3', false)]);
    expect(useStarOverrides.getState().overrides.get('s1_3')).toBe(false);
    await both;
    expect((await db.channels.get('s1_3'))?.is_favorite).toBe(false);
  });

  it('puts the star back when the write fails', async () => {
    database.t.connection.failWhen((sql) => sql.startsWith('UPDATE'), 'database is locked');
    await expect(toggleFavorite('s1_3', true)).rejects.toThrow();
    expect(useStarOverrides.getState().overrides.get('s1_3')).toBe(false);
  });
});
