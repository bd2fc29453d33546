// @vitest-environment node
// The probe manager's six target scopes over the real schema, and what a scan
// is sent for a channel: its link or the Xtream live link built from the
// account, the user agent its source plays with, and a portal's address.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { insertRows, useTestDatabase } from '../data/testing/testDatabase';
import type { ChannelRow } from '../live';
import { buildProbeInputs, FALLBACK_USER_AGENT, loadTargets, probeInput, type ProbeSource, type TargetQuery } from './probeTargets';

const resolved = vi.hoisted(() => ({ calls: [] as [string, string][] }));
vi.mock('../sources', () => ({
  resolvePlayUrl: async (sourceId: string, url: string) => {
    resolved.calls.push([sourceId, url]);
    return { url: `http://127.0.0.1:8/portal/${url.replace(/\W/g, '')}.ts`, userAgent: 'Portal-Agent/1' };
  },
}));

const database = useTestDatabase();

const SOURCES: ProbeSource[] = [
  { id: 'a', name: 'Alpha list', type: 'm3u' },
  { id: 'b', name: 'Bravo list', type: 'xtream' },
];

const insert = (table: string, rows: Record<string, unknown>[]) => insertRows(database.t, table, rows);

beforeEach(() => {
  const channel = (id: string, source: string, cats: string[], enabled: number) => ({
    stream_id: id, source_id: source, name: id, category_ids: JSON.stringify(cats), enabled, direct_url: `http://127.0.0.1:9/${id}.ts`,
  });
  insert('channels', [
    channel('a_1', 'a', ['news'], 1),
    channel('a_2', 'a', ['news'], 0),
    channel('a_3', 'a', ['sport'], 1),
    channel('b_1', 'b', ['sport'], 1),
    channel('b_2', 'b', ['film'], 0),
    channel('c_1', 'c', ['news'], 1), // of a source that is not enabled
  ]);
  insert('channelMetadata', [{ stream_id: 'a_1', source_id: 'a', quality_label: '720p' }]);
  insert('failover_groups', [{ group_id: 'g1', name: 'News', created_at: 1 }]);
  insert('failover_group_members', [
    { group_id: 'g1', stream_id: 'a_3', priority: 1 },
    { group_id: 'g1', stream_id: 'a_1', priority: 0 },
    { group_id: 'g1', stream_id: 'c_1', priority: 2 },
  ]);
  insert('team_channel_links', [
    { id: 'nba:1:b_1', league_id: 'nba', team_id: '1', stream_id: 'b_1' },
    { id: 'nfl:2:a_3', league_id: 'nfl', team_id: '2', stream_id: 'a_3' },
    { id: 'epl:3:a_1', league_id: 'epl', team_id: '3', stream_id: 'a_1' },
  ]);
  resolved.calls = [];
});

const query = (over: Partial<TargetQuery>): TargetQuery => ({
  scope: 'enabled', failoverScope: 'all', league: 'all', enabledLeagues: [], leagueNames: new Map([['nba', 'NBA']]),
  selectedSources: [], selectedCategories: [], initialChannels: null, sources: SOURCES, ...over,
});
const ids = async (over: Partial<TargetQuery>) => (await loadTargets(query(over))).channels.map((c) => c.stream_id).sort();

describe('the target scopes', () => {
  it.each([
    ['enabled', {}, ['a_1', 'a_3', 'b_1']],
    ['missing-badges', {}, ['a_3', 'b_1']],
    ['dead-only', {}, ['a_2', 'b_2']],
    ['all-including-dead', {}, ['a_1', 'a_2', 'a_3', 'b_1', 'b_2']],
    ['enabled', { selectedSources: ['a'] }, ['a_1', 'a_3']],
    ['all-including-dead', { selectedCategories: ['news', 'film'] }, ['a_1', 'a_2', 'b_2']],
    ['failover', {}, ['a_1', 'a_3']],
    ['failover', { failoverScope: 'missing-badges' }, ['a_3']],
    ['sports-linked', {}, ['a_1', 'a_3', 'b_1']],
    ['sports-linked', { league: 'nba' }, ['b_1']],
  ] as const)('%s %j', async (scope, over, expected) => {
    expect(await ids({ scope, ...over })).toEqual(expected);
  });

  it('group scopes ignore the pickers; the league list is limited to the enabled leagues and named', async () => {
    expect(await ids({ scope: 'failover', selectedSources: ['b'] })).toEqual(['a_1', 'a_3']);
    const found = await loadTargets(query({ scope: 'sports-linked', enabledLeagues: ['nba', 'nfl'], league: 'epl' }));
    expect(found.leagues).toEqual([{ id: 'nba', name: 'NBA' }, { id: 'nfl', name: 'nfl' }]);
    expect(found.league).toBe('all');
  });

  it('probes a handed-over list as given, by its enabled state only', async () => {
    const list = [
      { stream_id: 'x_1', enabled: true },
      { stream_id: 'a_1', enabled: 1 },
      { stream_id: 'x_2', enabled: 0 },
    ] as ChannelRow[];
    expect(await ids({ scope: 'missing-badges', initialChannels: list })).toEqual(['a_1', 'x_1']);
    expect(await ids({ scope: 'dead-only', initialChannels: list })).toEqual(['x_2']);
    expect(await ids({ scope: 'failover', initialChannels: list })).toEqual(['a_1', 'a_3']);
  });
});

describe('the probe inputs', () => {
  const xtream: ProbeSource = { id: 'x', type: 'xtream', url: 'http://127.0.0.1:7/', username: 'me@home', password: 'p/w d' };

  it('builds the Xtream live link when the channel has none', () => {
    const input = probeInput({ stream_id: 'x_1234', source_id: 'x', name: 'One', alias: 'Uno', direct_url: '' }, xtream, '');
    expect(input).toMatchObject({ url: 'http://127.0.0.1:7/live/me%40home/p%2Fw%20d/1234.ts', name: 'Uno', user_agent: FALLBACK_USER_AGENT });
  });

  it('keeps a channel link that is already an address, and takes the first category', () => {
    const channel = { stream_id: 'x_9', source_id: 'x', name: 'Nine', direct_url: 'http://127.0.0.1:6/9.ts', category_ids: '["c2","c3"]' };
    expect(probeInput(channel, { ...xtream, user_agent: 'Own/2' }, 'Global/1')).toMatchObject({
      url: 'http://127.0.0.1:6/9.ts', category_id: 'c2', user_agent: 'Own/2',
    });
    expect(probeInput(channel, xtream, 'Global/1').user_agent).toBe('Global/1');
  });

  it('hands a portal channel to the portal and takes its address and user agent', async () => {
    const portal: ProbeSource = { id: 'p', type: 'stalker', url: 'http://127.0.0.1:5/c/' };
    const inputs = await buildProbeInputs(
      [{ stream_id: 'p_7', source_id: 'p', name: 'Seven', direct_url: 'stalker_7' }, { stream_id: 'a_1', source_id: 'a', name: 'A', direct_url: 'http://127.0.0.1:9/a_1.ts' }],
      new Map([['p', portal], ['a', SOURCES[0]]]),
      '',
    );
    expect(resolved.calls).toEqual([['p', 'stalker_7']]);
    expect(inputs.map((i) => [i.url, i.user_agent])).toEqual([
      ['http://127.0.0.1:8/portal/stalker_7.ts', 'Portal-Agent/1'],
      ['http://127.0.0.1:9/a_1.ts', FALLBACK_USER_AGENT],
    ]);
  });
});
