// The video is drawn by the desktop behind the transparent page. On "none"
// it fills the window with a neutral picture; other views draw their own
// rectangles, and report them here for what the page lays over the video.
import { useSyncExternalStore, type CSSProperties } from 'react';
import { invoke } from '../bridge';
import { Bridge } from './Bridge';

export const NEUTRAL_PICTURE = {
  'video-zoom': 0,
  'video-align-x': 0,
  'video-align-y': 0,
  'video-aspect-override': -1,
  keepaspect: true,
} as const;

/** Full-window, neutral picture; a player that is not there yet is no error. */
export function resetVideoToFullWindow(): void {
  Bridge.setProperties({ ...NEUTRAL_PICTURE }).catch(() => undefined);
  invoke('mpv_set_geometry', { x: 0, y: 0, width: 0, height: 0 }).catch(() => undefined);
}

/** Where the video is on the page, in CSS pixels; null while it fills the window. */
export interface VideoPlace {
  left: number;
  top: number;
  width: number;
  height: number;
}

let place: VideoPlace | null = null;
const watchers = new Set<() => void>();

/** A pane that draws the video reports its rectangle, and null when it goes, so that what lies over the video follows it. */
export function reportVideoPlace(next: VideoPlace | null): void {
  const same =
    next === place ||
    (next !== null && place !== null && (['left', 'top', 'width', 'height'] as const).every((side) => next[side] === place?.[side]));
  if (same) return;
  place = next === null ? null : { ...next };
  watchers.forEach((watcher) => watcher());
}

/** The video's rectangle as last reported: a hook for what is laid over the video. */
export function useVideoPlace(): VideoPlace | null {
  return useSyncExternalStore(
    (watcher) => {
      watchers.add(watcher);
      return () => watchers.delete(watcher);
    },
    () => place,
  );
}

/** Inline placement of something laid over the video: its reported rectangle, or nothing when it fills the window. */
export function overlayPlacement(place: VideoPlace | null): CSSProperties | undefined {
  if (place === null) return undefined;
  return { top: place.top, left: place.left, width: place.width, height: place.height, right: 'auto', bottom: 'auto' };
}
