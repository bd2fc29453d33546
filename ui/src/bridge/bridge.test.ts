import { afterEach, describe, expect, it, vi } from 'vitest';
import { NO_BRIDGE_ERROR, emit, emitTo, invoke, isDesktopShell, listen } from './index';

type Answer = (cmd: string, args: Record<string, unknown>) => Promise<unknown>;

// A stand-in for the page globals of the desktop, modelled on its contract:
// the host keeps its own listener registry, the page keeps the one that
// unregisterListener clears, and a delivery needs both.
function installFakeShell(options: { answer?: Answer; unregisterCallback?: boolean } = {}) {
  const log: string[] = [];
  const callbacks = new Map<number, (data: unknown) => void>();
  const hostListeners = new Map<number, { event: string; handler: number }>();
  const pageListeners = new Set<number>();
  let nextCallback = 1;
  let nextEventId = 7;

  const invokeFn = vi.fn((cmd: string, args: Record<string, unknown>) => {
    log.push(`invoke ${cmd}`);
    if (options.answer) return options.answer(cmd, args);
    if (cmd === 'plugin:event|listen') {
      const id = nextEventId++;
      hostListeners.set(id, { event: args.event as string, handler: args.handler as number });
      pageListeners.add(id);
      return Promise.resolve(id);
    }
    if (cmd === 'plugin:event|unlisten') {
      hostListeners.delete(args.eventId as number);
      return Promise.resolve(null);
    }
    return Promise.resolve({ cmd, args });
  });

  window.__SHELL_INTERNALS__ = {
    invoke: invokeFn,
    transformCallback: (callback) => {
      const id = nextCallback++;
      callbacks.set(id, callback);
      log.push(`transformCallback ${id}`);
      return id;
    },
    ...(options.unregisterCallback === false
      ? {}
      : {
          unregisterCallback: (id: number) => {
            callbacks.delete(id);
            log.push(`unregisterCallback ${id}`);
          },
        }),
    metadata: { currentWindow: { label: 'main' }, currentWebview: { label: 'main' } },
  };
  window.__SHELL_EVENT_PLUGIN_INTERNALS__ = {
    unregisterListener: (event, eventId) => {
      pageListeners.delete(eventId);
      log.push(`unregisterListener ${event} ${eventId}`);
    },
  };

  const deliver = (event: string, payload: unknown) => {
    for (const [id, listener] of hostListeners) {
      if (listener.event === event && pageListeners.has(id)) {
        callbacks.get(listener.handler)?.({ event, id, payload });
      }
    }
  };
  return { log, callbacks, invokeFn, deliver };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => {
  delete window.__SHELL_INTERNALS__;
  delete window.__SHELL__;
  delete window.__SHELL_EVENT_PLUGIN_INTERNALS__;
});

describe('invoke', () => {
  it('hands the command and arguments over and resolves with the answer', async () => {
    const shell = installFakeShell();
    await expect(invoke('get_settings', { key: 'theme' })).resolves.toEqual({
      cmd: 'get_settings',
      args: { key: 'theme' },
    });
    await invoke('plugin:app|version');
    expect(shell.invokeFn).toHaveBeenLastCalledWith('plugin:app|version', {});
  });

  it.each([
    ['Command no_such_command not found'],
    ['Command plugin:fs|read_text_file not allowed by ACL'],
    [''],
  ])('passes the error text %j through unchanged', async (text) => {
    installFakeShell({ answer: () => Promise.reject(text) });
    const failure = await invoke('x').then(
      () => 'resolved',
      (error: unknown) => error,
    );
    expect(failure).toBe(text);
  });

  it('turns a throwing bridge into a rejection', async () => {
    installFakeShell({
      answer: () => {
        throw 'bridge closed';
      },
    });
    await expect(invoke('x')).rejects.toBe('bridge closed');
  });

  it('falls back to the shell global when the internals object is absent', async () => {
    const core = { invoke: vi.fn(() => Promise.resolve('2.5.7')) };
    window.__SHELL__ = { core };
    await expect(invoke('plugin:app|version')).resolves.toBe('2.5.7');
    expect(core.invoke).toHaveBeenCalledWith('plugin:app|version', {});
  });
});

describe('without a bridge', () => {
  it.each([
    ['invoke', () => invoke('get_settings')],
    ['listen', () => listen('e', () => undefined)],
    ['emit', () => emit('e', 1)],
    ['emitTo', () => emitTo('main', 'e', 1)],
  ])('%s rejects with a clear text', async (_name, call) => {
    await expect(call()).rejects.toBe(NO_BRIDGE_ERROR);
  });

  it.each([
    ['no globals', () => undefined, false],
    ['internals object', () => installFakeShell(), true],
    ['shell global only', () => (window.__SHELL__ = {}), true],
  ])('isDesktopShell with %s', (_name, setup, expected) => {
    setup();
    expect(isDesktopShell()).toBe(expected);
  });
});

