export interface PresetEntry {
  id: string;
  accent: string;
  background: string[];
  preview: string[];
}
export const PRESET_CATALOGUE: readonly PresetEntry[];
