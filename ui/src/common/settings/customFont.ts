// The user's own font is kept as a file in the data folder. Its bytes are
// often 10-20 MB: inside the settings they would also reach the page-storage
// mirror, overflow its quota and make every later mirror write fail.
import { mkdir, readFile, remove, resolveDirectory, writeFile } from '../../bridge/fs';

export const MAX_CUSTOM_FONT_BYTES = 32 * 1024 * 1024;

export class CustomFontTooLargeError extends Error {
  constructor(readonly bytes: number) {
    super(
      `The font file is too large (${(bytes / 1048576).toFixed(1)} MB); fonts of up to ${
        MAX_CUSTOM_FONT_BYTES / 1048576
      } MB can be used`,
    );
    this.name = 'CustomFontTooLargeError';
  }
}

/** Decoded size of a base64 text, without decoding it. */
export function base64ByteLength(base64: string): number {
  const text = base64.replace(/\s+/g, '');
  const padding = text.endsWith('==') ? 2 : text.endsWith('=') ? 1 : 0;
  return Math.max(0, Math.floor((text.length * 3) / 4) - padding);
}

async function fontFolder(): Promise<string> {
  const dataFolder = (await resolveDirectory('AppData')).replace(/\/+$/, '');
  return `${dataFolder}/fonts`;
}

// One fixed file name: the name the user gave the font never becomes a path.
async function fontFilePath(): Promise<string> {
  return `${await fontFolder()}/custom-font`;
}

export async function storeCustomFont(base64: string): Promise<void> {
  const bytes = base64ByteLength(base64);
  if (bytes > MAX_CUSTOM_FONT_BYTES) throw new CustomFontTooLargeError(bytes);
  await mkdir(await fontFolder(), true);
  await writeFile(await fontFilePath(), base64);
}

/** The stored font as base64. */
export async function loadCustomFont(): Promise<string> {
  return readFile(await fontFilePath());
}

export async function removeCustomFont(): Promise<void> {
  await remove(await fontFilePath());
}
