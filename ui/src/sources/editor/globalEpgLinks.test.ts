// @vitest-environment node
// The global EPG link list as the EPG Sources sub-tab edits it.
import { describe, expect, it } from 'vitest';
import {
  checkGlobalEpgLinkDraft,
  lastRunCounts,
  moveGlobalEpgLink,
  orderGlobalEpgLinks,
  readGlobalEpgLinks,
  saveGlobalEpgLinkDraft,
  type GlobalEpgLink,
} from './globalEpgLinks';

const link = (id: string, display_order?: number, extra: Partial<GlobalEpgLink> = {}): GlobalEpgLink => ({
  id,
  name: id.toUpperCase(),
  url: `http://feeds.example/${id}.xml`,
  sourceIds: ['s1'],
  ...(display_order === undefined ? {} : { display_order }),
  ...extra,
});
const ids = (links: GlobalEpgLink[]) => links.map((l) => l.id);
const known = new Set(['s1', 's2']);

describe('global EPG link list', () => {
  it('orders by display order, links without one last, ties as stored', () => {
    expect(ids(orderGlobalEpgLinks([link('a'), link('b', 2), link('c', 0), link('d', 2), link('e')]))).toEqual(['c', 'b', 'd', 'a', 'e']);
  });

  it('reads only records with an id from whatever the setting holds', () => {
    expect(readGlobalEpgLinks('x')).toEqual([]);
    expect(ids(readGlobalEpgLinks([null, { name: 'no id' }, link('a')]))).toEqual(['a']);
  });

  it.each([
    ['up from the middle', 'b', -1, ['b', 'a', 'c']],
    ['down from the middle', 'b', 1, ['a', 'c', 'b']],
    ['up from the top (no move)', 'a', -1, ['a', 'b', 'c']],
    ['down from the bottom (no move)', 'c', 1, ['a', 'b', 'c']],
  ] as const)('moves a link %s and numbers the list by place', (_, id, step, expected) => {
    const moved = moveGlobalEpgLink([link('c'), link('a', 0), link('b', 5)], id, step);
    expect(ids(orderGlobalEpgLinks(moved))).toEqual(expected);
    if (expected.join() !== 'a,b,c') expect(moved.map((l) => l.display_order)).toEqual([0, 1, 2]);
  });

  it.each([
    ['a complete draft', { name: 'Shared', url: 'http://e/x.xml', sourceIds: ['s1'] }, {}],
    ['blanks only', { name: ' ', url: '  ', sourceIds: [] }, {
      name: 'settings:sources.errNameRequired',
      url: 'settings:sources.errEpgUrlRequired',
      sourceIds: 'settings:sources.errSelectSource',
    }],
    ['only sources that no longer exist', { name: 'N', url: 'http://e', sourceIds: ['gone'] }, { sourceIds: 'settings:sources.errSelectSource' }],
  ])('checks %s', (_, fields, expected) => {
    expect(checkGlobalEpgLinkDraft({ saveEntireEpg: false, ...fields }, known)).toEqual(expected);
  });

  it('adds a new link last in priority with trimmed fields and only known sources, once each', () => {
    const saved = saveGlobalEpgLinkDraft(
      [link('a', 3), link('b')],
      { name: ' New ', url: ' http://e/n.xml ', sourceIds: ['s2', 'gone', 's2', 's1'], saveEntireEpg: false },
      null,
      known,
      () => 'n1',
    );
    expect(saved[2]).toEqual({ id: 'n1', name: 'New', url: 'http://e/n.xml', sourceIds: ['s2', 's1'], saveEntireEpg: false, display_order: 4 });
    expect(ids(orderGlobalEpgLinks(saved))).toEqual(['a', 'n1', 'b']);
  });

  it('keeps an edited link its id, place and record, and drops the record when the address changes', () => {
    const record = { lastSynced: 5, lastSyncResult: { totalInserted: 9, channelsMatched: 2 } };
    const links = [link('a', 0, record), link('b', 1)];
    const renamed = saveGlobalEpgLinkDraft(links, { name: 'Renamed', url: links[0].url, sourceIds: ['s1'], saveEntireEpg: false }, 'a', known, () => 'x');
    expect(renamed[0]).toMatchObject({ id: 'a', name: 'Renamed', display_order: 0, ...record });
    const moved = saveGlobalEpgLinkDraft(links, { name: 'A', url: 'http://other/feed.xml', sourceIds: ['s1'], saveEntireEpg: false }, 'a', known, () => 'x');
    expect(moved[0]).toMatchObject({ id: 'a', url: 'http://other/feed.xml', display_order: 0 });
    expect(moved[0].lastSynced).toBeUndefined();
    expect(moved[0].lastSyncResult).toBeUndefined();
    expect(moved[1]).toBe(links[1]);
  });

  it('tells the last run only once there was one', () => {
    expect(lastRunCounts(link('a'))).toBeNull();
    expect(lastRunCounts(link('a', 0, { lastSyncResult: { totalInserted: 120, channelsMatched: 3 } }))).toEqual({ channels: 3, programs: 120 });
    expect(lastRunCounts(link('a', 0, { lastSyncResult: {} }))).toEqual({ channels: 0, programs: 0 });
  });
});
