// Whether this start shows what changed: the first start of each version
// (any other version text than the one stored, earlier ones included). The
// version is stored as the dialog opens, so it opens once however it closes.
import { readStoredText, writeStoredText } from '../../common/storage';

export const LAST_VERSION_KEY = 'zelmo_last_version';

/** The version to show, or null: the version is unknown, or was seen. */
export async function whatsNewVersion(readVersion: () => Promise<unknown>): Promise<string | null> {
  let version: unknown;
  try {
    version = await readVersion();
  } catch {
    return null;
  }
  // A bridge without the command answers nothing: no version, no dialog, or it would open on every load.
  if (typeof version !== 'string' || version.trim() === '') return null;
  if (readStoredText(LAST_VERSION_KEY) === version) return null;
  writeStoredText(LAST_VERSION_KEY, version);
  return version;
}
