// The main window's commands and full screen.
import { invoke } from '../index';

const MAIN = { label: 'main' };
const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
export const windowCommand = <T = null>(name: string, args: Record<string, unknown> = {}) =>
  invoke<T>(`plugin:window|${name}`, { ...MAIN, ...args });

let maximizedBeforeFullscreen: boolean | undefined;

async function enterFullscreen(): Promise<void> {
  maximizedBeforeFullscreen = await windowCommand<boolean>('is_maximized').catch(() => false);
  try {
    await invoke('mpv_toggle_fullscreen', { restoreToMaximized: false });
  } catch {
    await windowCommand('set_fullscreen', { value: true });
  }
}

async function leaveFullscreen(restoreToMaximized: boolean): Promise<void> {
  try {
    await invoke('mpv_toggle_fullscreen', { restoreToMaximized });
  } catch {
    await windowCommand('set_fullscreen', { value: false });
    if (restoreToMaximized) await windowCommand('maximize');
  }
}

export async function toggleFullscreen(): Promise<void> {
  if (!(await windowCommand<boolean>('is_fullscreen'))) {
    await enterFullscreen();
    return;
  }
  const restore = maximizedBeforeFullscreen === true;
  maximizedBeforeFullscreen = undefined;
  await leaveFullscreen(restore);
}

export async function setFullscreen(on: boolean, options: { restoreMaximized?: boolean } = {}): Promise<void> {
  const isFullscreen = await windowCommand<boolean>('is_fullscreen');
  if (isFullscreen === on) return;
  if (on) {
    await enterFullscreen();
    return;
  }
  const restore = options.restoreMaximized ?? maximizedBeforeFullscreen === true;
  maximizedBeforeFullscreen = undefined;
  await leaveFullscreen(restore);
  if (!restore) {
    await sleep(50);
    if (await windowCommand<boolean>('is_maximized').catch(() => false)) await windowCommand('unmaximize');
  }
}
