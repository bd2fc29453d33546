// @vitest-environment node
// The stored-then-natural order of a category's channels, on the real schema.
import { describe, expect, it } from 'vitest';
import { useTestDatabase } from '../../data/testing/testDatabase';
import type { ChannelRow } from '../channelOrder';
import { addCategoryToPlaylist, createPlaylist } from '../playlists';
import { mergeCategoryChannels, naturalChannelOrder } from './channelMerge';

const database = useTestDatabase();
const run = (sql: string, ...args: unknown[]) => database.t.connection.raw.prepare(sql).run(...args);
const place = (owner: string, parent: string, ids: string[]) =>
  ids.forEach((id, i) => run('INSERT INTO playlist_individual_channels (playlist_id, stream_id, parent_category_id, display_order, added_at) VALUES (?, ?, ?, ?, 0)', owner, id, parent, i));
const row = (stream_id: string, extra: Partial<ChannelRow> = {}): ChannelRow => ({ stream_id, name: stream_id, ...extra });
const ids = (rows: readonly ChannelRow[]) => rows.map((c) => c.stream_id);

describe('naturalChannelOrder', () => {
  it('puts a stored position first, then the provider position, then the name, each present value before a missing one', () => {
    const rows = [
      row('zed'), row('alpha'), row('p2', { provider_order: 2 }), row('p1', { provider_order: 1 }),
      row('d5', { display_order: 5, provider_order: 0 }), row('d1', { display_order: 1 }), row('', { name: null }),
    ];
    expect(ids([...rows].sort(naturalChannelOrder))).toEqual(['d1', 'd5', 'p1', 'p2', 'alpha', 'zed', '']);
  });
});

describe('mergeCategoryChannels', () => {
  it('places the owner\'s stored order first, fetches a stored channel missing from the list, and sorts the rest', async () => {
    run("INSERT INTO channels (stream_id, source_id, category_ids, name) VALUES ('guest', 's2', '[]', 'Guest')");
    place('s1', 'news', ['c', 'guest', 'gone']);
    const merged = await mergeCategoryChannels('s1', 'news', [row('b', { provider_order: 2 }), row('a', { provider_order: 1 }), row('c')]);
    expect(ids(merged)).toEqual(['c', 'guest', 'a', 'b']);
  });

  it('reads a link the owner never arranged in its linked category\'s own stored order, and its own once it has one', async () => {
    const mine = await createPlaylist('Mine');
    const link = await addCategoryToPlaylist(mine, 's1', 'news');
    place('s1', 'news', ['b', 'a']);
    const given = [row('a'), row('b'), row('c')];
    expect(ids(await mergeCategoryChannels(`playlist:${mine}`, `link:0${link}`, given))).toEqual(['b', 'a', 'c']);
    place(mine, `link:${link}`, ['c']);
    expect(ids(await mergeCategoryChannels(`playlist:${mine}`, `link:${link}`, given))).toEqual(['c', 'a', 'b']);
  });
});
