// The main window's close request: the close callback and the pending settings.
import { invoke, listen } from '../index';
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

/**
 * Handles a close request and then tells the desktop, which waits (for a
 * bounded time) with the close until the pending settings are written.
 */
export async function answerCloseRequest(payload: unknown): Promise<void> {
  await handleAppCloseRequest();
  const id = (payload as { id?: unknown } | null)?.id;
  if (typeof id === 'number') await invoke('close_request_handled', { id }).catch(ignore);
}

export function initAppCloseListener(): void {
  if (closeListenerInstalled) return;
  closeListenerInstalled = true;
  listen(CLOSE_REQUESTED_EVENT, (event) => void answerCloseRequest(event.payload)).catch(() => {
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
