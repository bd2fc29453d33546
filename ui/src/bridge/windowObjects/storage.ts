// window.storage: sources and settings in the settings file, file dialogs,
// and whether saved secrets are protected.
import { openDialog, saveDialog } from '../dialog';
import { readTextFile, writeTextFile } from '../fs';
import { invoke } from '../index';
import { debouncedUpdateSettings, settings } from './settingsAccess';
import type { Canceled, StorageBridge, Success } from './types';

const JSON_FILTER = { name: 'JSON', extensions: ['json'] };
const M3U_FILTER = { name: 'M3U Playlist', extensions: ['m3u', 'm3u8'] };
const CSV_FILTER = { name: 'CSV Spreadsheet', extensions: ['csv'] };

/** The name an imported playlist gets from its file path. */
export function m3uFileName(filePath: string): string {
  const last = filePath.split(/[\\/]/).pop() ?? '';
  const name = last.replace(/\.m3u8?$/i, '');
  return name === '' ? 'Imported Playlist' : name;
}

async function saveTextWithDialog(
  text: string,
  defaultPath: string,
  filter: { name: string; extensions: string[] },
): Promise<Success<{ filePath: string }> | Canceled> {
  const filePath = await saveDialog({ defaultPath, filters: [filter] });
  if (filePath === null) return { canceled: true };
  await writeTextFile(filePath, text);
  return { success: true, data: { filePath } };
}

async function pickOneFile(filter: { name: string; extensions: string[] }): Promise<string | null> {
  const picked = await openDialog({ multiple: false, directory: false, filters: [filter] });
  if (Array.isArray(picked)) return picked[0] ?? null;
  return picked;
}

export const storage: StorageBridge = {
  async getSources() {
    return { success: true, data: await settings().readSources() };
  },
  async getSource(id) {
    return { success: true, data: (await settings().readSources()).find((source) => source?.id === id) };
  },
  async saveSource(source) {
    await settings().saveSource(source);
    return { success: true };
  },
  async deleteSource(id) {
    await settings().deleteSource(id);
    return { success: true };
  },
  async getSettings() {
    return { success: true, data: await settings().readSettings() };
  },
  async updateSettings(patch) {
    await settings().updateSettings(patch);
    return { success: true };
  },
  debouncedUpdateSettings,
  saveJsonFile: (text, defaultName) => saveTextWithDialog(text, defaultName, JSON_FILTER),
  saveM3UFile: (text, baseName) => saveTextWithDialog(text, `${baseName}.m3u`, M3U_FILTER),
  saveCsvFile: (text, baseName) => saveTextWithDialog(text, `${baseName}.csv`, CSV_FILTER),
  async openJsonFile() {
    const filePath = await pickOneFile(JSON_FILTER);
    if (filePath === null) return { canceled: true };
    return { success: true, data: await readTextFile(filePath) };
  },
  async importM3UFile() {
    const filePath = await pickOneFile(M3U_FILTER);
    if (filePath === null) return { canceled: true };
    const content = await readTextFile(filePath);
    return { success: true, data: { content, fileName: m3uFileName(filePath), filePath } };
  },
  async isEncryptionAvailable() {
    // An unreachable protection facility means secrets cannot be protected.
    const available = await invoke<boolean>('plugin:store|is_encryption_available').catch(() => false);
    return { success: true, data: available === true };
  },
};
