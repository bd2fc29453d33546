// The main window's close request: the close callback and the pending settings.
import { listen } from '../index';
import { ignore } from './failureText';
import { flushDebouncedSettings, settings } from './settingsAccess';

export const CLOSE_REQUESTED_EVENT = 'zelmo://close-requested';

let appCloseCallback: (() => unknown) | null = null;
let closeListenerInstalled = false;

/**
 * What the page does on the main window's close request. The close callback
 * and the pending settings run also when the window only goes to the tray.
 */
export async function handleAppCloseRequest(): Promise<{ preventClose: boolean }> {
  let preventClose = false;
  try {
    preventClose = (await settings().readSettings()).minimizeToTray === true;
  } catch {
    // The desktop decides on its own then.
  }
  try {
    await appCloseCallback?.();
  } catch {
    // A failed progress save must not keep the window open.
  }
  await flushDebouncedSettings().catch(ignore);
  return { preventClose };
}

export function initAppCloseListener(): void {
  if (closeListenerInstalled) return;
  closeListenerInstalled = true;
  listen(CLOSE_REQUESTED_EVENT, () => void handleAppCloseRequest()).catch(() => {
    closeListenerInstalled = false;
  });
}

export function registerOnAppClose(fn: () => unknown): void {
  appCloseCallback = fn;
  initAppCloseListener();
}

export function unregisterOnAppClose(): void {
  appCloseCallback = null;
}
