export interface PresetEntry {
  id: string;
  accent: string;
  background: string[];
  preview: string[];
}
export const THEME_TOKENS: string[];
export const PRESET_CATALOGUE: PresetEntry[];
export const BEGIN: string;
export const END: string;
export function presetTokens(p: PresetEntry): Record<string, string>;
export function renderThemeTokens(): string;
export function spliceThemeTokens(css: string): string;
