// What the movies and series browsers have selected, kept across view changes.
import { create, type StateCreator } from 'zustand';

export interface VodUIState {
  moviesSelectedCategory: unknown;
  moviesSelectedItem: unknown;
  moviesSearchQuery: string;
  seriesSelectedCategory: unknown;
  seriesSelectedItem: unknown;
  seriesSearchQuery: string;
  seriesSelectedSeason: number | undefined;
  setMoviesSelectedCategory(value: unknown): void;
  setMoviesSelectedItem(value: unknown): void;
  setMoviesSearchQuery(value: string): void;
  setSeriesSelectedCategory(value: unknown): void;
  setSeriesSelectedItem(value: unknown): void;
  setSeriesSearchQuery(value: string): void;
  setSeriesSelectedSeason(value: number | undefined): void;
}

const createVodUISlice: StateCreator<VodUIState> = (set) => ({
  moviesSelectedCategory: null,
  moviesSelectedItem: null,
  moviesSearchQuery: '',
  seriesSelectedCategory: null,
  seriesSelectedItem: null,
  seriesSearchQuery: '',
  seriesSelectedSeason: undefined,
  setMoviesSelectedCategory: (value) => set({ moviesSelectedCategory: value }),
  setMoviesSelectedItem: (value) => set({ moviesSelectedItem: value }),
  setMoviesSearchQuery: (value) => set({ moviesSearchQuery: value }),
  setSeriesSelectedCategory: (value) => set({ seriesSelectedCategory: value }),
  setSeriesSelectedItem: (value) => set({ seriesSelectedItem: value }),
  setSeriesSearchQuery: (value) => set({ seriesSearchQuery: value }),
  setSeriesSelectedSeason: (value) => set({ seriesSelectedSeason: value }),
});

export const useVodUI = create<VodUIState>()(createVodUISlice);
