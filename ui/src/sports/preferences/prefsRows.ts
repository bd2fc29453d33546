// The sports area keeps its choices in the library's prefs table, each value
// as JSON text, so they travel with the library and its backup.
import { db } from '../../data/database';

/** The stored text of a key; undefined when there is none. */
export async function readPrefText(key: string): Promise<string | undefined> {
  const row = await db.prefs.get(key);
  const value = row?.value;
  if (value === undefined || value === null) return undefined;
  return typeof value === 'string' ? value : JSON.stringify(value);
}

/** The parsed value of a key; undefined when there is none. Text that is not JSON throws. */
export async function readPref(key: string): Promise<unknown> {
  const text = await readPrefText(key);
  return text === undefined ? undefined : (JSON.parse(text) as unknown);
}

export async function writePref(key: string, value: unknown): Promise<void> {
  await db.prefs.put({ key, value: JSON.stringify(value) });
}
