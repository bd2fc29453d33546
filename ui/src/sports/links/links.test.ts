import { beforeEach, describe, expect, it } from 'vitest';
import { db } from '../../data/database';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { TEAMS_CACHE_PREFIX } from '../data/leagueTeams';
import type { SportsTeam } from '../data/types';
import { DEFAULT_AUTOLINK_CONFIG, LEGACY_AUTOLINK_STORAGE_KEY, useLeagueAutoLinkConfigStore } from './autoLinkConfig';
import { findTeamChannels, searchChannelsByText, suggestTeamLinks } from './channelMatching';
import { teamLinksOf, useTeamChannelLinksStore, type TeamChannelLink } from './linksStore';
import { isAutoAssignable, scoreChannelForTeam, type MatchMode } from './scoring';
import { collegeSchoolName, parseTeamName, splitCityNickname, stripCity } from './teamNames';

const team = (id: string, name: string, shortName = ''): SportsTeam => ({ id, name, shortName, leagueId: 'nba' });
const LAKERS = team('13', 'Los Angeles Lakers', 'Lakers');

let sources: { id: string; enabled?: boolean }[] = [];
const database = useTestDatabase(() => {
  sources = [{ id: 's1' }, { id: 'off', enabled: false }];
  window.storage = { getSources: async () => ({ success: true, data: sources }) } as unknown as typeof window.storage;
  window.localStorage.clear();
  useTeamChannelLinksStore.setState({ ...useTeamChannelLinksStore.getInitialState() });
  useLeagueAutoLinkConfigStore.setState({ ...useLeagueAutoLinkConfigStore.getInitialState() });
});

let nextId = 0;
async function seed(names: readonly (string | [string, Record<string, unknown>])[]) {
  const rows = names.map((entry) => {
    const [name, extra] = typeof entry === 'string' ? [entry, {}] : entry;
    nextId += 1;
    return { stream_id: `c${nextId}`, name, source_id: 's1', category_ids: ['sports'], ...extra };
  });
  await db.channels.bulkAdd(rows);
  return rows;
}

describe('team names', () => {
  it.each([
    ['Los Angeles Lakers', { city: 'Los Angeles', nickname: 'Lakers' }, 'Lakers'],
    ['New York City FC', { city: 'New York City', nickname: 'FC' }, 'FC'],
    ['Utah Jazz', { city: 'Utah', nickname: 'Jazz' }, 'Jazz'],
    ['Springfield Isotopes', { city: 'Springfield', nickname: 'Isotopes' }, 'Springfield Isotopes'],
    ['Arsenal', { city: '', nickname: 'Arsenal' }, 'Arsenal'],
  ])('%s splits into %j', (name, split, stripped) => {
    expect(splitCityNickname(name)).toEqual(split);
    expect(stripCity(name)).toBe(stripped);
  });

  it.each([
    ['Real Madrid', { city: 'Real Madrid', nickname: '' }],
    ['FC Barcelona', { city: 'Barcelona', nickname: 'FC' }],
    ['AS Monaco FC', { city: 'Monaco', nickname: 'AS' }],
    ['Inter Miami CF', { city: 'Miami', nickname: 'Inter' }],
    ['Inter-Miami CF', { city: 'Inter-Miami', nickname: 'CF' }],
  ])('%s parses with city and nickname %j', (name, expected) => {
    expect(parseTeamName(name)).toMatchObject(expected);
  });

  it('keeps core terms of three letters or more and drops the stop words', () => {
    expect(parseTeamName('Manchester_United FC').coreTerms).toEqual(['manchester']);
    expect(parseTeamName('St. Louis Blues')).toMatchObject({ fullName: 'St Louis Blues', city: 'St. Louis', nickname: 'Blues' });
  });

  it.each([
    ['Ohio State Buckeyes', 'Ohio State'],
    ['Texas A&M Aggies (FBS)', 'Texas A&M'],
    ['Gonzaga Bulldogs', 'Gonzaga'],
    ['Army', 'Army'],
  ])('the school of %s is %s', (name, school) => {
    expect(collegeSchoolName(name)).toBe(school);
  });
});

