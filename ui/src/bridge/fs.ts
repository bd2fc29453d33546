// Typed calls of the desktop's file-system plugin and the folder look-up of
// its path plugin. Paths are absolute; the desktop refuses anything outside
// the application's own folders and the paths the user picked.
import { invoke } from './index';

export interface DirEntry {
  name: string;
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
}

export interface FileInfo {
  size: number;
  mtime: number;
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
}

export type BaseDirectory =
  | 'AppData'
  | 'AppLocalData'
  | 'AppConfig'
  | 'AppCache'
  | 'AppLog'
  | 'Home'
  | 'Download'
  | 'Document'
  | 'Video'
  | 'Temp';

export function readTextFile(path: string): Promise<string> {
  return invoke('plugin:fs|read_text_file', { path });
}

/** The file's bytes as base64. */
export function readFile(path: string): Promise<string> {
  return invoke('plugin:fs|read_file', { path });
}

export function writeTextFile(path: string, data: string, append = false): Promise<null> {
  return invoke('plugin:fs|write_text_file', { path, data, append });
}

/** Owner-only: for files that hold the user's configuration. The only mode the desktop accepts. */
export const PRIVATE_FILE_MODE = 0o600;

/** `data` is base64; `mode`, when given, must be PRIVATE_FILE_MODE. */
export function writeFile(path: string, data: string, append = false, mode?: typeof PRIVATE_FILE_MODE): Promise<null> {
  return invoke('plugin:fs|write_file', mode === undefined ? { path, data, append } : { path, data, append, mode });
}

export function exists(path: string): Promise<boolean> {
  return invoke('plugin:fs|exists', { path });
}

export function mkdir(path: string, recursive = false): Promise<null> {
  return invoke('plugin:fs|mkdir', { path, recursive });
}

export function remove(path: string, recursive = false): Promise<null> {
  return invoke('plugin:fs|remove', { path, recursive });
}

export function readDir(path: string): Promise<DirEntry[]> {
  return invoke('plugin:fs|read_dir', { path });
}

export function stat(path: string): Promise<FileInfo> {
  return invoke('plugin:fs|stat', { path });
}

export function rename(oldPath: string, newPath: string): Promise<null> {
  return invoke('plugin:fs|rename', { oldPath, newPath });
}

export function copyFile(fromPath: string, toPath: string): Promise<null> {
  return invoke('plugin:fs|copy_file', { fromPath, toPath });
}

export function resolveDirectory(directory: BaseDirectory): Promise<string> {
  return invoke('plugin:path|resolve_directory', { directory });
}
