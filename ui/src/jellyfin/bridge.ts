// The desktop commands of the embedded Jellyfin client, one function each:
// opening, placing, showing and closing the embed, the play hand-off reports
// and the client's own log file. The embed's commands pass their failures on;
// the reports that only inform the desktop swallow theirs.
import { invoke } from '../bridge';

/** Where the embed lies, in the page's coordinates (the main window's logical ones). */
export interface FrameRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

const place = (rect: FrameRect) => ({ x: rect.x, y: rect.y, width: rect.width, height: rect.height });

export const openJellyfinEmbed = (url: string, rect: FrameRect, debugLogging = false) =>
  invoke<unknown>('jellyfin_embed_open', { url, ...place(rect), debugLogging });
export const resizeJellyfinEmbed = (rect: FrameRect) => invoke<unknown>('jellyfin_embed_resize', place(rect));
export const closeJellyfinEmbed = () => invoke<unknown>('jellyfin_embed_close');
export const setJellyfinEmbedVisible = (visible: boolean) => invoke<unknown>('jellyfin_embed_set_visible', { visible });
export const isJellyfinEmbedOpen = () => invoke<unknown>('jellyfin_embed_is_open').then((answer) => answer === true, () => false);
export const sendJellyfinNav = (action: string) => invoke<unknown>('jellyfin_embed_nav', { action }).then((answer) => answer === true, () => false);
export const confirmJellyfinPlayback = (url: string) => invoke<unknown>('jellyfin_confirm_playback', { url });
export const reenableJellyfinEmbed = () => invoke<unknown>('jellyfin_embed_reenable');
export const openJellyfinDevtools = () => invoke<unknown>('jellyfin_embed_open_devtools');
export const openJellyfinLogFile = () => invoke<unknown>('jellyfin_open_log_file');
export const openJellyfinLogDir = () => invoke<unknown>('jellyfin_open_log_dir');
export const clearJellyfinLogFile = () => invoke<unknown>('jellyfin_clear_log_file');

/** Tells the embed that our player finished: where it stopped, and the item page to open, when any. */
export async function notifyJellyfinPlaybackEnded(positionTicks?: number | null, targetItemId?: string | null): Promise<void> {
  const args: Record<string, unknown> = {};
  if (typeof positionTicks === 'number' && positionTicks > 0) args.positionTicks = positionTicks;
  if (typeof targetItemId === 'string' && targetItemId !== '') args.targetItemId = targetItemId;
  await invoke<unknown>('jellyfin_embed_notify_playback_ended', args).catch(() => undefined);
}

export async function setJellyfinDebugLogging(enabled: boolean): Promise<void> {
  await invoke<unknown>('jellyfin_set_debug_logging', { enabled }).catch(() => undefined);
}
