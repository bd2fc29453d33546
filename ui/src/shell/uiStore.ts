// The page's shared interface state that is not a user setting: what each
// browser screen has selected, sync progress, guide presentation choices and
// the navigation stacks of the add-on and Nuvio screens. It outlives view
// changes but not the page. Each feature keeps its own slice in its folder;
// the store is their union, and a new screen adds its slice here.
import { create, type StateCreator } from 'zustand';
import { createNuvioUISlice, type NuvioUIState } from '../addons/nuvioSlice';
import { createStremioUISlice, type StremioUIState } from '../addons/stremioSlice';
import { createGuideUISlice, type GuideUIState } from '../guide/uiSlice';
import { createSyncUISlice, type SyncUIState } from '../sources/uiSlice';
import { createSportsUISlice, type SportsUIState } from '../sports/uiSlice';
import { createVodUISlice, type VodUIState } from '../vod/uiSlice';

/** The shell's own part: the title bar's hidden buttons. */
interface ShellUIState {
  navHiddenTabs: string[];
  setNavHiddenTabs(value: string[]): void;
}

export type UIState = ShellUIState & VodUIState & SportsUIState & SyncUIState & GuideUIState & StremioUIState & NuvioUIState;

/** One feature's part of the store; it may read and set the whole state. */
export type UISlice<T> = StateCreator<UIState, [], [], T>;

const createShellUISlice: UISlice<ShellUIState> = (set) => ({
  navHiddenTabs: [],
  setNavHiddenTabs: (value) => set({ navHiddenTabs: value }),
});

export const useUIStore = create<UIState>()((...store) => ({
  ...createShellUISlice(...store),
  ...createVodUISlice(...store),
  ...createSportsUISlice(...store),
  ...createSyncUISlice(...store),
  ...createGuideUISlice(...store),
  ...createStremioUISlice(...store),
  ...createNuvioUISlice(...store),
}));

// A component subscribes to one field or action, so that a change elsewhere in
// the store does not draw it again: `useUIStore((state) => state.field)`, or
// one of these named selectors.
export const useCategorySortOrder = () => useUIStore((state) => state.categorySortOrder);
export const useEpgClockFormat = () => useUIStore((state) => state.epgClockFormat);
export const useEpgThreeColumn = () => useUIStore((state) => state.epgThreeColumn);
export const useIncludeAllChannelsToPlaylist = () => useUIStore((state) => state.includeAllChannelsToPlaylist);
