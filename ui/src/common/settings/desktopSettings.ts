// Settings that widen what the desktop may reach, run or touch: only the
// desktop writes them, after asking the user in its own window. The page asks
// with a command and takes the value the desktop answers; a page write of any
// of them is refused by the settings file ("This setting is changed through
// its own control"). The desktop keeps the same list next to its settings
// store (`kDesktopOnlySettings`).
import { invoke } from '../../bridge';

export const DESKTOP_WRITTEN_KEYS = [
  'allowLanSources',
  'externalPlayerPath',
  // The "-" options the player commands may pass the external player.
  'externalPlayerArgs',
  // The option lines the player and the pop-out player start with.
  'mpvParams',
  'popoutMpvParams',
  'downloadsPath',
  'autoBackupDirectory',
  // The desktop's record of the recordings folder it set; the folder itself
  // is the library's `storage_path`, which the recorder follows only while
  // it matches this record.
  'recordingsFolder',
  // The phone remote's listener on the network, opened at every start while on.
  'remoteControlEnabled',
] as const;

export type DesktopWrittenKey = (typeof DESKTOP_WRITTEN_KEYS)[number];
export type PlayerOptionsKey = 'mpvParams' | 'popoutMpvParams';
export type DesktopChosenPathKey = Exclude<
  DesktopWrittenKey,
  'allowLanSources' | 'recordingsFolder' | 'externalPlayerArgs' | 'remoteControlEnabled' | PlayerOptionsKey
>;

const DESKTOP_WRITTEN: ReadonlySet<string> = new Set(DESKTOP_WRITTEN_KEYS);

export function isDesktopWritten(key: string): key is DesktopWrittenKey {
  return DESKTOP_WRITTEN.has(key);
}

/** The desktop's native chooser of each path setting. */
const CHOOSERS: Readonly<Record<DesktopChosenPathKey, string>> = {
  externalPlayerPath: 'choose_external_player',
  downloadsPath: 'choose_downloads_folder',
  autoBackupDirectory: 'choose_backup_folder',
};

/** Asks the desktop to turn the switch on (it asks the user first) or off; answers the switch as it now stands. */
export function requestAllowLanSources(on: boolean): Promise<boolean> {
  return invoke<boolean>('set_allow_lan_sources', { allow: on });
}

/**
 * Asks the desktop to let the phone remote open on the network (it asks the user first) or to keep it closed (it
 * stops the server too); answers the switch as it now stands.
 */
export function requestRemoteControlEnabled(on: boolean): Promise<boolean> {
  return invoke<boolean>('set_remote_control_enabled', { enabled: on });
}

/** Opens the desktop's chooser of the setting; answers the path it now holds (unchanged when the user cancelled). */
export function requestChosenPath(key: DesktopChosenPathKey): Promise<string> {
  return invoke<string>(CHOOSERS[key]);
}

/** Asks the desktop to send the automated backups back to the default folder; answers the setting as it now stands. */
export function requestDefaultBackupFolder(): Promise<string> {
  return invoke<string>('use_default_backup_folder');
}

/**
 * Opens the desktop's chooser of the recordings folder, at the folder in use; answers the folder recordings now go
 * to (unchanged when the user cancelled). The desktop writes the library's `storage_path` itself.
 */
export function requestRecordingsFolder(): Promise<string> {
  return invoke<string>('choose_recordings_folder');
}

/** Asks the desktop to make `args` the external player's options (it shows them to the user first); answers the options as they now stand. */
export function requestExternalPlayerArgs(args: string): Promise<string> {
  return invoke<string>('set_external_player_args', { args });
}

const PLAYER_OPTION_SETTERS: Readonly<Record<PlayerOptionsKey, string>> = {
  mpvParams: 'set_mpv_params',
  popoutMpvParams: 'set_popout_mpv_params',
};

/**
 * Asks the desktop to make `params` (one option a line) the player's or the pop-out player's options: it refuses
 * a line the page may not set, else shows them to the user first. Answers the options as they now stand.
 */
export function requestPlayerOptions(key: PlayerOptionsKey, params: string): Promise<string> {
  return invoke<string>(PLAYER_OPTION_SETTERS[key], { params });
}