describe('channel scores', () => {
  const channel = (name: string, alias?: string) => ({ stream_id: 'x', name, alias });
  it.each<[string, string | undefined, MatchMode, number | null, string | null]>([
    ['Los Angeles Lakers', undefined, 'both', 1, 'name'],
    ['Spectrum 1', 'los angeles lakers', 'both', 0.98, 'alias'],
    ['LAKERS', undefined, 'both', 0.95, 'name'],
    ['Lakers Live', undefined, 'nickname', 0.89, 'nickname'],
    ['Lakers vs Celtics', undefined, 'nickname', 0.3, 'nickname'],
    ['NBA: Lakers @ Suns', undefined, 'both', 0.3, 'nickname'],
    ['Lakers Extra Gold', undefined, 'both', 0.69, 'nickname'],
    ['Lakers One Two Three', undefined, 'both', 0.53, 'nickname'],
    ['Los Angeles Lakers HD', undefined, 'both', 0.98, 'name'],
    ['Los Angeles Lakers Extra Gold', undefined, 'both', 0.88, 'name'],
    ['Spectrum Los Angeles Lakers Extra Gold', undefined, 'both', 0.75, 'name'],
    ['Los Angeles Lakers Extra Gold', undefined, 'full', 0.85, 'name'],
    ['Lakers Live', undefined, 'full', null, null],
    // Another team's city in the name: not this team's channel, except in nickname mode.
    ['Boston Lakers', undefined, 'both', null, null],
    ['Boston Lakers', undefined, 'nickname', 0.89, 'nickname'],
    ['Lakeside TV', undefined, 'both', null, null],
  ])('%s (alias %s, mode %s) scores %s', (name, alias, matchMode, score, reason) => {
    const candidate = scoreChannelForTeam(channel(name, alias), LAKERS, { matchMode });
    expect(candidate === null ? [null, null] : [candidate.score, candidate.reason]).toEqual([score, reason]);
  });

  it('takes a one-word club that is itself a listed place only by its exact name', () => {
    const arsenal = team('1', 'Arsenal');
    expect(scoreChannelForTeam(channel('Arsenal TV'), arsenal, { matchMode: 'both' })).toBeNull();
    expect(scoreChannelForTeam(channel('Arsenal'), arsenal, { matchMode: 'full' })?.score).toBe(1);
    expect(scoreChannelForTeam(channel('Galatasaray TV'), team('2', 'Galatasaray'), { matchMode: 'full' })?.score).toBe(0.98);
  });

  it.each([
    [[], false],
    [[0.95, 0.94], true],
    [[0.9, 0.8], false],
    [[0.9], true],
    [[0.98, 0.78], true],
    [[0.81], false],
  ])('candidates %j are auto-assignable: %s', (scores, expected) => {
    expect(isAutoAssignable(scores.map((score) => ({ score })))).toBe(expected);
  });
});

