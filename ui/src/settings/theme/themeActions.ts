// What the Theme tab does: each change goes through the settings store, which
// sets it at once (the theme runtime repaints) and queues the settings write.
// Files come and go only through the desktop's own dialogs: the page never
// names a path the user did not pick.
import { openDialog, saveDialog, type DialogFilter } from '../../bridge/dialog';
import { readFile, readTextFile, stat, writeTextFile } from '../../bridge/fs';
import { CustomFontTooLargeError, MAX_CUSTOM_FONT_BYTES } from '../../common/settings/customFont';
import { defaultCustomThemeConfig, type CustomThemeConfig } from '../../common/settings/defaults';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { addToast } from '../../common/toastStore';
import { captureCurrentThemeConfig, capturePresetConfig } from '../../theme/captureTheme';
import {
  cleanThemeConfig,
  designFileName,
  designJson,
  designNameFromFile,
  fontFormat,
  MAX_THEME_DOCUMENT_BYTES,
  parseThemeDocument,
  savedDesigns,
  ThemeImportError,
  withoutDesign,
  withSavedDesign,
  type SavedTheme,
} from './themeDesigns';

const store = () => useSettingsStore.getState();

const JSON_FILTER: DialogFilter = { name: 'JSON', extensions: ['json'] };
const FONT_FILTER: DialogFilter = { name: 'Fonts', extensions: ['ttf', 'otf', 'woff', 'woff2'] };

export function chooseTheme(id: string): void {
  store().setTheme(id);
}

export function changeCustomTheme(patch: Partial<CustomThemeConfig>): void {
  store().updateCustomThemeConfig(patch);
}

/** The theme on screen becomes the custom theme, which becomes the active one. */
export function startCustomTheme(): void {
  const { theme } = store();
  changeCustomTheme(captureCurrentThemeConfig(String(theme)));
  chooseTheme('custom');
}

export function copyPresetIntoCustomTheme(presetId: string): void {
  changeCustomTheme(capturePresetConfig(presetId));
  if (store().theme !== 'custom') chooseTheme('custom');
}

export function resetCustomTheme(): void {
  const { fontFamily: _kept, ...defaults } = defaultCustomThemeConfig();
  changeCustomTheme(defaults);
}

export function storedDesigns(): SavedTheme[] {
  return savedDesigns(store().savedCustomThemes);
}

export function saveCurrentDesign(name: string): void {
  store().setSavedCustomThemes(withSavedDesign(storedDesigns(), store().customThemeConfig, name, Date.now()));
}

export function loadDesign(entry: SavedTheme): void {
  changeCustomTheme(cleanThemeConfig(entry));
  chooseTheme('custom');
}

export function deleteDesign(id: string): void {
  store().setSavedCustomThemes(withoutDesign(storedDesigns(), id));
}

/** Adds a shared design and makes it the active custom theme; throws `ThemeImportError`. */
export function importDesign(text: string, fallbackName: string): SavedTheme {
  const list = storedDesigns();
  const entry = parseThemeDocument(text, fallbackName, Date.now(), list);
  store().setSavedCustomThemes([...list, entry]);
  loadDesign(entry);
  return entry;
}

async function pickOne(filter: DialogFilter): Promise<string | null> {
  const picked = await openDialog({ multiple: false, directory: false, filters: [filter] });
  const path = Array.isArray(picked) ? picked[0] : picked;
  return typeof path === 'string' && path !== '' ? path : null;
}

/** Asks for a design file and imports it; false when the dialog was closed. */
export async function importDesignFile(): Promise<boolean> {
  const path = await pickOne(JSON_FILTER);
  if (path === null) return false;
  // Measured before it is read: a large file is no design.
  if ((await stat(path)).size > MAX_THEME_DOCUMENT_BYTES) throw new ThemeImportError('invalid');
  importDesign(await readTextFile(path), designNameFromFile(path));
  return true;
}

/** Saves a design where the user says; false when the dialog was closed. */
export async function downloadDesign(entry: SavedTheme): Promise<boolean> {
  const path = await saveDialog({ defaultPath: designFileName(entry), filters: [JSON_FILTER] });
  if (path === null) return false;
  await writeTextFile(path, designJson(entry));
  return true;
}

// Async, so that a web view without a clipboard reaches the caller as a failure.
export async function copyDesign(entry: SavedTheme): Promise<void> {
  await navigator.clipboard.writeText(designJson(entry));
}

function fileName(path: string): string {
  return path.split('/').pop() ?? path;
}

/**
 * Asks for a font file and makes it the interface font. A file over the
 * font limit is refused before it is read, with the limit's text as a toast;
 * nothing changes then, nor when the file cannot be read or stored.
 */
export async function uploadFont(): Promise<void> {
  try {
    const path = await pickOne(FONT_FILTER);
    if (path === null) return;
    const { size } = await stat(path);
    if (size > MAX_CUSTOM_FONT_BYTES) throw new CustomFontTooLargeError(size);
    const name = fileName(path);
    await store().updateAppFont('custom', await readFile(path), fontFormat(name), name);
  } catch (error) {
    addToast(error instanceof Error ? error.message : String(error), 'error');
  }
}

/** Another family; the uploaded font stays stored for a later switch back. */
export async function chooseFontFamily(family: string): Promise<void> {
  const { appCustomFontBase64, appCustomFontFormat, appCustomFontName } = store();
  try {
    await store().updateAppFont(family, appCustomFontBase64, appCustomFontFormat, appCustomFontName);
  } catch (error) {
    addToast(error instanceof Error ? error.message : String(error), 'error');
  }
}
