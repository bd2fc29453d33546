import { beforeEach, describe, expect, it, vi } from 'vitest';
import { db } from '../data/database';
import { useTestDatabase } from '../data/testing/testDatabase';
import { useSportsPrefsStore, useTeamChannelLinksStore } from '../sports';
import {
  addFailoverMember, addFailoverMembers, ALREADY_IN_GROUP, clearFailoverGroups, createFailoverGroup, createFailoverGroupsBulk,
  deleteEmptyFailoverGroups, deleteFailoverGroup, getFailoverCandidates, getFailoverGroupMembers, getFailoverPrimary,
  isFailoverGroupEmpty, listFailoverGroups, moveFailoverMember, removeFailoverMember, reorderFailoverMembers,
} from '.';

const database = useTestDatabase(async () => {
  window.storage = {
    getSources: async () => ({ success: true, data: [{ id: 's1' }, { id: 's2' }, { id: 'off', enabled: false }] }),
  } as unknown as typeof window.storage;
  useSportsPrefsStore.setState({ ...useSportsPrefsStore.getInitialState(), loaded: true });
  useTeamChannelLinksStore.setState({ ...useTeamChannelLinksStore.getInitialState() });
  await db.categories.bulkAdd([{ category_id: 's1_news', category_name: 'News', source_id: 's1' }]);
  await db.channels.bulkAdd([
    ...['a', 'b', 'c', 'd', 'e'].map((id) => ({ stream_id: id, name: `Channel ${id}`, source_id: 's1', category_ids: ['s1_news'] })),
    { stream_id: 'hidden', name: 'Hidden', source_id: 'off' },
    { stream_id: 'disabled', name: 'Disabled', source_id: 's2', enabled: false },
  ]);
});

const sql = <T>(text: string) => database.t.connection.raw.prepare(text).all() as T[];
const members = () => sql<{ group_id: string; stream_id: string; priority: number }>('SELECT group_id, stream_id, priority FROM failover_group_members ORDER BY group_id, priority');
const order = async (groupId: string) => (await getFailoverGroupMembers(groupId)).map((m) => `${m.stream_id}${m.priority}`);

describe('membership', () => {
  it('refuses a channel of another group, naming that group, and leaves a second add to its own group alone', async () => {
    const news = await createFailoverGroup('News');
    const sport = await createFailoverGroup('Sport');
    await addFailoverMembers(news, ['a', 'b', 'a']);
    await addFailoverMember(news, 'a');
    expect(await order(news)).toEqual(['a0', 'b1']);
    const refused = await addFailoverMember(sport, 'b').catch((error: unknown) => error);
    expect(refused).toMatchObject({
      code: ALREADY_IN_GROUP, existingGroupId: news, existingGroupName: 'News', streamId: 'b',
      message: 'Channel is already in failover group "News". Remove it first.',
    });
    await expect(addFailoverMembers(sport, ['c', 'a'])).rejects.toMatchObject({ code: ALREADY_IN_GROUP, streamId: 'a' });
    expect(await order(sport)).toEqual([]);
    await moveFailoverMember(sport, 'a');
    expect([await order(news), await order(sport)]).toEqual([['b0'], ['a0']]);
  });

  it('renumbers from 0 when the primary leaves', async () => {
    const group = await createFailoverGroup('G');
    await addFailoverMembers(group, ['a', 'b', 'c', 'd']);
    await removeFailoverMember('a');
    expect(await order(group)).toEqual(['b0', 'c1', 'd2']);
    expect(await getFailoverPrimary('d')).toMatchObject({ stream_id: 'b' });
  });
});

describe('creating groups in bulk', () => {
  it('creates the groups with members in the given order', async () => {
    const ids = await createFailoverGroupsBulk([{ name: 'One', streamIds: ['b', 'a'] }, { name: 'Empty', streamIds: [] }, { name: 'Two', streamIds: ['c'] }]);
    expect(ids).toHaveLength(2);
    expect([await order(ids[0]), await order(ids[1])]).toEqual([['b0', 'a1'], ['c0']]);
  });

  it.each([
    ['a channel named twice in the request', [{ name: 'One', streamIds: ['a'] }, { name: 'Two', streamIds: ['b', 'a'] }], { existingGroupId: '', existingGroupName: 'Two' }],
    ['a channel already in a group', [{ name: 'One', streamIds: ['c', 'e'] }], { existingGroupName: 'Old' }],
  ])('refuses %s before writing anything', async (_case, groups, refusal) => {
    await createFailoverGroupsBulk([{ name: 'Old', streamIds: ['e'] }]);
    const before = [sql('SELECT * FROM failover_groups'), members()];
    await expect(createFailoverGroupsBulk(groups)).rejects.toMatchObject({ code: ALREADY_IN_GROUP, ...refusal });
    expect([sql('SELECT * FROM failover_groups'), members()]).toEqual(before);
  });
});

