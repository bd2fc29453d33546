import { afterEach, describe, expect, it, vi } from 'vitest';
import { CUSTOMIZED_SORT_KEY, SORT_OVERRIDES_EVENT, getCustomizedCategorySortSources, isCategorySortCustomized, setCategorySortCustomized } from './categorySortOverrides';
import { addToRecentChannels, clearRecentChannels, getRecentChannels, onRecentChannelsUpdate } from './recentChannels';

afterEach(() => window.localStorage.clear());

describe('recent channels', () => {
  it('keeps ten, newest first, moves a repeated channel to the front and tells its listeners', () => {
    const heard = vi.fn();
    const stop = onRecentChannelsUpdate(heard);
    for (let i = 1; i <= 11; i++) addToRecentChannels({ stream_id: `s_${i}`, name: `C${i}` });
    addToRecentChannels({ stream_id: 's_5', name: 'C5' });
    expect(getRecentChannels().map((e) => e.streamId)).toEqual(['s_5', 's_11', 's_10', 's_9', 's_8', 's_7', 's_6', 's_4', 's_3', 's_2']);
    expect(heard).toHaveBeenCalledTimes(12);
    clearRecentChannels();
    expect(getRecentChannels()).toEqual([]);
    stop();
    addToRecentChannels({ stream_id: 's_1', name: 'C1' });
    expect(heard).toHaveBeenCalledTimes(13);
  });

  it('reads an unreadable list as empty', () => {
    window.localStorage.setItem('zelmo_recent_channels', '{broken');
    expect(getRecentChannels()).toEqual([]);
  });
});

describe('customised category orders', () => {
  it('adds an owner once, removes it, and announces every change', () => {
    const heard = vi.fn();
    window.addEventListener(SORT_OVERRIDES_EVENT, heard);
    setCategorySortCustomized('src1', true);
    setCategorySortCustomized('playlist:p1', true);
    setCategorySortCustomized('src1', true);
    expect(getCustomizedCategorySortSources()).toEqual(['src1', 'playlist:p1']);
    setCategorySortCustomized('src1', false);
    expect([isCategorySortCustomized('src1'), isCategorySortCustomized('playlist:p1')]).toEqual([false, true]);
    expect(heard).toHaveBeenCalledTimes(4);
    window.removeEventListener(SORT_OVERRIDES_EVENT, heard);
    window.localStorage.setItem(CUSTOMIZED_SORT_KEY, 'not json');
    expect(getCustomizedCategorySortSources()).toEqual([]);
  });
});
