// The ordered channels of every list key, read from the real schema.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useTestDatabase } from '../data/testing/testDatabase';
import { RECENT_CHANNELS_KEY } from './channelLibrary';
import { channelsByIds, loadChannelList, type ChannelListOptions } from './channelLists';

const database = useTestDatabase();
const all: ChannelListOptions = { enabledSources: new Set(['s1', 's2']) };

function seed() {
  const raw = database.t.connection.raw;
  const channel = raw.prepare(
    'INSERT INTO channels (stream_id, source_id, name, alias, category_ids, enabled, is_favorite, provider_order, channel_num) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)');
  // A category id with "_" and a longer id containing it: only exact members count.
  for (const row of [
    ['s1_1', 's1', 'Delta HD', null, '["news_1"]', 1, 1, 3, 30],
    ['s1_2', 's1', 'Bravo', 'Alpha', '["news_1","sport"]', null, 0, 1, null],
    ['s1_3', 's1', 'Charlie', null, '["news_10"]', null, 1, 2, 10],
    ['s1_4', 's1', 'Echo', null, '["news_1"]', 'false', 1, 4, 5],
    ['s1_5', 's1', 'Foxtrot', null, '[7,"newsX1"]', null, 0, null, null],
    ['s2_1', 's2', 'Golf', null, '["news_1"]', null, 1, 1, 1],
    ['s3_1', 's3', 'Hotel', null, '["news_1"]', null, 1, 1, 2],
  ]) channel.run(...row);
  const category = raw.prepare('INSERT INTO categories (category_id, source_id, category_name, filter_words) VALUES (?, ?, ?, ?)');
  category.run('news_1', 's1', 'News', '["HD"]');
  category.run('news_10', 's1', 'More news', null);
  category.run('7', 's1', 'Numbered', null);
  return raw;
}

beforeEach(() => window.localStorage.clear());
afterEach(() => window.localStorage.clear());

const list = async (key: string | null, mode: 'provider' | 'alphabetical' | 'number' = 'alphabetical', options = all) =>
  (await loadChannelList(key, mode, options)).map((c) => c.stream_id);

