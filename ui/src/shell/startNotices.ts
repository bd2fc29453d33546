// What the desktop found wrong with the user's files at this start, told once
// in the window: the settings file it could not read (and kept aside), or
// saved secrets it could not open (and kept a copy of the file for). The
// translation tables hold no text for these notices, so they are English in
// every language, as the library upgrade's notice is.
import { invoke } from '../bridge';

export interface SettingsFileNotice {
  why: 'unreadable' | 'unopened' | 'locked';
  /** The kept file's name, beside the settings file. */
  keptAs: string;
  /** The folder both are in. */
  folder: string;
}

export const SETTINGS_NOTICE_TITLE = 'Settings file';
export const OPEN_FOLDER_TEXT = 'Open folder';

export function settingsNoticeText(notice: SettingsFileNotice): string {
  if (notice.why === 'unreadable') {
    return `Your settings file could not be read; it was kept as ${notice.keptAs}. Vantrel started with default settings.`;
  }
  if (notice.why === 'unopened') {
    return `Some saved passwords and keys in your settings could not be opened with this computer's key. The settings file was kept as ${notice.keptAs} before they were left out.`;
  }
  return `Your keyring is locked or unavailable, so the saved passwords and keys in your settings cannot be opened now. They are kept as they are in ${notice.keptAs} and work again once the keyring is unlocked and Vantrel is restarted.`;
}

function isNotice(value: unknown): value is SettingsFileNotice {
  if (typeof value !== 'object' || value === null) return false;
  const notice = value as Record<string, unknown>;
  return (notice.why === 'unreadable' || notice.why === 'unopened' || notice.why === 'locked') && typeof notice.keptAs === 'string' && typeof notice.folder === 'string';
}

// A notice command's answer when it has the notice's shape; null otherwise, a failure included.
async function askNotice<T>(command: string, isShape: (value: unknown) => value is T): Promise<T | null> {
  try {
    const answer = await invoke<unknown>(command);
    return isShape(answer) ? answer : null;
  } catch {
    return null;
  }
}

/** The notice of this start, or null; the desktop answers it once a run. */
export function takeSettingsFileNotice(): Promise<SettingsFileNotice | null> {
  return askNotice('settings_file_notice', isNotice);
}

/** Shows the kept file in the file manager; a failure leaves the notice as it was. */
export async function revealKeptFile(notice: SettingsFileNotice): Promise<void> {
  await invoke('open_file_location', { filePath: `${notice.folder}/${notice.keptAs}` }).catch(() => undefined);
}

export interface LibraryNotice {
  /** The library file's name, in `folder`. */
  file: string;
  folder: string;
  /** SQLite's reason. */
  reason: string;
}

export const LIBRARY_NOTICE_TITLE = 'Library';
export const NEW_LIBRARY_TEXT = 'Start with a new library';
export const QUIT_TEXT = 'Quit';

export function libraryNoticeText(notice: LibraryNotice): string {
  return `Your library (${notice.file}) could not be opened: ${notice.reason}. The file was kept as it is. You can start with a new, empty library (the old file is moved aside, never deleted) or quit.`;
}

function isLibraryNotice(value: unknown): value is LibraryNotice {
  if (typeof value !== 'object' || value === null) return false;
  const notice = value as Record<string, unknown>;
  return typeof notice.file === 'string' && typeof notice.folder === 'string' && typeof notice.reason === 'string';
}

/** The damaged library of this start, or null once the desktop has opened it. */
export function takeLibraryNotice(): Promise<LibraryNotice | null> {
  return askNotice('library_notice', isLibraryNotice);
}

/** Moves the damaged library aside and restarts, which makes a new one; the error text when the move failed. */
export async function startNewLibrary(): Promise<string | null> {
  try {
    await invoke('start_new_library');
  } catch (error) {
    return error instanceof Error ? error.message : String(error);
  }
  await invoke('plugin:process|restart', {}).catch(() => undefined);
  return null;
}

export function quitProgram(): Promise<void> {
  return invoke('plugin:process|exit', { code: 0 }).then(
    () => undefined,
    () => undefined,
  );
}