describe('deleting groups', () => {
  it('keeps a group and its members when its deletion fails half-way', async () => {
    const group = await createFailoverGroup('Keep');
    await addFailoverMembers(group, ['a', 'b']);
    database.t.connection.raw.exec("CREATE TRIGGER refuse BEFORE DELETE ON failover_groups BEGIN SELECT RAISE(ABORT, 'refused'); END");
    await expect(deleteFailoverGroup(group)).rejects.toThrow('refused');
    expect(await order(group)).toEqual(['a0', 'b1']);
    database.t.connection.raw.exec('DROP TRIGGER refuse');
    await deleteFailoverGroup(group);
    expect([sql('SELECT * FROM failover_groups'), members()]).toEqual([[], []]);
  });

  it('counts hidden members by their rows: only groups without rows are empty', async () => {
    const visible = await createFailoverGroup('Visible');
    const hidden = await createFailoverGroup('Hidden');
    await createFailoverGroup('Empty');
    await addFailoverMembers(visible, ['a', 'gone']);
    await addFailoverMembers(hidden, ['hidden']);
    const summaries = new Map((await listFailoverGroups()).map((g) => [g.name, [g.memberCount, g.rawMemberCount, isFailoverGroupEmpty(g)]]));
    expect(Object.fromEntries(summaries)).toEqual({ Visible: [2, 2, false], Hidden: [0, 1, false], Empty: [0, 0, true] });
    expect(await getFailoverGroupMembers(hidden)).toEqual([]);
    expect(await deleteEmptyFailoverGroups()).toBe(1);
    expect((await listFailoverGroups()).map((g) => g.group_id).sort()).toEqual([visible, hidden].sort());
    expect(await deleteEmptyFailoverGroups([visible])).toBe(1);
    expect(members().map((m) => m.stream_id)).toEqual(['hidden']);
    expect(await clearFailoverGroups()).toBe(1);
  });
});

describe('reordering', () => {
  it('rewrites 700 priorities with 3 UPDATEs in one transaction', async () => {
    const group = await createFailoverGroup('Big');
    const ids = Array.from({ length: 700 }, (_, i) => `m${i}`);
    await addFailoverMembers(group, ids);
    const execute = vi.spyOn(database.t.connection, 'execute');
    await reorderFailoverMembers(group, [...ids].reverse());
    const statements = execute.mock.calls.map(([text]) => String(text).split(' ')[0]);
    expect(statements).toEqual(['BEGIN', 'UPDATE', 'UPDATE', 'UPDATE', 'COMMIT']);
    expect(members().slice(0, 2).map((m) => m.stream_id)).toEqual(['m699', 'm698']);
    execute.mockClear();
    await reorderFailoverMembers(group, ['m699']);
    expect(execute).not.toHaveBeenCalled();
  });
});

describe('where a dying stream goes next', () => {
  let group = '';
  beforeEach(async () => {
    group = await createFailoverGroup('Chain');
    await addFailoverMembers(group, ['a', 'hidden', 'b', 'disabled', 'c']);
  });

  it('answers the playable members after the channel, and none for the last', async () => {
    expect((await getFailoverCandidates('a')).map((c) => c.stream_id)).toEqual(['b', 'c']);
    expect((await getFailoverCandidates('b')).map((c) => c.stream_id)).toEqual(['c']);
    expect(await getFailoverCandidates('c')).toEqual([]);
    expect(await getFailoverPrimary('c')).toMatchObject({ stream_id: 'a' });
  });

  it('follows the team\'s linked channels for a channel in no group only while auto-swap is on', async () => {
    const links = useTeamChannelLinksStore.getState();
    for (const [stream_id, source_id] of [['d', 's1'], ['gone', 's2'], ['hidden', 'off'], ['e', 's1']]) {
      await links.linkTeam({ league_id: 'nba', team_id: '13', stream_id, channel_name: `Linked ${stream_id}`, source_id });
    }
    expect(await getFailoverCandidates('d')).toEqual([]);
    expect(await getFailoverPrimary('e')).toBeNull();

    useSportsPrefsStore.setState({ autoSwapDeadStreams: true });
    const next = await getFailoverCandidates('d');
    // The link of a switched-off source is skipped; one whose channel is gone plays by what the link recorded.
    expect(next.map((c) => [c.stream_id, c.name])).toEqual([['gone', 'Linked gone'], ['e', 'Channel e']]);
    expect(next[0]).toMatchObject({ source_id: 's2', stream_type: 'live', direct_url: '' });
    expect(await getFailoverPrimary('e')).toMatchObject({ stream_id: 'd', name: 'Channel d' });
    // A channel of a group keeps to its group.
    expect((await getFailoverCandidates('b')).map((c) => c.stream_id)).toEqual(['c']);
  });
});
