// The interface state that more than one screen reads and that is not a user
// setting: the guide's presentation choices (the guide, the channel lists and
// search, the guide-link viewer and the sync all read them) and the title
// bar's hidden buttons. It outlives view changes but not the page. State that
// one feature alone reads lives in that feature's own store.
import { create, type StateCreator } from 'zustand';
import { createGuideUISlice, type GuideUIState } from './guideUISlice';

/** The shell's own part: the title bar's hidden buttons. */
interface ShellUIState {
  navHiddenTabs: string[];
  setNavHiddenTabs(value: string[]): void;
}

export type UIState = ShellUIState & GuideUIState;

/** One part of the store; it may read and set the whole state. */
export type UISlice<T> = StateCreator<UIState, [], [], T>;

const createShellUISlice: UISlice<ShellUIState> = (set) => ({
  navHiddenTabs: [],
  setNavHiddenTabs: (value) => set({ navHiddenTabs: value }),
});

export const useUIStore = create<UIState>()((...store) => ({
  ...createShellUISlice(...store),
  ...createGuideUISlice(...store),
}));

// A component subscribes to one field or action, so that a change elsewhere in
// the store does not draw it again: `useUIStore((state) => state.field)`, or
// one of these named selectors.
export const useCategorySortOrder = () => useUIStore((state) => state.categorySortOrder);
export const useEpgClockFormat = () => useUIStore((state) => state.epgClockFormat);
export const useEpgThreeColumn = () => useUIStore((state) => state.epgThreeColumn);
export const useIncludeAllChannelsToPlaylist = () => useUIStore((state) => state.includeAllChannelsToPlaylist);
