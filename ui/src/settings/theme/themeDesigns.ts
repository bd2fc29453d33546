// The rules of saved custom designs: what an imported design may bring in,
// the ids and names they get, and the font formats by file name. A shared
// design is a file from anyone: only the configuration's known fields are
// kept, each checked as the editor would have written it.
import { defaultCustomThemeConfig, type CustomThemeConfig } from '../../common/settings/defaults';
import { isSafeColour } from '../../theme/colors';
import { CUSTOM_THEME_RANGES } from '../../theme/customTheme';

/** A saved design: a configuration with its id and the user's name for it. */
export type SavedTheme = Partial<CustomThemeConfig> & { id: string; themeName?: string };

/** Larger than any design the editor writes by far; a bigger text is not one. */
export const MAX_THEME_DOCUMENT_BYTES = 64 * 1024;
export const MAX_THEME_NAME_LENGTH = 80;

const COLOUR_FIELDS = [
  'backgroundColor', 'gradientStart', 'gradientColor4', 'gradientMiddle', 'gradientColor5', 'gradientEnd',
  'accentColor', 'textColor', 'textSecondaryColor', 'surfaceColor', 'surfaceBorderColor',
  'customBlob1', 'customBlob2', 'customBlob3', 'customBlob4',
] as const;
const BOOLEAN_FIELDS = ['oledBlack', 'showGlassBlobs'] as const;
const NUMBER_FIELDS = Object.keys(CUSTOM_THEME_RANGES) as (keyof typeof CUSTOM_THEME_RANGES)[];

const SAVED_ID = /^custom-\d+$/;

export type ThemeImportFailure = 'invalid' | 'missingBackgroundType' | 'notJson';

export class ThemeImportError extends Error {
  constructor(readonly reason: ThemeImportFailure) {
    super(reason);
    this.name = 'ThemeImportError';
  }
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * Every known field of a configuration from anywhere: a colour that is not a
 * plain colour notation, a number off its range or of another type takes the
 * field's default (the 25% and 75% stops default to the start and end).
 */
export function cleanThemeConfig(raw: Record<string, unknown>): Omit<CustomThemeConfig, 'fontFamily'> {
  const { fontFamily: _unused, ...defaults } = defaultCustomThemeConfig();
  const out: Record<string, unknown> = { ...defaults };
  out.backgroundType = raw.backgroundType === 'gradient' ? 'gradient' : 'solid';
  for (const field of COLOUR_FIELDS) {
    if (isSafeColour(raw[field])) out[field] = (raw[field] as string).trim();
  }
  if (!isSafeColour(raw.gradientColor4)) out.gradientColor4 = out.gradientStart;
  if (!isSafeColour(raw.gradientColor5)) out.gradientColor5 = out.gradientEnd;
  for (const field of NUMBER_FIELDS) {
    const value = raw[field];
    if (typeof value !== 'number' || !Number.isFinite(value)) continue;
    const [low, high] = CUSTOM_THEME_RANGES[field];
    out[field] = Math.min(high, Math.max(low, value));
  }
  for (const field of BOOLEAN_FIELDS) {
    if (typeof raw[field] === 'boolean') out[field] = raw[field];
  }
  return out as Omit<CustomThemeConfig, 'fontFamily'>;
}

/** "custom-" and a time in milliseconds, later than every id in `taken`. */
export function newThemeId(now: number, taken: readonly SavedTheme[]): string {
  let time = Math.floor(now);
  const used = new Set(taken.map((entry) => entry.id));
  while (used.has(`custom-${time}`)) time += 1;
  return `custom-${time}`;
}

function cutName(name: string): string {
  return [...name].slice(0, MAX_THEME_NAME_LENGTH).join('');
}

/** The current configuration's known fields saved under `name` (trimmed), at the end of the list. */
export function withSavedDesign(
  list: readonly SavedTheme[],
  config: Record<string, unknown>,
  name: string,
  now: number,
): SavedTheme[] {
  return [...list, { ...cleanThemeConfig(config), id: newThemeId(now, list), themeName: cutName(name.trim()) }];
}

export function withoutDesign(list: readonly SavedTheme[], id: string): SavedTheme[] {
  return list.filter((entry) => entry.id !== id);
}

/** The stored list as designs; anything that is no object is left out. */
export function savedDesigns(value: unknown): SavedTheme[] {
  return Array.isArray(value) ? value.filter((entry): entry is SavedTheme => isPlainObject(entry)) : [];
}

/**
 * A shared design's text as a design to save. `fallbackName` names it when
 * it has no name of its own. Its own id is kept when it has the saved form
 * and no saved design has it yet.
 */
export function parseThemeDocument(
  text: string,
  fallbackName: string,
  now: number,
  taken: readonly SavedTheme[],
): SavedTheme {
  if (new TextEncoder().encode(text).length > MAX_THEME_DOCUMENT_BYTES) throw new ThemeImportError('invalid');
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new ThemeImportError('notJson');
  }
  if (!isPlainObject(parsed)) throw new ThemeImportError('invalid');
  if (parsed.backgroundType === undefined || parsed.backgroundType === null) {
    throw new ThemeImportError('missingBackgroundType');
  }
  const ownId = typeof parsed.id === 'string' && SAVED_ID.test(parsed.id) ? parsed.id : null;
  const id = ownId !== null && !taken.some((entry) => entry.id === ownId) ? ownId : newThemeId(now, taken);
  const ownName = typeof parsed.themeName === 'string' ? parsed.themeName.trim() : '';
  return { ...cleanThemeConfig(parsed), id, themeName: cutName(ownName !== '' ? ownName : fallbackName) };
}

/** A design's file name without its ".json". */
export function designNameFromFile(fileName: string): string {
  const last = fileName.split(/[\\/]/).pop() ?? '';
  return last.replace(/\.json$/i, '');
}

/** The file a design is shared as: its name, or "custom-theme", with ".json". */
export function designFileName(entry: SavedTheme): string {
  const name = typeof entry.themeName === 'string' ? entry.themeName.trim() : '';
  // The desktop's save dialog takes the name as a proposal; no folder may ride along.
  const safe = name.replace(/[\\/:*?"<>|\u0000-\u001f]/g, '_');
  return `${safe === '' ? 'custom-theme' : safe}.json`;
}

export function designJson(entry: SavedTheme): string {
  return JSON.stringify(entry, null, 2);
}

export type FontFormat = 'truetype' | 'opentype' | 'woff' | 'woff2';

/** The font-face format of a font file by its name. */
export function fontFormat(fileName: string): FontFormat {
  const name = fileName.toLowerCase();
  if (name.endsWith('.ttf')) return 'truetype';
  if (name.endsWith('.otf')) return 'opentype';
  if (name.endsWith('.woff')) return 'woff';
  return 'woff2';
}
