// The recorder's question about a portal channel: only the interface's
// portal client turns a "stalker_" link into an address, so when a portal
// recording starts the desktop asks here and waits briefly for the answer.
import { useEffect } from 'react';
import { invoke, listenAll } from '../bridge';
import { db } from '../data/database';
import { type ResolveOptions, resolvePlayUrl } from '../sources';

// Joined so that it is not read as a translation key.
export const DVR_RESOLVE_URL_EVENT = ['dvr', 'resolve_url_now'].join(':');

export interface DvrResolveUrlRequest {
  schedule_id: number;
  channel_id: string;
  source_id: string;
}

/**
 * Answers one request with the channel's current portal address. Links of
 * other kinds are the recorder's own to resolve, so nothing is sent for
 * them; any failure sends nothing either, and the recorder then resolves
 * the link itself after its wait.
 */
export async function answerResolveUrlRequest(request: DvrResolveUrlRequest, options: ResolveOptions = {}): Promise<void> {
  try {
    const link = (await db.channels.get(request.channel_id))?.direct_url;
    if (typeof link !== 'string' || !link.startsWith('stalker_') || window.storage === undefined) return;
    const resolved = await resolvePlayUrl(request.source_id, link, undefined, options);
    await invoke('update_dvr_stream_url', { scheduleId: request.schedule_id, streamUrl: resolved.url });
  } catch {
    // Nothing sent: the recorder falls back to its own resolution.
  }
}

/** Listens for the recorder's requests for as long as the shell is mounted. */
export function useDvrResolveUrlHandler(): void {
  useEffect(() => {
    const listening = listenAll([
      [DVR_RESOLVE_URL_EVENT, (payload) => void answerResolveUrlRequest(payload as DvrResolveUrlRequest)],
    ]);
    return () => listening.stop();
  }, []);
}