describe('finding a team\'s channels', () => {
  it('finds the league\'s channels in one query, only from enabled sources and channels', async () => {
    await seed(['Lakers Live', 'Celtics TV', ['Lakers Backup', { source_id: 'off' }], ['Lakers Off', { enabled: false }], 'Cooking']);
    const celtics = team('2', 'Boston Celtics');
    const { suggestions, autoLinked, reviewable } = await suggestTeamLinks('nba', [LAKERS, celtics], DEFAULT_AUTOLINK_CONFIG);
    expect(suggestions.map((s) => s.candidates.map((c) => c.channel.name))).toEqual([['Lakers Live'], ['Celtics TV']]);
    expect(autoLinked.map((s) => s.team.id)).toEqual(['13', '2']);
    expect(reviewable).toEqual([]);

    sources = [];
    const none = await suggestTeamLinks('nba', [LAKERS], DEFAULT_AUTOLINK_CONFIG);
    expect(none.reviewable.map((s) => [s.best, s.autoAssign])).toEqual([[null, false]]);
  });

  it('takes team and user text literally in the LIKE patterns', async () => {
    await seed(['100% Sport', '1000 Sport', 'A_B Sport', 'AxB Sport', 'Fan 100% Live', 'Fan 1000 Live']);
    const literal = team('9', 'Fan 100%');
    expect((await findTeamChannels(literal, { matchMode: 'full' })).map((c) => c.channel.name)).toEqual(['Fan 100% Live']);
    expect((await searchChannelsByText('100%')).map((c) => c.name)).toEqual(['100% Sport', 'Fan 100% Live']);
    expect((await searchChannelsByText('a_b')).map((c) => c.name)).toEqual(['A_B Sport']);
  });

  it('keeps the best 8 candidates of a team', async () => {
    await seed(['Lakers Live', ...Array.from({ length: 11 }, (_, i) => `Lakers Replay ${i} Extra`)]);
    const [lakers] = (await suggestTeamLinks('nba', [LAKERS])).suggestions;
    expect(lakers.candidates).toHaveLength(8);
    expect(lakers.best?.channel.name).toBe('Lakers Live');
  });

  it('keeps to the configured categories and finds a channel by its number', async () => {
    const [news] = await seed([['Lakers News', { category_ids: ['news'] }], 'Lakers Live']);
    const found = await findTeamChannels(LAKERS, { categoryIds: ['sports'] });
    expect(found.map((c) => c.channel.name)).toEqual(['Lakers Live']);
    expect((await searchChannelsByText(news.stream_id.slice(1))).map((c) => c.stream_id)).toEqual([]);
    await db.channels.bulkAdd([{ stream_id: '4711', name: 'Numbered', source_id: 's1' }]);
    expect((await searchChannelsByText('4711')).map((c) => c.stream_id)).toEqual(['4711']);
  });
});

describe('team links', () => {
  const links = () => useTeamChannelLinksStore.getState();
  const stored = () =>
    database.t.connection.raw.prepare('SELECT id, stream_id, priority FROM team_channel_links ORDER BY priority').all() as { stream_id: string; priority: number }[];
  const link = (stream_id: string, extra: Partial<TeamChannelLink> = {}) => ({
    league_id: 'nba', team_id: '13', stream_id, channel_name: stream_id, source_id: 's1', ...extra,
  });

  it('rewrites a legacy row under the new id when it loads', async () => {
    await db.teamChannelLinks.put({ id: 'nba:5', league_id: 'nba', team_id: '5', stream_id: 'c9', channel_name: 'X', source_id: 's1' });
    await links().ensureLoaded();
    expect(links().links.map((l) => [l.id, l.priority])).toEqual([['nba:5:c9', 0]]);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(stored()).toEqual([{ id: 'nba:5:c9', stream_id: 'c9', priority: 0 }]);
  });

  it('keeps priorities contiguous from 0 through links, slots, reorders and removals', async () => {
    for (const stream of ['a', 'b', 'c']) await links().linkTeam(link(stream));
    await links().linkTeam(link('b', { priority: 0 }));
    await links().linkTeam(link('n', { priority: 0 }));
    const order = () => teamLinksOf(links().links, 'nba', '13').map((l) => `${l.stream_id}${l.priority}`);
    expect(order()).toEqual(['a0', 'n1', 'b2', 'c3']);
    await links().unlinkTeamChannel('nba', '13', 'a');
    expect(order()).toEqual(['n0', 'b1', 'c2']);
    expect(stored().map((row) => `${row.stream_id}${row.priority}`)).toEqual(['n0', 'b1', 'c2']);
    await links().linkTeamAtSlot(link('z'), 9);
    await links().setPrimaryChannel('nba', '13', 'c');
    await links().reorderTeamLinks('nba', '13', ['z', 'b']);
    expect(order()).toEqual(['z0', 'b1', 'c2', 'n3']);
  });

  it('changes nothing when a link cannot be written, and does nothing while the links cannot be read', async () => {
    await links().linkTeam(link('a'));
    database.t.connection.raw.exec("CREATE TRIGGER refuse BEFORE INSERT ON team_channel_links BEGIN SELECT RAISE(ABORT, 'refused'); END");
    await expect(links().linkTeam(link('b', { priority: 0 }))).rejects.toThrow('refused');
    expect(links().links.map((l) => l.stream_id)).toEqual(['a']);

    useTeamChannelLinksStore.setState({ ...useTeamChannelLinksStore.getInitialState() });
    database.t.connection.raw.exec('DROP TRIGGER refuse; ALTER TABLE team_channel_links RENAME TO gone');
    await links().linkTeam(link('c'));
    expect(links()).toMatchObject({ loaded: false, loading: false, links: [] });
  });

  it('keeps the same list object for a team whose links did not change', async () => {
    await links().linkTeam(link('a'));
    await links().linkTeam(link('x', { team_id: '2' }));
    const before = links().teamIndex['nba:2'];
    await links().linkTeam(link('b'));
    expect(links().teamIndex['nba:2']).toBe(before);
  });

  it('links a league automatically: a primary and backups above the minimum, unclear teams left for review', async () => {
    const teams = [LAKERS, team('2', 'Boston Celtics'), team('3', 'Miami Heat'), team('4', 'Denver Nuggets')];
    window.localStorage.setItem(`${TEAMS_CACHE_PREFIX}nba`, JSON.stringify({ data: teams, timestamp: Date.now() }));
    await seed(['Los Angeles Lakers HD', 'Lakers Extra Gold', 'Spectrum Los Angeles Lakers Extra Gold', 'Celtics One', 'Celtics Two', 'Miami Heat']);
    await links().linkTeam(link('kept', { team_id: '3' }));
    const result = await links().autoLinkLeague('nba', { ...DEFAULT_AUTOLINK_CONFIG, autoApply: true, maxCandidatesPerTeam: 2, minConfidence: 0.7 });
    expect(teamLinksOf(links().links, 'nba', '13').map((l) => [l.channel_name, l.priority, l.auto, l.confidence])).toEqual([
      ['Los Angeles Lakers HD', 0, 1, 0.98],
      ['Spectrum Los Angeles Lakers Extra Gold', 1, 1, 0.75],
    ]);
    expect(result.autoLinked).toBe(1);
    expect(result.teamCount).toBe(4);
    expect(result.suggestions.map((s) => s.team.id)).toEqual(['2']);
    expect(teamLinksOf(links().links, 'nba', '3').map((l) => l.stream_id)).toEqual(['kept']);
  });
});