describe('listen', () => {
  it('registers with the desktop, delivers events and stops them in order', async () => {
    const shell = installFakeShell();
    const received: unknown[] = [];
    const unlisten = await listen<{ n: number }>('tick', (event) => received.push(event));

    expect(shell.invokeFn).toHaveBeenCalledWith('plugin:event|listen', {
      event: 'tick',
      target: { kind: 'Any' },
      handler: 1,
    });
    shell.deliver('tick', { n: 1 });
    shell.deliver('other', { n: 2 });
    expect(received).toEqual([{ event: 'tick', id: 7, payload: { n: 1 } }]);

    shell.log.length = 0;
    unlisten();
    // Delivery has to stop before the desktop even hears of the unlisten.
    shell.deliver('tick', { n: 3 });
    expect(received).toHaveLength(1);
    unlisten();
    await settle();

    expect(shell.log).toEqual([
      'unregisterListener tick 7',
      'invoke plugin:event|unlisten',
      'unregisterCallback 1',
    ]);
    expect(shell.invokeFn).toHaveBeenLastCalledWith('plugin:event|unlisten', { event: 'tick', eventId: 7 });
    expect(shell.callbacks.size).toBe(0);
  });

  it('keeps separate listeners of one event apart', async () => {
    const shell = installFakeShell();
    const first: unknown[] = [];
    const second: unknown[] = [];
    const stopFirst = await listen('tick', (event) => first.push(event.payload));
    await listen('tick', (event) => second.push(event.payload));

    shell.deliver('tick', 1);
    stopFirst();
    shell.deliver('tick', 2);
    expect(first).toEqual([1]);
    expect(second).toEqual([1, 2]);
  });

  it('rejects with the desktop text and drops the callback when listening is refused', async () => {
    const refusal = 'Command plugin:event|listen not allowed by ACL';
    const shell = installFakeShell({ answer: () => Promise.reject(refusal) });
    await expect(listen('tick', () => undefined)).rejects.toBe(refusal);
    expect(shell.callbacks.size).toBe(0);
  });

  it('works with a bridge that cannot unregister callbacks', async () => {
    const shell = installFakeShell({ unregisterCallback: false });
    const received: unknown[] = [];
    const unlisten = await listen('tick', (event) => received.push(event.payload));
    shell.deliver('tick', 'a');
    unlisten();
    await settle();
    shell.deliver('tick', 'b');
    expect(received).toEqual(['a']);
    expect(shell.log).toContain('invoke plugin:event|unlisten');
  });
});

describe('emitting', () => {
  it.each([
    ['emit', () => emit('ping', { n: 1 }), 'plugin:event|emit', { event: 'ping', payload: { n: 1 } }],
    ['emit without payload', () => emit('ping'), 'plugin:event|emit', { event: 'ping', payload: undefined }],
    [
      'emitTo',
      () => emitTo('main', 'ping', [1]),
      'plugin:event|emit_to',
      { target: { kind: 'AnyLabel', label: 'main' }, event: 'ping', payload: [1] },
    ],
  ])('%s sends the event command', async (_name, call, cmd, args) => {
    const shell = installFakeShell();
    await call();
    expect(shell.invokeFn).toHaveBeenCalledWith(cmd, args);
  });
});

describe('Database.load', () => {
  it('tells the desktop which load is the page’s first of a file, and a failed first load stays the first', async () => {
    const { Database } = await import('./sql');
    let refuse = true;
    const { invokeFn } = installFakeShell({
      answer: (_cmd, args) => (refuse && args.db === 'sqlite:b.db' ? Promise.reject('busy') : Promise.resolve(args.db)),
    });
    await Database.load('sqlite:a.db');
    await Database.load('sqlite:a.db');
    await expect(Database.load('sqlite:b.db')).rejects.toBe('busy');
    refuse = false;
    await Database.load('sqlite:b.db');
    await Database.load('sqlite:b.db');
    expect(invokeFn.mock.calls.map(([, args]) => [args.db, args.newPage])).toEqual([
      ['sqlite:a.db', true],
      ['sqlite:a.db', false],
      ['sqlite:b.db', true],
      ['sqlite:b.db', true],
      ['sqlite:b.db', false],
    ]);
  });
});
