import { hookWindow } from './types';

// The embed's one way to the desktop: its script-message handler. The hook
// never sees the interface's bridge; a missing handler or a refused call is
// simply nothing done.
export function callDesktop(cmd: string, args: Record<string, unknown> = {}): void {
  try {
    const handler = hookWindow.webkit?.messageHandlers?.zelmoJellyfin;
    if (!handler) return;
    const answer = handler.postMessage({ cmd, args });
    if (answer && typeof (answer as Promise<unknown>).catch === 'function') (answer as Promise<unknown>).catch(() => {});
  } catch {
    // the desktop refused or went away: the page goes on
  }
}
