// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { applyCategoryFilterWords, orderBySavedIds, parseCategoryIds, sortChannels, stripFilterWords, type ChannelRow } from './channelOrder';

const ch = (stream_id: string, fields: Partial<ChannelRow> = {}): ChannelRow => ({ stream_id, name: stream_id, ...fields });
const ids = (rows: readonly ChannelRow[]) => rows.map((r) => r.stream_id);

describe('sortChannels', () => {
  const rows = [
    ch('c', { name: 'Charlie', provider_order: 2, channel_num: 3 }),
    ch('x', { name: 'Xray' }),
    ch('a', { name: 'Zulu', alias: 'Alpha', provider_order: 1, channel_num: 7 }),
    ch('b', { name: 'Bravo', channel_num: null }),
  ];
  it.each([
    ['provider', ['a', 'c', 'x', 'b']],
    ['number', ['c', 'a', 'b', 'x']],
    ['alphabetical', ['a', 'b', 'c', 'x']],
  ] as const)('orders by %s, channels without the value after, as the rule says', (mode, expected) => {
    expect(ids(sortChannels(rows, mode))).toEqual(expected);
  });

  it('lists a category without numbers by alias-or-name when sorted by number', () => {
    expect(ids(sortChannels([ch('2', { name: 'b' }), ch('1', { name: 'a' })], 'number'))).toEqual(['1', '2']);
  });

  it('puts channels with a stored display order first, the rest by the sort mode', () => {
    const listed = [ch('z', { name: 'Z' }), ch('m', { name: 'M', display_order: 5 }), ch('a', { name: 'A' }), ch('n', { name: 'N', display_order: 1 })];
    expect(ids(sortChannels(listed, 'alphabetical'))).toEqual(['n', 'm', 'a', 'z']);
  });
});

describe('orderBySavedIds', () => {
  it('lists the saved ids first, skipping ids that are no longer favourites, then the rest by favourite order', () => {
    const favourites = [ch('a', { fav_order: 2 }), ch('b'), ch('c', { fav_order: 1 }), ch('d')];
    expect(ids(orderBySavedIds(favourites, ['d', 'gone', 'b', 'd']))).toEqual(['d', 'b', 'c', 'a']);
  });
});

describe('filter words', () => {
  it('removes every case-insensitive occurrence, treating specials as text', () => {
    expect(stripFilterWords('UK: News (HD) uk:', [' uk: ', '(hd)', '', 'absent'])).toEqual({ text: 'News', matched: ['uk:', '(hd)'] });
  });

  it("applies the words of the channel's categories and leaves others untouched", () => {
    const words = new Map([['c1', ['HD']], ['c2', ['  ']]]);
    const [a, b] = applyCategoryFilterWords([ch('a', { name: 'One HD', alias: 'Uno HD', category_ids: '["c1"]' }), ch('b', { name: 'Two HD', category_ids: ['c2'] })], words);
    expect(a).toMatchObject({ name: 'One', alias: 'Uno', applied_filter_words: ['HD'] });
    expect(b).toEqual(ch('b', { name: 'Two HD', category_ids: ['c2'] }));
  });

  it.each([[['a', 1], ['a', '1']], ['["x",2]', ['x', '2']], ['{"a":1}', []], ['not json', []], [null, []]])('parses category ids of %j', (value, expected) => {
    expect(parseCategoryIds(value)).toEqual(expected);
  });
});
