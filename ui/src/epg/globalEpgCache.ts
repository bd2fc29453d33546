// Opening a global link's whole-feed cache for the editors' reads. The link id
// becomes part of a file name and arrives from settings or from a caller's
// feed reference, so only the ids the desktop itself accepts for a cache
// (letters, digits, "_" and "-", at most 64) are ever opened.
import { Database } from '../bridge/sql';
import { globalEpgCachePath } from './reset';

const LINK_ID = /^[A-Za-z0-9_-]{1,64}$/;

/** Opens the link's cache database; rejects for an id that cannot name a cache. */
export async function openGlobalEpgCache(linkId: string): Promise<Database> {
  if (!LINK_ID.test(linkId)) throw new Error(`not a global EPG link id: ${JSON.stringify(linkId.slice(0, 80))}`);
  return Database.load(globalEpgCachePath(linkId));
}
