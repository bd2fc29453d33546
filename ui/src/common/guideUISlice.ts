// The channel list's and guide's presentation choices, a part of the shared
// interface store. The settings mirror
// holds the guide's layout for the first paint; the slice keeps it in step.
import { mergeIntoMirror, readMirror, type SettingsPatch } from './settings/settingsFile';
import { readStoredText, writeStoredText } from './storage';
import type { UISlice } from './uiStore';

export type EpgView = 'traditional' | 'alternate';

function mirror(): SettingsPatch {
  return readMirror() ?? {};
}

function initialEpgView(): EpgView {
  const value = mirror().epgView;
  return value === 'alternate' || value === 'traditional' ? value : 'traditional';
}

function initialEpgThreeColumn(): boolean {
  const stored = mirror();
  if (typeof stored.epgThreeColumn === 'boolean') return stored.epgThreeColumn;
  if (typeof stored.epgSmarters === 'boolean') return stored.epgSmarters;
  return false;
}

export function getInitialEpgThreeColumnRowLayout(): boolean {
  const value = mirror().epgThreeColumnRowLayout;
  return typeof value === 'boolean' ? value : false;
}

export function isThreeColumnRowActive(threeColumn: boolean, rowLayout: boolean): boolean {
  return threeColumn && rowLayout;
}

export function isVerticalPreviewLayoutActive(threeColumnOrAlternate: boolean, rowLayoutActive: boolean): boolean {
  return threeColumnOrAlternate && !rowLayoutActive;
}

export interface GuideUIState {
  channelSortOrder: string;
  channelSortOrderMigrated: boolean;
  categorySortOrder: string;
  epgView: EpgView;
  epgThreeColumn: boolean;
  epgThreeColumnRowLayout: boolean;
  epgVisibleHours: 'auto' | number;
  epgClockFormat: string;
  epgShowDate: boolean;
  includeAllChannelsToPlaylist: boolean;
  sidebarDragHotkey: string;
  epgHiddenButtons: string[];
  setChannelSortOrder(value: string): void;
  setChannelSortOrderMigrated(value: boolean): void;
  setCategorySortOrder(value: string): void;
  setEpgView(value: EpgView): void;
  setEpgThreeColumn(value: boolean): void;
  setEpgThreeColumnRowLayout(value: boolean): void;
  setEpgVisibleHours(value: 'auto' | number): void;
  setEpgClockFormat(value: string): void;
  setEpgShowDate(value: boolean): void;
  setIncludeAllChannelsToPlaylist(value: boolean): void;
  setSidebarDragHotkey(value: string): void;
  setEpgHiddenButtons(value: string[]): void;
}

export const createGuideUISlice: UISlice<GuideUIState> = (set) => ({
  channelSortOrder: 'provider',
  channelSortOrderMigrated: false,
  categorySortOrder: 'default',
  epgView: initialEpgView(),
  epgThreeColumn: initialEpgThreeColumn(),
  epgThreeColumnRowLayout: getInitialEpgThreeColumnRowLayout(),
  epgVisibleHours: 'auto',
  epgClockFormat: '12h',
  epgShowDate: false,
  includeAllChannelsToPlaylist: false,
  sidebarDragHotkey: readStoredText('sidebar_drag_hotkey') ?? 'Control',
  epgHiddenButtons: [],
  setChannelSortOrder: (value) => set({ channelSortOrder: value }),
  setChannelSortOrderMigrated: (value) => set({ channelSortOrderMigrated: value }),
  setCategorySortOrder: (value) => set({ categorySortOrder: value }),
  setEpgView: (value) => {
    mergeIntoMirror({ epgView: value });
    set({ epgView: value });
  },
  setEpgThreeColumn: (value) => {
    mergeIntoMirror({ epgThreeColumn: value });
    set({ epgThreeColumn: value });
  },
  setEpgThreeColumnRowLayout: (value) => {
    mergeIntoMirror({ epgThreeColumnRowLayout: value });
    set({ epgThreeColumnRowLayout: value });
  },
  setEpgVisibleHours: (value) => set({ epgVisibleHours: value }),
  setEpgClockFormat: (value) => set({ epgClockFormat: value }),
  setEpgShowDate: (value) => set({ epgShowDate: value }),
  setIncludeAllChannelsToPlaylist: (value) => set({ includeAllChannelsToPlaylist: value }),
  setSidebarDragHotkey: (value) => {
    writeStoredText('sidebar_drag_hotkey', value);
    set({ sidebarDragHotkey: value });
  },
  setEpgHiddenButtons: (value) => set({ epgHiddenButtons: value }),
});
