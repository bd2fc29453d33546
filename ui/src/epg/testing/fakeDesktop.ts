// A desktop behind the page globals for the EPG tests: records every command
// with its arguments, answers through the given handler, and delivers
// events to the page's listeners as the bridge does.
import { vi } from 'vitest';

export interface FakeDesktop {
  calls: { cmd: string; args: Record<string, unknown> }[];
  /** Sends an event to the listeners registered for it now. */
  emit(event: string, payload: unknown): void;
  /** Listeners registered and not yet removed. */
  listening(): number;
}

export function installFakeDesktop(answer: (cmd: string, args: Record<string, unknown>) => unknown): FakeDesktop {
  const callbacks = new Map<number, (data: unknown) => void>();
  const listeners = new Map<number, { event: string; handler: number }>();
  let nextId = 1;
  const calls: FakeDesktop['calls'] = [];
  const invoke = vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => {
    if (cmd === 'plugin:event|listen') {
      const id = nextId++;
      listeners.set(id, { event: String(args.event), handler: Number(args.handler) });
      return id;
    }
    if (cmd === 'plugin:event|unlisten') {
      listeners.delete(Number(args.eventId));
      return null;
    }
    calls.push({ cmd, args });
    return answer(cmd, args);
  });
  window.__SHELL_INTERNALS__ = {
    invoke,
    transformCallback: (callback) => {
      const id = nextId++;
      callbacks.set(id, callback);
      return id;
    },
    unregisterCallback: (id) => void callbacks.delete(id),
  };
  window.__SHELL_EVENT_PLUGIN_INTERNALS__ = { unregisterListener: (_event, eventId) => void listeners.delete(eventId) };
  return {
    calls,
    emit(event, payload) {
      for (const [id, listener] of listeners) {
        if (listener.event === event) callbacks.get(listener.handler)?.({ event, id, payload });
      }
    },
    listening: () => listeners.size,
  };
}

export function removeFakeDesktop(): void {
  delete window.__SHELL_INTERNALS__;
  delete window.__SHELL_EVENT_PLUGIN_INTERNALS__;
}
