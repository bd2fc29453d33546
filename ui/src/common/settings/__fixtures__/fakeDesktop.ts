// An in-memory desktop for tests, modelled on the plugin contract: one store
// per file name with an explicit save, a small file system, and a record of
// every command in call order. Commands it does not know answer the way the
// real dispatcher does: "Command <name> not found".

type Args = Record<string, unknown>;
type Handler = (args: Args) => unknown;

export interface FakeDesktop {
  calls: { cmd: string; args: Args }[];
  /** What each store file held at its last save. */
  savedFiles: Map<string, Record<string, unknown>>;
  files: Map<string, string>;
  /** Replaces or adds the answer of one command. */
  on(cmd: string, handler: Handler): void;
  commands(): string[];
  /** How many times a store was saved. */
  saveCount(): number;
}

export const DATA_DIR = '/home/u/.local/share/com.vantrel.player';
export const LOG_DIR = '/home/u/.local/share/com.vantrel.player/logs';

export function installFakeDesktop(initialSettingsFile: Record<string, unknown> | null = null): FakeDesktop {
  const calls: FakeDesktop['calls'] = [];
  const savedFiles = new Map<string, Record<string, unknown>>();
  const files = new Map<string, string>();
  const stores = new Map<number, { path: string; data: Record<string, unknown> }>();
  const ridByPath = new Map<string, number>();
  let nextRid = 10;
  if (initialSettingsFile !== null) savedFiles.set('.settings.dat', structuredClone(initialSettingsFile));

  const store = (args: Args) => {
    const entry = stores.get(args.rid as number);
    if (entry === undefined) throw 'store not found';
    return entry;
  };
  const handlers = new Map<string, Handler>([
    [
      'plugin:store|load',
      ({ path }) => {
        const known = ridByPath.get(path as string);
        if (known !== undefined) return known;
        const rid = nextRid++;
        ridByPath.set(path as string, rid);
        stores.set(rid, { path: path as string, data: structuredClone(savedFiles.get(path as string) ?? {}) });
        return rid;
      },
    ],
    ['plugin:store|get', (args) => {
      const { data } = store(args);
      const key = args.key as string;
      return key in data ? [structuredClone(data[key]), true] : [null, false];
    }],
    ['plugin:store|set', (args) => {
      store(args).data[args.key as string] = structuredClone(args.value);
      return null;
    }],
    ['plugin:store|save', (args) => {
      const entry = store(args);
      savedFiles.set(entry.path, structuredClone(entry.data));
      return null;
    }],
    ['plugin:path|resolve_directory', ({ directory }) => (directory === 'AppLog' ? LOG_DIR : DATA_DIR)],
    ['plugin:fs|mkdir', () => null],
    ['plugin:fs|write_file', ({ path, data }) => (files.set(path as string, data as string), null)],
    ['plugin:fs|write_text_file', ({ path, data }) => (files.set(path as string, data as string), null)],
    ['plugin:fs|read_file', ({ path }) => {
      if (!files.has(path as string)) throw `No such file or directory: ${path}`;
      return files.get(path as string);
    }],
    ['plugin:fs|read_text_file', ({ path }) => {
      if (!files.has(path as string)) throw `No such file or directory: ${path}`;
      return files.get(path as string);
    }],
    ['plugin:fs|remove', ({ path }) => (files.delete(path as string), null)],
  ]);

  const invoke = (cmd: string, args: Args = {}) => {
    calls.push({ cmd, args: structuredClone(args) });
    const handler = handlers.get(cmd);
    if (handler === undefined) return Promise.reject(`Command ${cmd} not found`);
    try {
      return Promise.resolve(handler(args));
    } catch (error) {
      return Promise.reject(error);
    }
  };
  window.__SHELL_INTERNALS__ = {
    invoke,
    transformCallback: () => 0,
  };

  return {
    calls,
    savedFiles,
    files,
    on: (cmd, handler) => void handlers.set(cmd, handler),
    commands: () => calls.map((call) => call.cmd),
    saveCount: () => calls.filter((call) => call.cmd === 'plugin:store|save').length,
  };
}

/** Forgets every page global a test may have installed; a reload keeps the page storage. */
export function resetPage(options: { reload?: boolean } = {}): void {
  delete window.__SHELL_INTERNALS__;
  delete window.__SHELL__;
  delete window.storage;
  delete window.mpv;
  delete window.fetchProxy;
  delete window.debug;
  delete window.__polyfillsInitialized;
  delete window.__debugLoggingEnabled;
  if (options.reload !== true) window.localStorage.clear();
}
