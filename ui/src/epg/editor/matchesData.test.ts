// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { feedLockStatus, flattenMappedTree, groupMappedChannels, type GroupOptions, type LockFilter, type MappedChannel } from './matchesData';

const mapped = (streamId: string, sourceId: string, feedRef: string | null, channelName = streamId): MappedChannel => ({
  streamId, channelName, sourceId, epgChannelId: `${streamId}.tv`, feedRef, matchByAlias: false,
});

const records = [
  mapped('news', 's1', null, 'News'),
  mapped('sport', 's1', 's1', 'Sport'),
  mapped('film', 's1', 'global_epg_L1', 'Film'),
  mapped('kids', 's2', 's1', 'Kids'),
  mapped('lost', '', null, 'Lost'),
];
const categories = new Map([
  ['news', ['Headlines', 'UK']],
  ['sport', ['UK']],
  ['film', ['Movies']],
]);
const options = (filter: LockFilter = 'all', search = ''): GroupOptions => ({
  categories, filter, search,
  sourceLabel: (id) => ({ s1: 'Alpha TV', s2: 'Beta TV' })[id] ?? id,
  feedLabel: (ref) => (ref === 'global_epg_L1' ? 'Big Feed (Cache)' : ref),
  noCategory: 'No category',
  noSource: 'Unknown',
});
const names = (groups: ReturnType<typeof groupMappedChannels>) =>
  groups.map((source) => [source.label, source.count, source.locked, source.elsewhere, source.categories.map((c) => `${c.label}:${c.channels.map((x) => x.streamId).join(',')}`)]);

describe('feedLockStatus', () => {
  it.each([
    [null, 'none'], ['  ', 'none'], ['s1', 'own'], ['s2', 'elsewhere'], ['global_epg_s1', 'elsewhere'],
  ] as const)('a pin of %j on a channel of s1 is %s', (feedRef, status) => {
    expect(feedLockStatus({ feedRef, sourceId: 's1' })).toBe(status);
  });
});

describe('groupMappedChannels', () => {
  it('groups by source and each category, counting locks, with the lock filters', () => {
    expect(names(groupMappedChannels(records, options()))).toEqual([
      ['Alpha TV', 3, 2, 1, ['Headlines:news', 'Movies:film', 'UK:news,sport']],
      ['Beta TV', 1, 1, 1, ['No category:kids']],
      ['Unknown', 1, 0, 0, ['No category:lost']],
    ]);
    const [alpha] = groupMappedChannels(records, options());
    expect([alpha.key, alpha.pinnedIds, alpha.categories[2].key]).toEqual(['source:s1', ['sport', 'film'], 'source:s1|UK']);
    expect(groupMappedChannels(records, options())[2].key).toBe('source:__none__');
    expect(names(groupMappedChannels(records, options('locked')))).toEqual([
      ['Alpha TV', 2, 2, 1, ['Movies:film', 'UK:sport']],
      ['Beta TV', 1, 1, 1, ['No category:kids']],
    ]);
    expect(names(groupMappedChannels(records, options('elsewhere'))).map((row) => row[0])).toEqual(['Alpha TV', 'Beta TV']);
  });

  it('searches the channel name, EPG id, feed label, source label and category names, in any case', () => {
    const found = (search: string) => groupMappedChannels(records, options('all', search)).flatMap((s) => s.categories.flatMap((c) => c.channels.map((x) => x.streamId)));
    expect(found('big feed')).toEqual(['film']);
    expect(found('HEADLINES')).toEqual(['news', 'news']);
    expect(found('beta')).toEqual(['kids']);
    expect(found('sport.tv')).toEqual(['sport']);
    expect(found('nothing')).toEqual([]);
  });
});

describe('flattenMappedTree', () => {
  it('opens the categories of expanded sources and the channels of expanded categories; a search opens all', () => {
    const groups = groupMappedChannels(records, options());
    const keys = (expanded: string[], search = '') => flattenMappedTree(groups, new Set(expanded), search).map((row) => `${row.depth}:${row.key}`);
    expect(keys([])).toEqual(['0:source:s1', '0:source:s2', '0:source:__none__']);
    expect(keys(['source:s2', 'source:s1|UK'])).toEqual([
      '0:source:s1', '0:source:s2', '1:source:s2|__none__', '0:source:__none__',
    ]);
    expect(keys(['source:s1', 'source:s1|UK'])).toEqual([
      '0:source:s1', '1:source:s1|Headlines', '1:source:s1|Movies', '1:source:s1|UK', '2:source:s1|UK|news', '2:source:s1|UK|sport',
      '0:source:s2', '0:source:__none__',
    ]);
    expect(keys([], 'x')).toHaveLength(8 + 3 + 3);
  });
});
