// An in-memory desktop for the Jellyfin tests: every command recorded, the
// embed's commands answered as a window with an embed would, events delivered
// the way the page bridge delivers them, and stored settings in memory.
import { type FakeDesktop, installFakeDesktop } from '../../common/settings/__fixtures__/fakeDesktop';

export interface JellyfinDesktop {
  desktop: FakeDesktop;
  /** The stored settings object and every patch written to it. */
  stored: Record<string, unknown>;
  writes: Record<string, unknown>[];
  emit(event: string, payload: unknown): void;
  /** The commands of the embed and the reports, with their arguments, in call order. */
  jellyfinCalls(): { cmd: string; args: Record<string, unknown> }[];
}

export function installJellyfinDesktop(stored: Record<string, unknown> = {}): JellyfinDesktop {
  const desktop = installFakeDesktop();
  const callbacks = new Map<number, (data: unknown) => void>();
  const listeners = new Map<string, number[]>();
  let next = 1;
  window.__SHELL_INTERNALS__!.transformCallback = (callback) => {
    callbacks.set(next, callback);
    return next++;
  };
  desktop.on('plugin:event|listen', ({ event, handler }) => {
    listeners.set(event as string, [...(listeners.get(event as string) ?? []), handler as number]);
    return handler;
  });
  desktop.on('plugin:event|unlisten', () => null);
  let open = false;
  desktop.on('jellyfin_embed_open', () => ((open = true), null));
  desktop.on('jellyfin_embed_close', () => ((open = false), null));
  desktop.on('jellyfin_embed_is_open', () => open);
  for (const cmd of [
    'jellyfin_embed_resize',
    'jellyfin_embed_set_visible',
    'jellyfin_embed_nav',
    'jellyfin_embed_reenable',
    'jellyfin_confirm_playback',
    'jellyfin_embed_notify_playback_ended',
    'jellyfin_set_debug_logging',
    'jellyfin_clear_log_file',
  ]) {
    desktop.on(cmd, () => null);
  }
  desktop.on('jellyfin_machine_name', () => 'living-room "pc"');
  desktop.on('plugin:app|version', () => '2.4.0');
  desktop.on('check_source_address', () => ({ allowed: true }));
  const writes: Record<string, unknown>[] = [];
  window.storage = {
    getSettings: async () => ({ data: structuredClone(stored) }),
    updateSettings: async (patch: Record<string, unknown>) => {
      writes.push(structuredClone(patch));
      Object.assign(stored, patch);
      return {};
    },
  } as unknown as NonNullable<typeof window.storage>;
  return {
    desktop,
    stored,
    writes,
    emit(event, payload) {
      for (const id of listeners.get(event) ?? []) callbacks.get(id)?.({ event, id, payload });
    },
    jellyfinCalls: () => desktop.calls.filter((call) => call.cmd.startsWith('jellyfin_')),
  };
}
