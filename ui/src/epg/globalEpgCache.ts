// Opening a global link's whole-feed cache for the editors' reads and the
// matched-channels viewer; the cache's name (and its id check) comes from
// `globalEpgCachePath`.
import { Database } from '../bridge/sql';
import { globalEpgCachePath } from './reset';

/** Opens the link's cache database; rejects, never opening anything, for an id that cannot name a cache. */
export async function openGlobalEpgCache(linkId: string): Promise<Database> {
  const path = globalEpgCachePath(linkId);
  if (path === null) throw new Error('not a global EPG link id');
  return Database.load(path);
}
