// The automated backup: while the shell is mounted, the backup document is
// written to a folder at a fixed interval, never while a sync or a metadata
// match is busy, and only the newest few files are kept there. The same
// machinery serves the export tab's "Back up now" and folder buttons.
import { invoke } from '../../bridge';
import { mkdir, readDir, remove, resolveDirectory } from '../../bridge/fs';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { pageStorage, readStoredText, writeStoredText } from '../../common/storage';
import { useSyncUI } from '../../sources';
import { writeBackupToPath } from './exportBackup';

export const LAST_AUTO_BACKUP_KEY = 'zelmo:lastAutoBackupAt';
export const INSTALLED_AT_KEY = 'zelmo:autoBackupInstalledAt';
/** The last automated failure, so that a backup that keeps failing is seen on the tab; a success clears it. */
export const LAST_AUTO_BACKUP_ERROR_KEY = 'zelmo:lastAutoBackupError';
export const SETTINGS_CHANGED_EVENT = 'zelmo:auto-backup-settings-changed';
export const IN_PROGRESS = 'A backup is already in progress';

const HOUR = 3_600_000;
const OVERDUE_DELAY = 5_000;
const MIN_DELAY = 1_000;
const QUIET_PERIOD = 30_000;
const IDLE_CHECK = 3_000;
const LONGEST_WAIT = 30 * 60_000;

export type BackupAnswer = { success: true; filePath: string } | { success: false; error: string };

let timer: ReturnType<typeof setTimeout> | null = null;
let started = false;
let lastBusyAt = 0;
let unsubscribe: (() => void) | null = null;
let inProgress = false;

const pad = (n: number) => String(n).padStart(2, '0');
const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** A stored time; text that is not a finite integer counts as absent. */
function storedTime(key: string): number | null {
  const text = readStoredText(key);
  if (text === null || !/^-?\d+$/.test(text.trim())) return null;
  const value = Number(text);
  return Number.isFinite(value) ? value : null;
}

/** "zelmo-backup-" and the local date and time, hyphens in the time. */
export function autoBackupFileName(now: Date = new Date()): string {
  const date = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
  const time = `${pad(now.getHours())}-${pad(now.getMinutes())}-${pad(now.getSeconds())}`;
  return `zelmo-backup-${date}T${time}.json`;
}

export function isBackupFileName(name: string): boolean {
  return name.startsWith('zelmo-backup-') && name.endsWith('.json');
}

const joinPath = (folder: string, name: string) => `${folder.replace(/\/+$/, '')}/${name}`;

export function hasCustomBackupDirectory(): boolean {
  return String(useSettingsStore.getState().autoBackupDirectory ?? '').trim() !== '';
}

/** The folder in use: the chosen one, else "backups" in the application's data folder. */
export async function getAutoBackupDirectory(): Promise<string> {
  const custom = String(useSettingsStore.getState().autoBackupDirectory ?? '').trim();
  if (custom !== '') return custom;
  return joinPath(await resolveDirectory('AppData'), 'backups');
}

/**
 * The backups of the folder, oldest first (plain name order). Only regular
 * files count: a link of a backup's name is never listed, so pruning never
 * follows one out of the folder.
 */
export async function listBackupFiles(folder: string): Promise<string[]> {
  await mkdir(folder, true).catch(() => undefined);
  try {
    const entries = await readDir(folder);
    return entries
      .filter((entry) => entry.isFile && !entry.isSymlink && !entry.isDirectory && isBackupFileName(entry.name))
      .map((entry) => entry.name)
      .sort();
  } catch {
    return [];
  }
}

export function getLastAutoBackupAt(): number | null {
  return storedTime(LAST_AUTO_BACKUP_KEY);
}

export function getLastAutoBackupError(): string | null {
  return readStoredText(LAST_AUTO_BACKUP_ERROR_KEY) || null;
}

/** The desktop's own folder chooser; the desktop keeps the choice. Answers the folder now set, or nothing on cancel. */
export async function chooseBackupFolder(): Promise<string | null> {
  const before = String(useSettingsStore.getState().autoBackupDirectory ?? '');
  const now = await useSettingsStore.getState().choosePath('autoBackupDirectory');
  return now !== '' && now !== before ? now : null;
}

/** Opens the folder in the file manager; when that fails, shows the newest backup in its folder. Failures are ignored. */
export async function openBackupFolder(): Promise<void> {
  try {
    const folder = await getAutoBackupDirectory();
    await mkdir(folder, true).catch(() => undefined);
    try {
      await invoke('open_file_location', { filePath: folder });
    } catch {
      const files = await listBackupFiles(folder);
      if (files.length > 0) await invoke('open_file_location', { filePath: joinPath(folder, files[files.length - 1]) });
    }
  } catch {
    // Nothing to show.
  }
}

