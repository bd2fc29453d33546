import type { PresetEntry } from '../src/theme/presetCatalogue.mjs';
export type { PresetEntry };
export { PRESET_CATALOGUE } from '../src/theme/presetCatalogue.mjs';
export const THEME_TOKENS: string[];
export const BEGIN: string;
export const END: string;
export function presetTokens(p: PresetEntry): Record<string, string>;
export function renderThemeTokens(): string;
export function spliceThemeTokens(css: string): string;
