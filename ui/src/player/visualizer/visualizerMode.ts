// The visualiser mode of the main player, kept in page storage; the player
// chrome, the full-window visualiser and the guide preview's picker share it.
import { create } from 'zustand';
import { readStoredText, writeStoredText } from '../../common/storage';
import { VISUALIZER_MODES, type VisualizerMode } from './visualizerRules';

export const VISUALIZER_MODE_KEY = 'zelmo_audio_visualizer_mode';

export function storedVisualizerMode(): VisualizerMode {
  const stored = readStoredText(VISUALIZER_MODE_KEY);
  return VISUALIZER_MODES.find((mode) => mode === stored) ?? 'spectrum';
}

interface VisualizerModeStore {
  mode: VisualizerMode;
  setMode(mode: VisualizerMode): void;
}

export const useVisualizerMode = create<VisualizerModeStore>()((set) => ({
  mode: storedVisualizerMode(),
  setMode: (mode) => {
    writeStoredText(VISUALIZER_MODE_KEY, mode);
    set({ mode });
  },
}));