async function prune(folder: string): Promise<void> {
  const keep = Number(useSettingsStore.getState().autoBackupMaxBackups);
  if (!(keep > 0)) return;
  const files = await listBackupFiles(folder);
  for (const name of files.slice(0, Math.max(0, files.length - keep))) {
    await remove(joinPath(folder, name)).catch(() => undefined);
  }
}

/** One backup now, written owner-only, then the oldest files beyond the kept number are deleted. */
export async function runAutoBackupNow(): Promise<BackupAnswer> {
  if (inProgress) return { success: false, error: IN_PROGRESS };
  inProgress = true;
  try {
    const folder = await getAutoBackupDirectory();
    await mkdir(folder, true).catch(() => undefined);
    const filePath = joinPath(folder, autoBackupFileName(new Date()));
    const written = await writeBackupToPath(filePath);
    if (!written.success) return { success: false, error: written.error };
    writeStoredText(LAST_AUTO_BACKUP_KEY, Date.now());
    pageStorageRemove(LAST_AUTO_BACKUP_ERROR_KEY);
    await prune(folder);
    return { success: true, filePath };
  } catch (error) {
    return { success: false, error: errorText(error) };
  } finally {
    inProgress = false;
  }
}

const syncBusy = () => {
  const state = useSyncUI.getState();
  return state.channelSyncing || state.vodSyncing || state.tmdbMatching;
};

/** Resolves once no sync has been busy for the quiet period, or after the longest wait. */
export function waitForIdle(): Promise<void> {
  const began = Date.now();
  return new Promise((resolve) => {
    const check = () => {
      const now = Date.now();
      if (syncBusy()) lastBusyAt = now;
      if ((!syncBusy() && now - lastBusyAt >= QUIET_PERIOD) || now - began >= LONGEST_WAIT) {
        resolve();
        return;
      }
      timer = setTimeout(check, IDLE_CHECK);
    };
    check();
  });
}

async function runScheduled(): Promise<void> {
  timer = null;
  await waitForIdle();
  if (!started) return;
  const answer = await runAutoBackupNow();
  // The automated run stays silent; the tab shows its last failure.
  if (!answer.success) writeStoredText(LAST_AUTO_BACKUP_ERROR_KEY, answer.error);
  if (started) scheduleNextAutoBackup();
}

function pageStorageRemove(key: string): void {
  try {
    pageStorage()?.removeItem(key);
  } catch {
    // A blocked storage keeps the old text.
  }
}

/** The delay before the next backup; null when automated backups are off. */
export function nextBackupDelay(now: number = Date.now()): number | null {
  const settings = useSettingsStore.getState();
  if (settings.autoBackupEnabled === false) return null;
  const interval = Math.max(1, Number(settings.autoBackupIntervalHours) || 0) * HOUR;
  const last = storedTime(LAST_AUTO_BACKUP_KEY) ?? storedTime(INSTALLED_AT_KEY);
  if (last === null || now - last >= interval) return OVERDUE_DELAY;
  return Math.max(MIN_DELAY, interval - (now - last));
}

export function scheduleNextAutoBackup(): void {
  if (timer !== null) clearTimeout(timer);
  timer = null;
  const delay = nextBackupDelay();
  if (delay === null) return;
  timer = setTimeout(() => void runScheduled(), delay);
}

const onSettingsChanged = () => {
  if (started) scheduleNextAutoBackup();
};

/** Starts the scheduler once per page; the shell calls it when it mounts. */
export function startAutoBackup(): void {
  if (started) return;
  started = true;
  if (storedTime(INSTALLED_AT_KEY) === null) writeStoredText(INSTALLED_AT_KEY, Date.now());
  // No backup in the first quiet period after start.
  lastBusyAt = Date.now();
  unsubscribe = useSyncUI.subscribe((state) => {
    if (state.channelSyncing || state.vodSyncing || state.tmdbMatching) lastBusyAt = Date.now();
  });
  scheduleNextAutoBackup();
  window.addEventListener(SETTINGS_CHANGED_EVENT, onSettingsChanged);
}

export function stopAutoBackup(): void {
  if (timer !== null) clearTimeout(timer);
  timer = null;
  unsubscribe?.();
  unsubscribe = null;
  window.removeEventListener(SETTINGS_CHANGED_EVENT, onSettingsChanged);
  started = false;
}
