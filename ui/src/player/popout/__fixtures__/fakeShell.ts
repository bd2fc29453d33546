// A recording desktop shell for the pop-out's tests: every command the page
// sends, in order, with the page events it dispatched in between, and the
// desktop's events delivered to the page's listeners.
type Handler = (event: { event: string; payload: unknown }) => void;

export interface FakeShell {
  /** Commands as [name, args] and page events as ['event', name], in order. */
  log: [string, unknown][];
  /** Answers of a command: a value, or a rejection when it is an Error. */
  answers: Map<string, unknown>;
  emit(event: string, payload?: unknown): void;
  commands(): string[];
  remove(): void;
}

export function installFakeShell(pageEvents: readonly string[] = []): FakeShell {
  const callbacks = new Map<number, Handler>();
  const listeners = new Map<string, number[]>();
  let next = 1;
  const log: [string, unknown][] = [];
  const answers = new Map<string, unknown>();
  const invoke = (command: string, args?: Record<string, unknown>) => {
    if (command === 'plugin:event|listen') {
      const event = String(args?.event);
      listeners.set(event, [...(listeners.get(event) ?? []), Number(args?.handler)]);
      return Promise.resolve(next++);
    }
    if (command.startsWith('plugin:event|')) return Promise.resolve(null);
    log.push([command, args]);
    const answer = answers.get(command);
    return answer instanceof Error ? Promise.reject(answer.message) : Promise.resolve(answer ?? null);
  };
  const onPageEvent = (event: Event) => log.push(['event', event.type]);
  for (const name of pageEvents) window.addEventListener(name, onPageEvent);
  const w = window as unknown as Record<string, unknown>;
  w.__SHELL_INTERNALS__ = {
    invoke,
    transformCallback: (fn: Handler) => {
      const id = next++;
      callbacks.set(id, fn);
      return id;
    },
    unregisterCallback: (id: number) => callbacks.delete(id),
  };
  w.__SHELL_EVENT_PLUGIN_INTERNALS__ = { unregisterListener: () => undefined };
  return {
    log,
    answers,
    emit(event, payload = null) {
      for (const id of listeners.get(event) ?? []) callbacks.get(id)?.({ event, payload });
    },
    commands: () => log.map(([name, args]) => (name === 'event' ? `event:${String(args)}` : name)),
    remove() {
      for (const name of pageEvents) window.removeEventListener(name, onPageEvent);
      delete w.__SHELL_INTERNALS__;
      delete w.__SHELL_EVENT_PLUGIN_INTERNALS__;
    },
  };
}
