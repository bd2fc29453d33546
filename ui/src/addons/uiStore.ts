// The add-on and Nuvio screens' own state: what each shows and the way back.
import { create } from 'zustand';
import { createNuvioUISlice, type NuvioUIState } from './nuvioSlice';
import { createStremioUISlice, type StremioUIState } from './stremioSlice';

export type AddonsUIState = StremioUIState & NuvioUIState;

export const useAddonsUI = create<AddonsUIState>()((set, get, store) => ({
  ...createStremioUISlice(set, get, store),
  ...createNuvioUISlice(set, get, store),
}));
