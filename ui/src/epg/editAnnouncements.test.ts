// @vitest-environment node
// What the EPG editors' operations announce on the change bus, in order: the
// live queries of the guide, the channel lists and the editors re-run from it.
import { expect, it } from 'vitest';
import { useTestDatabase } from '../data/testing/testDatabase';
import { applyEpgMappingPrograms, resetChannelEpg, undoEpgMapping, undoEpgMappings } from './epgMatches';
import { clearFeedPin, clearFeedPinsForChannels, clearFeedPinsForSource, clearFeedPinsToFeed } from './feedPinClearing';
import { saveEpgOverride, saveLogoStyleOverrides } from './overrides';
import { deleteProgramOverride, restoreDeletedProgram, saveProgramOverride } from './programEdits';
import { guideRows } from './testing/guideRows';

const database = useTestDatabase(() => {
  rows.channel('a', 's1');
  rows.channel('b', 's1', 'one.uk');
  rows.override('a', { epg: 'one.uk', pin: 's2', background: 'dark' });
  rows.override('c', { background: 'dark' });
  rows.program('b', '2024-03-01T10:00:00.000Z');
  rows.run("INSERT INTO epg_program_overrides (id, stream_id, is_deleted) VALUES ('p', 'a', 1)");
});
const rows = guideRows(() => database.t);

const OVERRIDES = 'epg_channel_overrides';
const EDITS = 'epg_program_overrides';
const PINS_CLEARED = [[OVERRIDES, 'update'], ['channels', 'update']];
const PROGRAMS_REPLACED = [['programs', 'clear'], ['programs', 'add']];

it.each<[string, () => Promise<unknown>, string[][]]>([
  ['saveEpgOverride', () => saveEpgOverride({ stream_id: 'a', epg_channel_id: 'two.uk' }), [[OVERRIDES, 'update'], ['programs', 'update'], ['channels', 'update']]],
  [
    'saveLogoStyleOverrides',
    () => saveLogoStyleOverrides([{ streamId: 'c', logoBackground: 'auto' }, { streamId: 'a', logoPadding: '4px' }]),
    [[OVERRIDES, 'delete'], [OVERRIDES, 'update'], ['channels', 'update']],
  ],
  ['clearFeedPin', () => clearFeedPin('a'), PINS_CLEARED],
  ['clearFeedPinsForSource', () => clearFeedPinsForSource('s1'), PINS_CLEARED],
  ['clearFeedPinsToFeed', () => clearFeedPinsToFeed('s2'), PINS_CLEARED],
  ['clearFeedPinsForChannels', () => clearFeedPinsForChannels(['a']), PINS_CLEARED],
  ['clearFeedPinsToFeed, nothing pinned there', () => clearFeedPinsToFeed('s9'), []],
  ['applyEpgMappingPrograms', () => applyEpgMappingPrograms('a', 'one.uk'), PROGRAMS_REPLACED],
  ['undoEpgMapping, record restored', () => undoEpgMapping('a', 'one.uk', { feedSourceId: 's2' }), [[OVERRIDES, 'update'], ['channels', 'update'], ...PROGRAMS_REPLACED]],
  ['undoEpgMapping, row deleted', () => undoEpgMapping('a', 'one.uk', null), [[OVERRIDES, 'delete'], ['channels', 'update'], ...PROGRAMS_REPLACED]],
  ['undoEpgMappings', () => undoEpgMappings([{ streamId: 'a', epgChannelId: 'one.uk', prior: { logoBackground: 'dark' } }, { streamId: 'c', epgChannelId: 'x' }]), [[OVERRIDES, 'update'], ['channels', 'update'], ...PROGRAMS_REPLACED]],
  ['resetChannelEpg', () => resetChannelEpg('a'), [[OVERRIDES, 'delete'], [EDITS, 'delete'], ...PROGRAMS_REPLACED]],
  ['saveProgramOverride', () => saveProgramOverride({ id: 'q', stream_id: 'a', title: 'mine' }), [[EDITS, 'update'], ['programs', 'update']]],
  ['restoreDeletedProgram', () => restoreDeletedProgram('p'), [[EDITS, 'update'], ['programs', 'update']]],
  ['deleteProgramOverride', () => deleteProgramOverride('p'), [[EDITS, 'delete'], ['programs', 'update']]],
])('%s announces its changes in order', async (_name, run, expected) => {
  await run();
  expect(database.heard.map((change) => [change.tableName, change.type])).toEqual(expected);
});
