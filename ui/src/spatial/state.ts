// The focus engine's one state for the page's life.
import type { Box } from './scoring';

export type FocusKind = 'media-card' | 'channel' | 'program' | 'generic';

export const state = {
  /** The element carrying the ring. */
  focused: null as HTMLElement | null,
  /** Its box, region and kind when it was focused. */
  lastBox: null as Box | null,
  lastRegion: null as string | null,
  lastKind: 'generic' as FocusKind,
  /** Per view region: the data key of the item last focused there and its scroller's position then. */
  regionMemory: new Map<string, { key: string; scrollTop: number }>(),
  /** The embedded Jellyfin client holds the navigation focus. */
  embedFocus: false,
  /** A poll for an element a list scrolls into view runs; moves are dropped meanwhile. */
  pending: false,
  pollToken: 0,
  restoreToken: 0,
  deniedTimer: null as ReturnType<typeof setTimeout> | null,
};
