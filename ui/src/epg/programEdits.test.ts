// @vitest-environment node
import { expect, it } from 'vitest';
import { useTestDatabase } from '../data/testing/testDatabase';
import { deleteProgramOverride, loadEditablePrograms, previewEpgChannelPrograms, restoreDeletedProgram, saveProgramOverride } from './programEdits';
import { openEpgCacheFile } from './testing/epgCacheFile';
import { guideRows } from './testing/guideRows';

const database = useTestDatabase();
const rows = guideRows(() => database.t);
const NOW = Date.UTC(2024, 2, 10, 12);
const at = (hours: number) => new Date(NOW + hours * 3_600_000).toISOString();

it('lists three days either side by the unshifted start, shown shifted, with edits, hidden and added programmes', async () => {
  rows.channel('a', 's1');
  rows.override('a', { shift: 2 });
  rows.program('a', at(-73), 'too early');
  rows.program('a', at(-71), 'early', 's1', at(-70));
  rows.program('a', at(71), 'shifted past the range', 's1', at(72));
  rows.program('a', at(73), 'too late');
  rows.program('a', at(0), 'noon', 's1', at(1));
  rows.program('b', at(0), 'another channel');
  await saveProgramOverride({ id: `a_${at(0)}`, stream_id: 'a', title: 'Edited noon', is_deleted: true });
  await saveProgramOverride({ id: 'mine', stream_id: 'a', title: 'My show', start: at(5), end: at(6), is_custom: true });
  await saveProgramOverride({ id: 'mine-late', stream_id: 'a', title: 'Too late', start: at(80), end: at(81), is_custom: true });
  const list = await loadEditablePrograms('a', 3, NOW);
  expect(list.map((p) => [p.title, p.start, p.has_override, p.is_deleted, p.is_custom])).toEqual([
    ['early', '2024-03-07T15:00:00Z', false, false, false],
    ['Edited noon', '2024-03-10T14:00:00Z', true, true, false],
    ['My show', at(5), false, false, true],
    ['shifted past the range', '2024-03-13T13:00:00Z', false, false, false],
  ]);
  expect(list[0]).toMatchObject({ id: `a_${at(-71)}`, stream_id: 'a', subtitle: '', description: '', end: '2024-03-07T16:00:00Z', source_id: 's1' });
});

it('edits, hides, restores and removes programmes', async () => {
  rows.program('a', at(0), 'noon');
  await saveProgramOverride({ id: `a_${at(0)}`, stream_id: 'a', is_deleted: true });
  expect(await loadEditablePrograms('a', 3, NOW)).toMatchObject([{ title: 'noon', is_deleted: true, has_override: true }]);
  await restoreDeletedProgram(`a_${at(0)}`);
  expect(await loadEditablePrograms('a', 3, NOW)).toMatchObject([{ is_deleted: false, has_override: true }]);
  await deleteProgramOverride(`a_${at(0)}`);
  expect(await loadEditablePrograms('a', 3, NOW)).toMatchObject([{ has_override: false }]);
  expect(rows.all('SELECT * FROM epg_program_overrides')).toEqual([]);
});

it('previews a cache’s programmes of an EPG id, or the carrying channel’s list', async () => {
  const cache = openEpgCacheFile('L1');
  cache.program('cine.us', at(2), 'late');
  cache.program('cine.us', at(1), 'film');
  rows.channel('b', 's1', 'one.uk');
  rows.program('b', at(0), 'news');
  expect((await previewEpgChannelPrograms('cine.us', 3, 'global_epg_L1', NOW)).map((p) => [p.title, p.source_id, p.has_override])).toEqual([
    ['film', 'global_epg_L1', false],
    ['late', 'global_epg_L1', false],
  ]);
  expect(await previewEpgChannelPrograms('cine.us', 3, 'global_epg_L9', NOW)).toEqual([]);
  expect((await previewEpgChannelPrograms('one.uk', 3, 's1', NOW)).map((p) => p.title)).toEqual(['news']);
  expect(await previewEpgChannelPrograms('nobody', 3, 's1', NOW)).toEqual([]);
});
