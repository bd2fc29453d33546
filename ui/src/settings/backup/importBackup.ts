// Restoring a backup. The whole file is read and checked first, a safety copy
// of the current state is written, and every database step runs in one
// transaction; the settings, the sources and the page state are replaced
// only once it is committed. A restore that fails anywhere before that point
// changes nothing.
import i18next from 'i18next';
import { invoke } from '../../bridge';
import { openDialog } from '../../bridge/dialog';
import { mkdir, readTextFile, resolveDirectory } from '../../bridge/fs';
import type { PlaylistSource } from '../../bridge/windowObjects/types';
import { isDesktopWritten, requestPlayerOptions, type PlayerOptionsKey } from '../../common/settings/desktopSettings';
import { db } from '../../data/database';
import { wrongTypeSettingKeys } from '../../common/settings/hydrateSettings';
import { BACKUP_VERSION, UI_LAYOUT_KEYS } from './backupDocument';
import { SEALED_PREFIX, secretSlots } from './backupSecrets';
import { writeBackupToPath } from './exportBackup';
import { CLEARED_TABLES, restoreDatabase } from './restoreSteps';
import { sanitizeBackupForRestore, type SanitizedBackup } from './sanitizeBackup';

type Json = Record<string, unknown>;

export type ImportAnswer =
  | { success: true; droppedPins: SanitizedBackup['droppedPins']; safetyCopy: string; leftOut: string[] }
  | { success: false; error: string };

/** Settings that make the program run something or fetch from somewhere; imported only when the user agrees. */
export const PROGRAM_SETTINGS = ['externalPlayerPath', 'externalPlayerArgs', 'mpvParams', 'popoutMpvParams'] as const;
const PLAYER_OPTION_KEYS: readonly PlayerOptionsKey[] = ['mpvParams', 'popoutMpvParams'];

export interface ImportOptions {
  /** Asked when the file holds sealed credentials; null when the user gives none. */
  askPassphrase?: () => Promise<string | null>;
  /** The "Import player programs and add-ons" box. */
  importPrograms?: boolean;
  now?: Date;
}

const isObject = (value: unknown): value is Json => typeof value === 'object' && value !== null && !Array.isArray(value);
const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));
const pad = (n: number) => String(n).padStart(2, '0');

/** What of the file would make the program run or fetch something, for the confirmation. */
export function programImports(backup: Json): string[] {
  const settings = isObject(backup.settings) ? backup.settings : {};
  const named: string[] = PROGRAM_SETTINGS.filter((key) => typeof settings[key] === 'string' && (settings[key] as string).trim() !== '');
  if (backup.stremioAddons !== undefined) named.push('stremioAddons');
  return named;
}

/** The parsed document, or the reason it is no backup (or none this version can restore). */
export function parseBackup(text: string): Json {
  const parsed = JSON.parse(text) as unknown;
  if (!isObject(parsed) || !parsed.version || !Array.isArray(parsed.sources) || !isObject(parsed.settings)) {
    throw new Error(i18next.t('settings:importExport.invalidBackupFormat'));
  }
  // A later version may have changed what its fields mean: restoring it would
  // replace the user's library with a reading of it this version cannot vouch for.
  const version = typeof parsed.version === 'string' ? Number(parsed.version) : parsed.version;
  if (typeof version === 'number' && version > BACKUP_VERSION) {
    throw new Error(i18next.t('settings:importExport.newerVersion', { version: String(parsed.version) }));
  }
  return parsed;
}

const SOURCE_TYPES: ReadonlySet<unknown> = new Set(['xtream', 'm3u', 'stalker']);

/**
 * The parts of the file this version cannot use, taken out of it and named
 * for the summary: sources of a type it does not know (one without a type is
 * an M3U source, as the editor reads it) or without an id, and settings it
 * reads whose values are of the wrong type. Everything else is restored.
 */
export function takeOutUnusable(sources: Json[], settings: Json): { sources: Json[]; leftOut: string[] } {
  const leftOut: string[] = [];
  const kept = sources.filter((source) => {
    const name = typeof source.name === 'string' && source.name !== '' ? source.name : String(source.id ?? '');
    if (source.type !== undefined && !SOURCE_TYPES.has(source.type)) {
      leftOut.push(i18next.t('settings:importExport.leftOutSource', { name, type: JSON.stringify(source.type) }));
      return false;
    }
    if (typeof source.id !== 'string' || source.id === '') {
      leftOut.push(i18next.t('settings:importExport.leftOutSourceId', { name }));
      return false;
    }
    return true;
  });
  for (const key of wrongTypeSettingKeys(settings)) {
    leftOut.push(i18next.t('settings:importExport.leftOutSetting', { key, value: JSON.stringify(settings[key]) }));
    delete settings[key];
  }
  return { sources: kept, leftOut };
}

