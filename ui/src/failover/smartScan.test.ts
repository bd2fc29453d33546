import { describe, expect, it } from 'vitest';
import { db } from '../data/database';
import { useTestDatabase } from '../data/testing/testDatabase';
import { addFailoverMembers, createFailoverGroup } from '.';
import { listClusterCandidates, proposeFailoverGroups, suggestBackupStreams } from './smartScan';

const CHANNELS: [string, string, string, string[]?][] = [
  ['a1', 'a', 'US | ESPN HD'],
  ['b1', 'b', '[US] ESPN FHD'],
  ['a2', 'a', 'CNN East'],
  ['b2', 'b', 'CNN East'],
  ['a3', 'a', 'CNN West'],
  ['b3', 'b', 'CNN West'],
  ['a4', 'a', 'CNN'],
  ['a5', 'a', 'HBO'],
  ['b5', 'b', 'HBO HD'],
  ['a6', 'a', '4K'],
  ['b6', 'b', '4K'],
  ['a7', 'a', 'E'],
  ['b7', 'b', 'E'],
  ['off1', 'off', 'HBO'],
  ['hid', 'b', 'ESPN', ['b_hidden']],
];

useTestDatabase(async () => {
  window.storage = {
    getSources: async () => ({ success: true, data: [{ id: 'a' }, { id: 'b' }, { id: 'off', enabled: false }] }),
  } as unknown as typeof window.storage;
  await db.categories.bulkAdd([
    { category_id: 'b_news', category_name: 'News', source_id: 'b' },
    { category_id: 'b_hidden', category_name: 'Hidden', source_id: 'b', enabled: false },
  ]);
  await db.channels.bulkAdd(CHANNELS.map(([stream_id, source_id, name, category_ids]) => ({ stream_id, source_id, name, category_ids: category_ids ?? ['b_news'] })));
});

const summary = (result: Awaited<ReturnType<typeof proposeFailoverGroups>>) =>
  result.groups.map((group) => `${group.name}: ${group.channels.map((c) => c.channel.stream_id).join(' ')}`);

describe('the smart scan', () => {
  it('leaves out channels of disabled sources and of hidden categories', async () => {
    const ids = (await listClusterCandidates()).map((c) => c.stream_id);
    expect(ids).not.toContain('off1');
    expect(ids).not.toContain('hid');
    expect((await listClusterCandidates({ sourceIds: ['a'] })).every((c) => c.source_id === 'a')).toBe(true);
  });

  it('groups east with unlabelled feeds by default, keeps west apart, ranks by quality and never clusters empty or one-letter names', async () => {
    expect(summary(await proposeFailoverGroups())).toEqual([
      'Cnn: a2 a4 b2',
      'Cnn (West): a3 b3',
      'Espn: b1 a1',
      'Hbo: b5 a5',
    ]);
  });

  it('names east and west groups apart in strict separation', async () => {
    const names = (await proposeFailoverGroups({ feedMode: 'strict_separate' })).groups.map((group) => group.name);
    expect(names).toEqual(['Cnn (East)', 'Cnn (West)', 'Espn', 'Hbo']);
  });

  it('drops proposals below the minimum confidence by their real pair scores', async () => {
    const result = await proposeFailoverGroups({ minConfidence: 0.99 });
    expect(result.groups).toEqual([]);
    const loose = await proposeFailoverGroups({ minConfidence: 0.97 });
    expect(summary(loose)).toEqual(['Cnn: a2 a4 b2', 'Cnn (West): a3 b3']);
    expect((await proposeFailoverGroups()).groups.find((group) => group.name === 'Espn')?.confidence).toBe(0.96);
  });

  it('keeps quality variants apart when asked', async () => {
    expect(summary(await proposeFailoverGroups({ groupQualityVariants: false }))).toEqual(['Cnn SD: a2 a4 b2', 'Cnn SD (West): a3 b3']);
  });

  it('offers the rest of a cluster to the group that already holds one of its channels', async () => {
    const group = await createFailoverGroup('Sports');
    await addFailoverMembers(group, ['a1']);
    const result = await proposeFailoverGroups();
    expect(result.groups.map((g) => g.name)).not.toContain('Espn');
    expect(result.additions).toEqual([
      expect.objectContaining({ groupId: group, groupName: 'Sports', existingMemberCount: 1, candidates: [expect.objectContaining({ channel: expect.objectContaining({ stream_id: 'b1' }), reason: 'Identical Channel Feed' })] }),
    ]);
  });

  it('suggests backups best first', async () => {
    const suggestions = await suggestBackupStreams({ stream_id: 'a5', name: 'HBO', source_id: 'a', direct_url: '' });
    expect(suggestions.map((s) => [s.channel.stream_id, s.score])).toEqual([['b5', 0.96]]);
  });
});
