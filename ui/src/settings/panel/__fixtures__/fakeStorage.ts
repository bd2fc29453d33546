// A window.storage that records every write: at once, and the delayed writes
// merged and written 300 ms after the last one, as the settings file does.
import { vi } from 'vitest';
import type { PlaylistSource, StorageBridge } from '../../../bridge/windowObjects';

export interface FakeStorage {
  /** Each write that reached the file, in order. */
  writes: Record<string, unknown>[];
  stored: Record<string, unknown>;
  sources: PlaylistSource[];
  encryption: boolean;
  /** When set, every write at once is refused with this error. */
  failWith: unknown;
  remove(): void;
}

export function installFakeStorage(stored: Record<string, unknown> = {}): FakeStorage {
  const fake: FakeStorage = {
    writes: [],
    stored,
    sources: [],
    encryption: true,
    failWith: null,
    remove: () => {
      delete window.storage;
    },
  };
  let pending: Record<string, unknown> = {};
  let timer: ReturnType<typeof setTimeout> | null = null;
  const write = (patch: Record<string, unknown>) => {
    fake.writes.push(patch);
    Object.assign(fake.stored, patch);
  };
  window.storage = {
    getSources: vi.fn(async () => ({ success: true as const, data: fake.sources })),
    getSettings: vi.fn(async () => ({ success: true as const, data: { ...fake.stored } })),
    isEncryptionAvailable: vi.fn(async () => ({ success: true as const, data: fake.encryption })),
    updateSettings: vi.fn(async (patch: Record<string, unknown>) => {
      if (fake.failWith !== null) throw fake.failWith;
      write(patch);
      return { success: true as const };
    }),
    debouncedUpdateSettings: vi.fn((patch: Record<string, unknown>) => {
      pending = { ...pending, ...patch };
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        write(pending);
        pending = {};
      }, 300);
    }),
  } as unknown as StorageBridge;
  return fake;
}