async function openSealedSecrets(backup: Json, ask: ImportOptions['askPassphrase']): Promise<void> {
  const sealed = secretSlots(backup).filter((slot) => slot.value.startsWith(SEALED_PREFIX));
  if (sealed.length === 0) return;
  const passphrase = ask === undefined ? null : await ask();
  if (passphrase === null || passphrase === '') throw new Error('Cancelled');
  const values = await invoke<string[]>('open_backup_secrets', { passphrase, sealed: sealed.map((slot) => slot.value) });
  sealed.forEach((slot, at) => slot.put(values[at]));
}

/** Credentials the file lacks keep their current values, source by source. */
function keepMissingSourceSecrets(sources: Json[], current: readonly PlaylistSource[]): void {
  const byId = new Map(current.map((source) => [String((source as Json).id), source as Json]));
  for (const source of sources) {
    const mine = byId.get(String(source.id));
    if (mine === undefined) continue;
    for (const field of ['password', 'mac', 'backup_macs']) if (source[field] === undefined && mine[field] !== undefined) source[field] = mine[field];
    if (isObject(source.xtream_catchup) && isObject(mine.xtream_catchup) && source.xtream_catchup.password === undefined) {
      source.xtream_catchup.password = mine.xtream_catchup.password;
    }
  }
}

/** The nested credential groups the merge would otherwise replace whole. */
function keepMissingNestedSecrets(settings: Json, current: Json): void {
  for (const key of ['subtitleSettings', 'tmdb_settings']) {
    if (isObject(settings[key]) && isObject(current[key])) settings[key] = { ...current[key], ...settings[key] };
  }
  if (Array.isArray(settings.socks5ProxyProfiles) && Array.isArray(current.socks5ProxyProfiles)) {
    const mine = new Map(current.socks5ProxyProfiles.filter(isObject).map((profile) => [profile.id, profile]));
    for (const profile of settings.socks5ProxyProfiles.filter(isObject)) {
      const held = mine.get(profile.id);
      if (profile.password === undefined && held?.password !== undefined) profile.password = held.password;
    }
  }
  const debrid = settings.debrid_settings;
  const held = current.debrid_settings;
  if (isObject(debrid) && isObject(held) && isObject(held.providerApiKeys)) {
    debrid.providerApiKeys = { ...held.providerApiKeys, ...(isObject(debrid.providerApiKeys) ? debrid.providerApiKeys : {}) };
  }
}

