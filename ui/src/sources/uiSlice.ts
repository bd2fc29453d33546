// The progress of a running synchronisation, written by the shell's auto-sync
// and the sync screens.
import { create, type StateCreator } from 'zustand';

export interface SyncProgress {
  done: number;
  total: number;
}

export interface SyncUIState {
  channelSyncing: boolean;
  vodSyncing: boolean;
  tmdbMatching: boolean;
  cacheClearing: boolean;
  syncStatusMessage: string | null;
  syncProgress: SyncProgress | null;
  setChannelSyncing(value: boolean): void;
  setVodSyncing(value: boolean): void;
  setTmdbMatching(value: boolean): void;
  setCacheClearing(value: boolean): void;
  setSyncStatusMessage(value: string | null): void;
  setSyncProgress(value: SyncProgress | null): void;
}

const createSyncUISlice: StateCreator<SyncUIState> = (set) => ({
  channelSyncing: false,
  vodSyncing: false,
  tmdbMatching: false,
  cacheClearing: false,
  syncStatusMessage: null,
  syncProgress: null,
  setChannelSyncing: (value) => set({ channelSyncing: value }),
  setVodSyncing: (value) => set({ vodSyncing: value }),
  setTmdbMatching: (value) => set({ tmdbMatching: value }),
  setCacheClearing: (value) => set({ cacheClearing: value }),
  setSyncStatusMessage: (value) => set({ syncStatusMessage: value }),
  setSyncProgress: (value) => set({ syncProgress: value }),
});

export const useSyncUI = create<SyncUIState>()(createSyncUISlice);
