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
  /** The person page open on each page, above its content. */
  moviesSelectedPerson: string | number | null;
  seriesSelectedPerson: string | number | null;
  setMoviesSelectedCategory(value: unknown): void;
  setMoviesSelectedItem(value: unknown): void;
  setMoviesSearchQuery(value: string): void;
  setSeriesSelectedCategory(value: unknown): void;
  setSeriesSelectedItem(value: unknown): void;
  setSeriesSearchQuery(value: string): void;
  setSeriesSelectedSeason(value: number | undefined): void;
  setMoviesSelectedPerson(value: string | number | null): void;
  setSeriesSelectedPerson(value: string | number | null): void;
}

const createVodUISlice: StateCreator<VodUIState> = (set) => ({
  moviesSelectedCategory: null,
  moviesSelectedItem: null,
  moviesSearchQuery: '',
  seriesSelectedCategory: null,
  seriesSelectedItem: null,
  seriesSearchQuery: '',
  seriesSelectedSeason: undefined,
  moviesSelectedPerson: null,
  seriesSelectedPerson: null,
  setMoviesSelectedCategory: (value) => set({ moviesSelectedCategory: value }),
  setMoviesSelectedItem: (value) => set({ moviesSelectedItem: value }),
  setMoviesSearchQuery: (value) => set({ moviesSearchQuery: value }),
  setSeriesSelectedCategory: (value) => set({ seriesSelectedCategory: value }),
  setSeriesSelectedItem: (value) => set({ seriesSelectedItem: value }),
  setSeriesSearchQuery: (value) => set({ seriesSearchQuery: value }),
  setSeriesSelectedSeason: (value) => set({ seriesSelectedSeason: value }),
  setMoviesSelectedPerson: (value) => set({ moviesSelectedPerson: value }),
  setSeriesSelectedPerson: (value) => set({ seriesSelectedPerson: value }),
});

export const useVodUI = create<VodUIState>()(createVodUISlice);
