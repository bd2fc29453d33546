// The sports hub's tab, league and chosen channels.
import { create, type StateCreator } from 'zustand';

export interface SportsUIState {
  sportsSelectedTab: string;
  sportsSelectedLeague: unknown;
  sportsSelectedChannels: Record<string, unknown>;
  setSportsSelectedTab(value: string): void;
  setSportsSelectedLeague(value: unknown): void;
  setSportsSelectedChannels(value: Record<string, unknown>): void;
  setSportsSelectedChannel(key: string, value: unknown): void;
}

const createSportsUISlice: StateCreator<SportsUIState> = (set, get) => ({
  sportsSelectedTab: 'live',
  sportsSelectedLeague: null,
  sportsSelectedChannels: {},
  setSportsSelectedTab: (value) => set({ sportsSelectedTab: value }),
  setSportsSelectedLeague: (value) => set({ sportsSelectedLeague: value }),
  setSportsSelectedChannels: (value) => set({ sportsSelectedChannels: value }),
  setSportsSelectedChannel: (key, value) =>
    set({ sportsSelectedChannels: { ...get().sportsSelectedChannels, [key]: value } }),
});

export const useSportsUI = create<SportsUIState>()(createSportsUISlice);