describe('loadChannelList', () => {
  it.each([
    ['provider', ['s1_2', 's2_1', 's1_3', 's1_1', 's1_5']],
    ['number', ['s2_1', 's1_3', 's1_1', 's1_2', 's1_5']],
    ['alphabetical', ['s1_2', 's1_3', 's1_1', 's1_5', 's2_1']],
  ] as const)('lists all channels of the enabled sources, without disabled ones, by %s', async (mode, expected) => {
    seed();
    expect(await list(null, mode)).toEqual(expected);
  });

  it('lists nothing for no key when no source is enabled, and everything while the set is unknown', async () => {
    seed();
    expect(await list('', 'alphabetical', { enabledSources: new Set() })).toEqual([]);
    expect(await list('', 'provider', { enabledSources: null })).toContain('s3_1');
  });

  it('matches category members exactly, of enabled sources, and strips the category words', async () => {
    seed();
    const channels = await loadChannelList('news_1', 'alphabetical', all);
    expect(channels.map((c) => [c.stream_id, c.name])).toEqual([['s1_2', 'Bravo'], ['s1_1', 'Delta'], ['s2_1', 'Golf']]);
    expect(channels[1].applied_filter_words).toEqual(['HD']);
    expect(await list('7')).toEqual(['s1_5']);
    expect(await list('unknown')).toEqual([]);
  });

  it("puts a source's own additions to its category first, in their order", async () => {
    const raw = seed();
    raw.prepare("INSERT INTO playlist_individual_channels (playlist_id, stream_id, parent_category_id, display_order, added_at) VALUES ('s1', ?, 'news_1', ?, 0)").run('s1_3', 0);
    expect(await list('news_1', 'alphabetical')).toEqual(['s1_3', 's1_1', 's1_2', 's2_1']);
  });

  it('lists favourites of enabled sources by favourite order, and a source of its own even when disabled', async () => {
    const raw = seed();
    expect(await list('__favorites__')).toEqual(['s1_3', 's1_1', 's2_1']);
    expect(await list('__favsrc_s3')).toEqual(['s3_1']);
    raw.prepare("INSERT INTO prefs (key, value) VALUES ('favorite_source_order:s1', '[\"s1_1\",\"s1_2\"]')").run();
    expect(await list('__favsrc_s1')).toEqual(['s1_1', 's1_3']);
    expect((await loadChannelList('__favsrc_s1', 'number', { ...all, alwaysSortFavoritesAlphabetically: true })).map((c) => c.stream_id)).toEqual(['s1_3', 's1_1']);
  });

  it('lists recent channels newest first, dropping unknown channels and disabled sources', async () => {
    seed();
    window.localStorage.setItem(RECENT_CHANNELS_KEY, JSON.stringify([{ streamId: 's3_1' }, { streamId: 's1_5' }, { streamId: 'gone' }, { streamId: 's2_1' }]));
    expect(await list('__recent__', 'provider')).toEqual(['s1_5', 's2_1']);
    expect(await list('__watchlist__')).toEqual([]);
  });

  it('lists a playlist link with its additions first, and rejects a link id that is not a number', async () => {
    const raw = seed();
    const link = raw.prepare("INSERT INTO playlist_category_links (playlist_id, source_id, category_id, added_at) VALUES ('p1', 's1', ?, 0)");
    const linkId = Number(link.run('news_1').lastInsertRowid);
    link.run('news_10');
    expect(await list(`__plcat_${linkId}`, 'provider')).toEqual(['s1_2', 's1_1']);
    const add = raw.prepare("INSERT INTO playlist_individual_channels (playlist_id, stream_id, parent_category_id, display_order, added_at) VALUES ('p1', ?, ?, ?, 0)");
    add.run('s2_1', `link:${linkId}`, 1);
    add.run('s1_5', null, 0);
    expect(await list(`__plcat_${linkId}`, 'provider')).toEqual(['s2_1', 's1_1', 's1_2']);
    expect(await list('__plcat_1x')).toEqual([]);
    expect(await list('__plindiv_p1')).toEqual(['s1_5', 's2_1']);
    expect(await list('__allsrc_pl_p1', 'provider')).toEqual(['s1_2', 's2_1', 's1_3', 's1_1', 's1_5']);
    expect(await list('__allsrc_s1', 'number')).toEqual(['s1_3', 's1_1', 's1_2', 's1_5']);
  });

  it('lists a custom group in its own order, restricted to enabled sources', async () => {
    const raw = seed();
    raw.prepare("INSERT INTO custom_groups (group_id, name, display_order) VALUES ('g1', 'Mine', 0)").run();
    const member = raw.prepare("INSERT INTO custom_group_channels (group_id, stream_id, display_order) VALUES ('g1', ?, ?)");
    member.run('s3_1', 0);
    member.run('s1_5', 2);
    member.run('s2_1', 1);
    expect(await list('g1')).toEqual(['s2_1', 's1_5']);
  });
});

describe('channelsByIds', () => {
  it('reads any number of ids in one statement, in the given order', async () => {
    seed();
    const ids = Array.from({ length: 40000 }, (_, i) => `missing_${i}`);
    ids.splice(20000, 0, 's2_1', 's1_1');
    expect((await channelsByIds(ids)).map((c) => c.stream_id)).toEqual(['s2_1', 's1_1']);
  });
});

describe('channel logos', () => {
  it("takes the override's logo fields, else the EPG icon when EPG logos are preferred", async () => {
    const raw = seed();
    raw.prepare("UPDATE channels SET stream_icon = 'own.png', epg_channel_id = 'golf.uk' WHERE stream_id IN ('s2_1', 's1_3')").run();
    raw.prepare("INSERT INTO epg_channel_overrides (stream_id, stream_icon, logo_background, logo_padding) VALUES ('s1_3', '', '#fff', '4')").run();
    raw.prepare("INSERT INTO epg_channels (source_id, id, icon_url) VALUES ('s2', 'golf.uk', 'epg.png')").run();
    const logos = async (preferEpgLogos: boolean) =>
      Object.fromEntries((await loadChannelList('__allsrc_s1', 'alphabetical', { ...all, preferEpgLogos })).concat(
        await loadChannelList('__allsrc_s2', 'alphabetical', { ...all, preferEpgLogos })).map((c) => [c.stream_id, [c.stream_icon ?? null, c.logo_background ?? null, c.logo_padding ?? null]]));
    expect(await logos(false)).toMatchObject({ s1_3: ['own.png', '#fff', '4'], s2_1: ['own.png', null, null], s1_1: [null, null, null] });
    expect(await logos(true)).toMatchObject({ s1_3: ['epg.png', '#fff', '4'], s2_1: ['epg.png', null, null] });
  });
});
