// Writing the backup: through the save dialog (the manual export) or straight
// to a path (the automated backup). Backup files are owner-only, since they
// hold the user's whole configuration.
import { saveDialog } from '../../bridge/dialog';
import { PRIVATE_FILE_MODE, writeFile } from '../../bridge/fs';
import { backupText, buildBackupData, type BuildOptions } from './backupDocument';

export type ExportAnswer = { success: true; filePath: string } | { success: false; error: string };
export type WriteAnswer = { success: true } | { success: false; error: string };

export const CANCELLED = 'Cancelled';

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** "zelmo-backup-" and the UTC date of `now`. */
export function backupFileName(now: Date = new Date()): string {
  return `zelmo-backup-${now.toISOString().slice(0, 10)}.json`;
}

/** The UTF-8 bytes of `text` as base64, in slices that stay within the engine's argument limits. */
export function textToBase64(text: string): string {
  const bytes = new TextEncoder().encode(text);
  const slice = 0x8000;
  let binary = '';
  for (let at = 0; at < bytes.length; at += slice) {
    binary += String.fromCharCode(...bytes.subarray(at, at + slice));
  }
  return btoa(binary);
}

async function writeBackupText(path: string, text: string): Promise<void> {
  await writeFile(path, textToBase64(text), false, PRIVATE_FILE_MODE);
}

/** Builds the document and writes it to `path` without asking. */
export async function writeBackupToPath(path: string, options: BuildOptions = {}): Promise<WriteAnswer> {
  try {
    await writeBackupText(path, backupText(await buildBackupData(options)));
    return { success: true };
  } catch (error) {
    return { success: false, error: errorText(error) };
  }
}

/** Builds the document, asks where to save it and writes it there. */
export async function exportBackupToFile(options: BuildOptions = {}): Promise<ExportAnswer> {
  try {
    const text = backupText(await buildBackupData(options));
    const filePath = await saveDialog({
      defaultPath: backupFileName(options.now),
      filters: [{ name: 'JSON', extensions: ['json'] }],
    });
    if (filePath === null || filePath === undefined) return { success: false, error: CANCELLED };
    await writeBackupText(filePath, text);
    return { success: true, filePath };
  } catch (error) {
    return { success: false, error: errorText(error) };
  }
}
