// The recent-channels list as the channel lists read it: newest first, at most
// ten, kept in page storage; playback adds to it.
import { addToRecentChannels, RECENT_CHANNELS_EVENT, RECENT_CHANNELS_KEY } from './channelLibrary';

export { addToRecentChannels };

export interface RecentChannel {
  streamId: string;
  timestamp: number;
  channelName: string;
}

/** The stored entries; empty when absent or unreadable. */
export function getRecentChannels(): RecentChannel[] {
  try {
    const stored: unknown = JSON.parse(window.localStorage.getItem(RECENT_CHANNELS_KEY) ?? '[]');
    return Array.isArray(stored) ? (stored as RecentChannel[]) : [];
  } catch {
    return [];
  }
}

export function clearRecentChannels(): void {
  try {
    window.localStorage.removeItem(RECENT_CHANNELS_KEY);
  } catch {
    // A blocked storage has nothing to clear.
  }
  window.dispatchEvent(new CustomEvent(RECENT_CHANNELS_EVENT));
}

/** Calls the listener after every change of the list; returns the function that stops it. */
export function onRecentChannelsUpdate(listener: () => void): () => void {
  window.addEventListener(RECENT_CHANNELS_EVENT, listener);
  return () => window.removeEventListener(RECENT_CHANNELS_EVENT, listener);
}
