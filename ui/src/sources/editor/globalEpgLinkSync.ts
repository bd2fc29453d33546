// What the EPG Sources sub-tab asks of a global EPG link: its run for all the
// sources it serves (the guide data's standalone run) and the release of the
// channels pinned to it when it is deleted.
import { clearFeedPinsToFeed, globalEpgSourceId, syncGlobalEpgLinkStandalone, type GlobalEpgLink } from '../../epg';

/**
 * Runs the link for every source it serves and answers the programmes it
 * stored; rejects with the desktop's failure, so the screen can tell the user
 * (the run itself only logs it and leaves the link stale).
 */
export async function syncGlobalEpgLink(link: GlobalEpgLink, status: (text: string) => void = () => undefined): Promise<number> {
  let failure: string | null = null;
  const total = await syncGlobalEpgLinkStandalone(link, status, (message) => {
    failure = message;
  });
  if (failure !== null) throw new Error(failure);
  return total;
}

/**
 * Frees the channels pinned to a link that is being deleted, so that they
 * follow the normal guide order again; answers how many were pinned to it.
 */
export function releaseLinkPins(linkId: string): Promise<number> {
  return clearFeedPinsToFeed(globalEpgSourceId(linkId));
}
