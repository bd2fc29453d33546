// The references a deleted source leaves outside the library rows.
import { describe, expect, it } from 'vitest';
import { useSettingsStore } from '../../settings/useSettingsStore';
import { purgeSourceReferences, withoutId } from './purgeSourceReferences';

describe('purgeSourceReferences', () => {
  it('drops the id at any depth of an order, and nothing else', () => {
    expect(withoutId({ live: ['a', 'b', ['a', 'c']], n: 3 }, 'a')).toEqual({ value: { live: ['b', ['c']], n: 3 }, removed: true });
    expect(withoutId(['ab', 'b'], 'a')).toEqual({ value: ['ab', 'b'], removed: false });
  });

  it('unpins the categories and folders of the source only', async () => {
    window.localStorage.setItem('zelmo:pinnedCategories', JSON.stringify(['s1:news', 's10:news', 's2:sport']));
    window.localStorage.setItem('zelmo:pinnedFolders', JSON.stringify(['s2:f']));
    const report = await purgeSourceReferences(' s1 ');
    expect(JSON.parse(window.localStorage.getItem('zelmo:pinnedCategories')!)).toEqual(['s10:news', 's2:sport']);
    expect(report.pinnedLists).toEqual(['zelmo:pinnedCategories']);
  });

  it("forgets the audio delays of the source's channels only", async () => {
    useSettingsStore.setState({ channelAudioDelays: { s1_s1_123: 0.5, s10_s10_123: -1, s2_s2_9: 0.2 } });
    const report = await purgeSourceReferences('s1');
    expect(report.audioDelays).toBe(1);
    expect(useSettingsStore.getState().channelAudioDelays).toEqual({ s10_s10_123: -1, s2_s2_9: 0.2 });
    expect((await purgeSourceReferences('s3')).audioDelays).toBe(0);
  });

  it('does nothing for a blank id', async () => {
    expect(await purgeSourceReferences('  ')).toEqual({ globalEpgLinks: 0, orderPrefs: [], favoriteOrderRemoved: false, logoOverrideRemoved: false, audioDelays: 0, pinnedLists: [] });
  });
});