async function safetyCopyPath(settings: Json, now: Date): Promise<string> {
  const chosen = typeof settings.autoBackupDirectory === 'string' ? settings.autoBackupDirectory.trim() : '';
  const folder = chosen !== '' ? chosen : `${await resolveDirectory('AppData')}/backups`;
  await mkdir(folder, true).catch(() => undefined);
  const stamp = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}T${pad(now.getHours())}-${pad(now.getMinutes())}-${pad(now.getSeconds())}`;
  return `${folder}/zelmo-preimport-${stamp}.json`;
}

function writeJson(key: string, value: unknown): void {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // One page-state part that cannot be written leaves the others.
  }
}

function restorePageState(backup: Json, importPrograms: boolean): void {
  if (importPrograms) {
    if (backup.stremioAddons !== undefined) writeJson('stremio-addons', backup.stremioAddons);
    else localStorage.removeItem('stremio-addons');
  }
  if (Array.isArray(backup.vodFavorites)) writeJson('vod-favorites', { state: { favorites: backup.vodFavorites }, version: 0 });
  else localStorage.removeItem('vod-favorites');
  if (Array.isArray(backup.vodPlaylists)) writeJson('vod-playlists-store', { state: { playlists: backup.vodPlaylists }, version: 0 });
  if (isObject(backup.vodPlaylistsProgress)) writeJson('vod-playlists-progress', { state: { byItemId: backup.vodPlaylistsProgress }, version: 0 });
  if (isObject(backup.sportsFavorites)) {
    const sports = backup.sportsFavorites;
    writeJson('sports-favorites', {
      state: { favorites: Array.isArray(sports.favorites) ? sports.favorites : [], repairPromptDismissed: sports.repairPromptDismissed ?? false },
      version: 2,
    });
  }
  if (isObject(backup.uiLayout)) {
    // Only the listed keys: an entry of a crafted file must not reach the settings mirror or the add-on list.
    for (const key of UI_LAYOUT_KEYS) {
      const value = backup.uiLayout[key];
      if (typeof value === 'string') {
        try {
          localStorage.setItem(key, value);
        } catch {
          // As above.
        }
      }
    }
  }
}

/** Restores the configuration of a backup text; the core of the import. */
export async function restoreBackupText(text: string, options: ImportOptions = {}): Promise<ImportAnswer> {
  const storage = window.storage;
  if (storage === undefined) return { success: false, error: i18next.t('common:storageApiUnavailable') };
  const now = options.now ?? new Date();
  try {
    const backup = parseBackup(text);
    await openSealedSecrets(backup, options.askPassphrase).catch((error: unknown) => {
      throw new Error(errorText(error) === 'Cancelled' ? 'Cancelled' : 'Wrong passphrase or damaged backup');
    });
    const sanitized = sanitizeBackupForRestore(backup);
    backup.epgChannelOverrides = sanitized.epgChannelOverrides;
    const [currentSettings, currentSources] = await Promise.all([storage.getSettings(), storage.getSources()]);
    const settings = sanitized.settings;
    keepMissingNestedSecrets(settings, currentSettings.data ?? {});
    if (!options.importPrograms) for (const key of PROGRAM_SETTINGS) delete settings[key];
    const usable = takeOutUnusable((backup.sources as unknown[]).filter(isObject), settings);
    const sources = usable.sources;
    keepMissingSourceSecrets(sources, currentSources.data ?? []);

    const safetyCopy = await safetyCopyPath(currentSettings.data ?? {}, now);
    const copied = await writeBackupToPath(safetyCopy);
    if (!copied.success) throw new Error(copied.error);

    await db.transaction((connection) => restoreDatabase(connection, backup, now.getTime()));

    // The player's option lines are written by the desktop only: a page write
    // of them would refuse the whole settings write. They are proposed to the
    // desktop once the rest is restored, which shows them to the user; lines
    // it refuses (or the user declines) leave the current ones.
    const playerOptions = PLAYER_OPTION_KEYS.flatMap((key) => {
      const text = settings[key];
      delete settings[key];
      return options.importPrograms && typeof text === 'string' ? [[key, text] as const] : [];
    });
    // The other desktop-written settings (the local-network switch, the phone
    // remote, the chosen folders and programs) change only through the
    // desktop's own dialogs: the store refuses a page write that would change
    // one, and with it the rest of the restored settings. They keep their
    // current values.
    for (const key of Object.keys(settings)) if (isDesktopWritten(key)) delete settings[key];
    await storage.updateSettings(settings);
    restorePageState(backup, options.importPrograms === true);
    for (const source of currentSources.data ?? []) await storage.deleteSource(String((source as Json).id));
    for (const source of sources) await storage.saveSource(source as PlaylistSource);
    for (const table of CLEARED_TABLES) db.events.notify(table, 'update');
    db.events.notify('favorites', 'update');
    for (const [key, text] of playerOptions) await requestPlayerOptions(key, text).catch(() => undefined);
    return { success: true, droppedPins: sanitized.droppedPins, safetyCopy, leftOut: usable.leftOut };
  } catch (error) {
    return { success: false, error: errorText(error) };
  }
}

/** Asks for a backup file and answers its text; throws "Cancelled" when the dialog is closed. */
export async function pickBackupText(): Promise<string> {
  const picked = await openDialog({ multiple: false, directory: false, filters: [{ name: 'JSON', extensions: ['json'] }] });
  const path = Array.isArray(picked) ? picked[0] : picked;
  if (path === null || path === undefined) throw new Error('Cancelled');
  const text = await readTextFile(path);
  if (!text) throw new Error(i18next.t('settings:importExport.failedToReadFile'));
  return text;
}

/** Asks for a backup file and restores it. */
export async function importBackupFromFile(options: ImportOptions = {}): Promise<ImportAnswer> {
  if (window.storage === undefined) return { success: false, error: i18next.t('common:storageApiUnavailable') };
  try {
    return await restoreBackupText(await pickBackupText(), options);
  } catch (error) {
    return { success: false, error: errorText(error) };
  }
}
