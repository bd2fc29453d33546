// Where a new download goes: into the user's downloads folder (with its
// "Series" or "Movies" subfolder unless those are turned off), or, with no
// folder set, wherever the user picks in the save dialog. The desktop checks
// the path again and answers the file it really writes.
import { saveDialog } from '../bridge/dialog';
import { safeName, separatorOf } from '../common/fileNames';

const FILE_NAME_LENGTH = 50;
const EPISODE_CODE = / - S\d+E\d+/i;

export const VIDEO_FILTER = { name: 'Video', extensions: ['mp4', 'mkv', 'ts'] };

export interface SavePathSettings {
  downloadsPath: string;
  separateDownloadFolders: boolean;
}

/** The file name and extension of a title downloaded from `url`: HLS streams are kept as MKV. */
export function downloadFileName(title: string, url: string): string {
  const extension = url.includes('.m3u8') ? 'mkv' : 'mp4';
  return `${safeName(title, FILE_NAME_LENGTH)}.${extension}`;
}

function subfolderOf(title: string, category: string | undefined): string {
  if (category !== undefined && category !== '') return category === 'Series' ? 'Series' : 'Movies';
  return EPISODE_CODE.test(title) ? 'Series' : 'Movies';
}

/** The download's path inside `downloadsPath`. */
export function folderSavePath(
  downloadsPath: string,
  separateFolders: boolean,
  title: string,
  url: string,
  category?: string,
): string {
  const sep = separatorOf(downloadsPath);
  let folder = downloadsPath.endsWith(sep) ? downloadsPath.slice(0, -1) : downloadsPath;
  if (separateFolders !== false) {
    const sub = subfolderOf(title, category).toLowerCase();
    const lower = folder.toLowerCase();
    const already = [sep, '/', '\\'].some((s) => lower.endsWith(`${s}${sub}`));
    if (!already) folder = `${folder}${sep}${subfolderOf(title, category)}`;
  }
  return `${folder}${sep}${downloadFileName(title, url)}`;
}

/** The save path of a new download; null when the user dismissed the save dialog. */
export async function chooseSavePath(
  settings: SavePathSettings,
  title: string,
  url: string,
  category?: string,
): Promise<string | null> {
  const folder = settings.downloadsPath.trim();
  if (folder !== '') return folderSavePath(folder, settings.separateDownloadFolders, title, url, category);
  return saveDialog({ defaultPath: downloadFileName(title, url), filters: [VIDEO_FILTER] });
}
