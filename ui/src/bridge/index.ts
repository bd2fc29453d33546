// The one way the interface talks to the desktop. The window's host, the test
// bridge and the browser mock all install the same page globals, so nothing
// here may depend on which of them is behind the page.

export interface BridgeEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type UnlistenFn = () => void;

interface ShellInternals {
  invoke(cmd: string, args?: Record<string, unknown>, options?: unknown): Promise<unknown>;
  transformCallback(callback: (data: unknown) => void, once?: boolean): number;
  unregisterCallback?(id: number): void;
  metadata?: {
    currentWindow?: { label: string };
    currentWebview?: { label: string };
    testEndpoints?: Readonly<Record<string, unknown>>;
  };
}

interface ShellGlobal {
  core?: { invoke?: ShellInternals['invoke'] };
}

interface EventPluginInternals {
  unregisterListener(event: string, eventId: number): void;
}

declare global {
  interface Window {
    __SHELL_INTERNALS__?: ShellInternals;
    __SHELL__?: ShellGlobal;
    __SHELL_EVENT_PLUGIN_INTERNALS__?: EventPluginInternals;
  }
}

export const NO_BRIDGE_ERROR =
  'The desktop bridge is not available: this page is not running inside the Vantrel desktop application';

function pageWindow(): Window | undefined {
  return typeof window === 'undefined' ? undefined : window;
}

export function isDesktopShell(): boolean {
  const w = pageWindow();
  return w !== undefined && ('__SHELL_INTERNALS__' in w || '__SHELL__' in w);
}

function bridgeInvoke(): ShellInternals['invoke'] | undefined {
  const w = pageWindow();
  const internals = w?.__SHELL_INTERNALS__;
  if (typeof internals?.invoke === 'function') return internals.invoke.bind(internals);
  const core = w?.__SHELL__?.core;
  if (typeof core?.invoke === 'function') return core.invoke.bind(core);
  return undefined;
}

// Rejections carry the desktop's error text exactly as it was sent: callers
// compare and show it, so it is never wrapped in an Error here.
export function invoke<T>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  const call = bridgeInvoke();
  if (call === undefined) return Promise.reject(NO_BRIDGE_ERROR);
  try {
    return Promise.resolve(call(cmd, args ?? {})) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

export async function listen<T>(
  event: string,
  handler: (event: BridgeEvent<T>) => void,
): Promise<UnlistenFn> {
  const internals = pageWindow()?.__SHELL_INTERNALS__;
  if (typeof internals?.transformCallback !== 'function') throw NO_BRIDGE_ERROR;

  const handlerId = internals.transformCallback((data) => handler(data as BridgeEvent<T>));
  // The browser mock has no unregisterCallback; a leftover callback there is harmless.
  const dropCallback = () => internals.unregisterCallback?.(handlerId);

  let eventId: number;
  try {
    eventId = await invoke<number>('plugin:event|listen', {
      event,
      target: { kind: 'Any' },
      handler: handlerId,
    });
  } catch (error) {
    dropCallback();
    throw error;
  }

  let stopped = false;
  return () => {
    if (stopped) return;
    stopped = true;
    // Delivery in the page stops here, synchronously; the desktop is told
    // afterwards, and the callback is only dropped once it has stopped sending.
    pageWindow()?.__SHELL_EVENT_PLUGIN_INTERNALS__?.unregisterListener(event, eventId);
    invoke<null>('plugin:event|unlisten', { event, eventId })
      .catch((error: unknown) => console.warn(`[bridge] unlisten of ${event} failed:`, error))
      .finally(dropCallback);
  };
}

/**
 * Registers the listeners one after the other. `registered` settles once all
 * are in place; `stop` removes them, also those whose registration completes
 * after it.
 */
export function listenAll(handlers: [string, (payload: unknown) => void][]): { stop(): void; registered: Promise<boolean> } {
  const stops: UnlistenFn[] = [];
  let gone = false;
  const registered = (async () => {
    for (const [event, handler] of handlers) {
      try {
        const stop = await listen<unknown>(event, (e) => handler(e.payload));
        if (gone) {
          stop();
          return false;
        }
        stops.push(stop);
      } catch {
        // Without the bridge nothing is heard.
      }
    }
    return !gone;
  })();
  return {
    registered,
    stop() {
      gone = true;
      stops.splice(0).forEach((stop) => stop());
    },
  };
}

export function emit(event: string, payload?: unknown): Promise<void> {
  return invoke<void>('plugin:event|emit', { event, payload });
}

export function emitTo(label: string, event: string, payload?: unknown): Promise<void> {
  return invoke<void>('plugin:event|emit_to', {
    target: { kind: 'AnyLabel', label },
    event,
    payload,
  });
}

export { Channel } from './channel';
export type { ChannelHandler } from './channel';
