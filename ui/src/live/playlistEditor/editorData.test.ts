// The playlist editor's writes on the real schema.
import { describe, expect, it } from 'vitest';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { addCategoryToPlaylist, addChannelToCategory, createPlaylist } from '../playlists';
import { combineIntoTarget, loadBlockChannels, loadBlocks, renameBlock, saveBlockChannelOrder, saveBlockOrder } from './editorData';

const database = useTestDatabase();
const raw = () => database.t.connection.raw;
const rows = <T,>(sql: string, ...args: unknown[]) => raw().prepare(sql).all(...args) as T[];

function seed() {
  raw().prepare("INSERT INTO categories (category_id, source_id, category_name) VALUES ('news', 's1', 'News'), ('sport', 's1', 'Sport')").run();
  const channel = raw().prepare('INSERT INTO channels (stream_id, source_id, category_ids, name, provider_order) VALUES (?, ?, ?, ?, ?)');
  ['n1', 'n2', 'n3'].forEach((id, i) => channel.run(id, 's1', '["news"]', `News ${i + 1}`, i));
  ['p1', 'p2', 'p3'].forEach((id, i) => channel.run(id, 's1', '["sport"]', `Sport ${i + 1}`, i));
}

const ids = async (owner: string, key: string) => {
  const block = (await loadBlocks(owner, false)).find((b) => b.key === key)!;
  return (await loadBlockChannels(owner, block)).map((e) => [e.channel.stream_id, e.dynamic]);
};

describe('playlist editor writes', () => {
  it('stores every channel of a block when one dynamic channel moves, so later provider channels come after them', async () => {
    seed();
    expect(await ids('s1', 'news')).toEqual([['n1', true], ['n2', true], ['n3', true]]);
    await saveBlockChannelOrder('s1', 'news', ['n2', 'n1', 'n3']);
    expect(rows('SELECT stream_id, display_order FROM playlist_individual_channels WHERE playlist_id = ? AND parent_category_id = ? ORDER BY display_order', 's1', 'news'))
      .toEqual([{ stream_id: 'n2', display_order: 0 }, { stream_id: 'n1', display_order: 1 }, { stream_id: 'n3', display_order: 2 }]);
    raw().prepare("INSERT INTO channels (stream_id, source_id, category_ids, name, provider_order) VALUES ('n0', 's1', '[\"news\"]', 'Early', -1)").run();
    // The block's own channels stay read-only even once stored.
    expect(await ids('s1', 'news')).toEqual([['n2', true], ['n1', true], ['n3', true], ['n0', true]]);
  });

  it('combines into the target only the channels it does not hold yet', async () => {
    seed();
    const mine = await createPlaylist('Mine');
    const link = await addCategoryToPlaylist(mine, 's1', 'news');
    await addChannelToCategory(mine, `link:${link}`, 'p2');
    const [target] = await loadBlocks(mine, true);
    const sport = rows<{ stream_id: string; source_id: string; category_ids: string; name: string }>("SELECT * FROM channels WHERE category_ids = '[\"sport\"]' ORDER BY stream_id");
    const added = await combineIntoTarget(mine, target, { ownerKey: 's1', parentKey: 'sport', channels: sport });
    expect(added).toBe(2);
    expect(rows('SELECT stream_id FROM playlist_individual_channels WHERE playlist_id = ? ORDER BY display_order', mine).map((r) => (r as { stream_id: string }).stream_id))
      .toEqual(['p2', 'p1', 'p3']);
    expect((await loadBlockChannels(mine, target)).map((e) => [e.channel.stream_id, e.dynamic]))
      .toEqual([['p2', false], ['p1', false], ['p3', false], ['n1', true], ['n2', true], ['n3', true]]);
  });

  it.each([
    ['an empty text', '', 'News'],
    ['blanks only', '   ', 'News'],
    ['a new name', ' Headlines ', 'Headlines'],
  ])('renaming a block to %s', async (_, text, shown) => {
    seed();
    const mine = await createPlaylist('Mine');
    await addCategoryToPlaylist(mine, 's1', 'news');
    const [link] = await loadBlocks(mine, true);
    await renameBlock(link, text);
    const native = (await loadBlocks('s1', false)).find((b) => b.key === 'news')!;
    await renameBlock(native, text);
    expect((await loadBlocks(mine, true))[0].name).toBe(shown);
    expect((await loadBlocks('s1', false)).find((b) => b.key === 'news')!.name).toBe(shown);
  });

  it('writes a block order whole: categories and links together', async () => {
    seed();
    const link = await addCategoryToPlaylist('s1', 's2', 'movies');
    const blocks = await loadBlocks('s1', false);
    const reordered = [blocks.find((b) => b.linkId === link)!, ...blocks.filter((b) => b.linkId !== link).reverse()];
    await saveBlockOrder('s1', reordered);
    expect((await loadBlocks('s1', false)).map((b) => b.key)).toEqual([`link:${link}`, 'sport', 'news']);
  });
});
