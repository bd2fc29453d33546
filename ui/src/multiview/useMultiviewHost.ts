// The multiview as the shell holds it: the persistence settings, the main
// player's readiness, and the load of a channel into the main player by its
// address (the library's channel with that direct address, else a stand-in
// channel that carries the address and the source).
import { useCallback, type MutableRefObject } from 'react';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { db } from '../data/database';
import type { Channel } from '../live';
import { useMainPlayerStatus } from '../player';
import { useMultiview } from './useMultiview';

/** Plays a channel in the main player as the current channel; filled by the player host. */
export type MainChannelPlay = (channel: Channel) => void;

export async function channelByUrl(url: string): Promise<Channel | null> {
  const rows = await db.query<Channel>('SELECT * FROM channels WHERE direct_url = ? LIMIT 1', [url]);
  return rows[0] ?? null;
}

/** The stand-in for an address no library channel has (a swapped viewer's resolved address). */
export function substituteChannel(name: string | null, url: string, source: string | null, now = Date.now()): Channel {
  return {
    stream_id: `swap_${now}`,
    name: name ?? 'Unknown',
    stream_icon: '',
    epg_channel_id: '',
    category_ids: [],
    direct_url: url,
    source_id: source ?? 'unknown',
  };
}

export function useMultiviewHost(play: MutableRefObject<MainChannelPlay | null>, activeView: string) {
  const persist = useSettingsStore((s) => s.rememberLastChannels) === true;
  const reopen = useSettingsStore((s) => s.reopenLastOnStartup) === true;
  const saved = useSettingsStore((s) => s.savedLayoutState);
  const settingsLoaded = useSettingsStore((s) => s.layoutSettingsLoaded) === true;
  const mainReady = useMainPlayerStatus((s) => s.engineReady);
  const onLoadMainChannel = useCallback(
    (name: string | null, url: string, source: string | null) => {
      void channelByUrl(url)
        .catch(() => null)
        .then((channel) => play.current?.(channel ?? substituteChannel(name, url, source)));
    },
    [play],
  );
  return useMultiview({ persist, reopenLastOnStartup: reopen, savedLayoutState: saved, settingsLoaded, mainReady, onLoadMainChannel, fullView: activeView === 'none' });
}
