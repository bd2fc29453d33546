// The widgets' channel lists on the real schema.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { getChannel } from '../channelLibrary';
import { addChannelsToCustomGroup, createCustomGroup } from './customGroups';
import { loadCustomGroupWidgetChannels, loadFavoriteWidgetChannels } from './widgetChannels';

const database = useTestDatabase(() => {
  const insert = database.t.connection.raw.prepare(
    'INSERT INTO channels (stream_id, source_id, name, alias, is_favorite, fav_order, category_ids) VALUES (?, ?, ?, ?, ?, ?, ?)');
  for (const row of [
    ['on_1', 'on', 'Zulu HD', null, 1, null, '["c1"]'],
    ['on_2', 'on', 'Mike', 'Alpha', 1, null, '[]'],
    ['on_3', 'on', 'Yankee', null, 1, 1, '[]'],
    ['off_1', 'off', 'Bravo', null, 1, 0, '[]'],
    ['on_4', 'on', 'Plain', null, 0, null, '[]'],
  ]) insert.run(...row);
  database.t.connection.raw.prepare("INSERT INTO categories (category_id, source_id, category_name, filter_words) VALUES ('c1', 'on', 'Sports', '[\"HD\"]')").run();
});

const previousStorage = window.storage;
beforeEach(() => {
  window.storage = { getSources: async () => ({ success: true, data: [{ id: 'on' }, { id: 'off', enabled: false }] }) } as unknown as typeof window.storage;
});
afterEach(() => {
  window.storage = previousStorage;
});

const names = (rows: { alias?: string | null; name?: string | null }[]) => rows.map((row) => row.alias || row.name);

describe('widget channels', () => {
  it.each([
    [true, ['Alpha', 'Bravo', 'Yankee', 'Zulu']],
    [false, ['Bravo', 'Yankee', 'Alpha', 'Zulu']],
  ])('orders the favourites (alphabetical %s), a disabled source\'s favourite included', async (alphabetical, expected) => {
    expect(names(await loadFavoriteWidgetChannels(alphabetical))).toEqual(expected);
  });

  it('lists a group in its order without channels of disabled sources or gone from the library', async () => {
    const group = await createCustomGroup('Mixed');
    await addChannelsToCustomGroup(group, ['on_4', 'off_1', 'gone_9', 'on_3']);
    expect((await loadCustomGroupWidgetChannels(group)).map((row) => row.stream_id)).toEqual(['on_4', 'on_3']);
  });

  it('finds no channel for a recent entry that left the library', async () => {
    expect(await getChannel('gone_9')).toBeNull();
  });
});
