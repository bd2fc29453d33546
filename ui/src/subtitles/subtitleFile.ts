// A downloaded subtitle becomes a file in the data folder's "subtitles"
// folder, from where the player loads it. The name inside an archive or a
// service's answer is never used as a path ("../" would leave the folder):
// the file is named after a hash of its text, with the entry's extension
// when that is a subtitle's.
import { mkdir, resolveDirectory, writeTextFile } from '../bridge/fs';

export const SUBTITLES_FOLDER = 'subtitles';

// 53 bits of a two-lane multiplicative hash: plenty to keep the files of one
// user apart, and computed the same in every page without a secure context.
function textHash(text: string): string {
  let h1 = 0xdeadbeef;
  let h2 = 0x41c6ce57;
  for (let i = 0; i < text.length; i += 1) {
    const code = text.charCodeAt(i);
    h1 = Math.imul(h1 ^ code, 2654435761);
    h2 = Math.imul(h2 ^ code, 1597334677);
  }
  h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507) ^ Math.imul(h2 ^ (h2 >>> 13), 3266489909);
  h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507) ^ Math.imul(h1 ^ (h1 >>> 13), 3266489909);
  return (4294967296 * (2097151 & h2) + (h1 >>> 0)).toString(16).padStart(14, '0');
}

/** The file name a subtitle text is kept under: `subtitle-<hash>.<srt|vtt>`. */
export function subtitleFileName(entryName: string, text: string): string {
  const ext = /\.vtt$/i.test(entryName.trim()) ? 'vtt' : 'srt';
  return `subtitle-${textHash(text)}.${ext}`;
}

export interface SavedSubtitle {
  /** Absolute path, for `mpv_add_subtitle`. */
  filePath: string;
  /** Path below the data folder. */
  relPath: string;
}

/** Writes the text below the data folder's subtitles folder; fails with what went wrong. */
export function saveSubtitleText(entryName: string, text: string): Promise<SavedSubtitle> {
  return saveNamedSubtitle(subtitleFileName(entryName, text), text);
}

// A name made only of letters, digits and "_" with a subtitle's extension
// cannot reach outside the folder.
const SAFE_NAME = /^[\p{L}\p{N}_-]{1,200}\.(srt|vtt)$/u;

/** Writes the text under a name the caller built from cleaned parts; refuses any other name. */
export async function saveNamedSubtitle(fileName: string, text: string): Promise<SavedSubtitle> {
  if (!SAFE_NAME.test(fileName)) throw new Error(`Not a subtitle file name: ${fileName}`);
  const relPath = `${SUBTITLES_FOLDER}/${fileName}`;
  const dataFolder = (await resolveDirectory('AppLocalData')).replace(/\/+$/, '');
  await mkdir(`${dataFolder}/${SUBTITLES_FOLDER}`, true).catch(() => undefined);
  const filePath = `${dataFolder}/${relPath}`;
  await writeTextFile(filePath, text);
  return { filePath, relPath };
}