describe('auto-link settings', () => {
  const configs = () => useLeagueAutoLinkConfigStore.getState();
  beforeEach(() => window.localStorage.clear());

  it('moves the settings of an older version into the library once', async () => {
    window.localStorage.setItem(LEGACY_AUTOLINK_STORAGE_KEY, JSON.stringify({ nba: { matchMode: 'full', minConfidence: 'high' } }));
    await configs().ensureLoaded();
    expect(configs().getConfig('nba')).toEqual({ ...DEFAULT_AUTOLINK_CONFIG, matchMode: 'full' });
    expect(configs().hasCustomConfig('nba')).toBe(true);
    expect(window.localStorage.getItem(LEGACY_AUTOLINK_STORAGE_KEY)).toBeNull();
    expect(JSON.parse(String((await db.prefs.get('sports_autolink_configs_v1'))?.value))).toEqual({ nba: { matchMode: 'full', minConfidence: 'high' } });
  });

  it('merges a change, replacing the lists only when given, and resets a league', async () => {
    await configs().ensureLoaded();
    configs().setConfig('nfl', { sourceIds: ['s1'], autoApply: true });
    configs().setConfig('nfl', { minConfidence: 0.9 });
    expect(configs().getConfig('nfl')).toMatchObject({ sourceIds: ['s1'], autoApply: true, minConfidence: 0.9 });
    configs().resetConfig('nfl');
    expect(configs().hasCustomConfig('nfl')).toBe(false);
    expect(configs().getConfig('nfl')).toEqual(DEFAULT_AUTOLINK_CONFIG);
    // The saves run behind the changes; the last one leaves the league out.
    await db.writeQueue.run(async () => undefined);
    expect(JSON.parse(String((await db.prefs.get('sports_autolink_configs_v1'))?.value))).toEqual({});
  });
});
