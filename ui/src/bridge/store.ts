// Typed calls of the desktop's key-value store plugin. A store is addressed by
// the number the desktop hands out when it is loaded; the desktop keeps one
// in-memory store per file, shared with its own readers.
import { invoke } from './index';

export type StoreValue = unknown;

export class KeyValueStore {
  constructor(readonly rid: number) {}

  async get<T = StoreValue>(key: string): Promise<T | undefined> {
    const [value, exists] = await invoke<[T, boolean]>('plugin:store|get', { rid: this.rid, key });
    return exists ? value : undefined;
  }

  set(key: string, value: StoreValue): Promise<null> {
    return invoke('plugin:store|set', { rid: this.rid, key, value });
  }

  has(key: string): Promise<boolean> {
    return invoke('plugin:store|has', { rid: this.rid, key });
  }

  delete(key: string): Promise<boolean> {
    return invoke('plugin:store|delete', { rid: this.rid, key });
  }

  keys(): Promise<string[]> {
    return invoke('plugin:store|keys', { rid: this.rid });
  }

  entries(): Promise<[string, StoreValue][]> {
    return invoke('plugin:store|entries', { rid: this.rid });
  }

  reload(): Promise<null> {
    return invoke('plugin:store|reload', { rid: this.rid });
  }

  save(): Promise<null> {
    return invoke('plugin:store|save', { rid: this.rid });
  }

  close(): Promise<null> {
    return invoke('plugin:resources|close', { rid: this.rid });
  }
}

/** `path` is a bare file name inside the application's data folder, such as ".settings.dat". */
export async function loadStore(path: string): Promise<KeyValueStore> {
  return new KeyValueStore(await invoke<number>('plugin:store|load', { path }));
}

export async function getStore(path: string): Promise<KeyValueStore | null> {
  const rid = await invoke<number | null>('plugin:store|get_store', { path });
  return rid === null ? null : new KeyValueStore(rid);
}
