// The video is drawn by the desktop behind the transparent page. On "none"
// it fills the window with a neutral picture; other views draw their own
// rectangles.
import { invoke } from '../bridge';
import { Bridge } from '../bridge/windowObjects';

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
