// A page on the fake desktop whose bridge objects the boot sequence has just
// installed. The modules under test are imported afresh for every page, after
// the reset, so that they see this page's desktop and no state of an earlier
// test (the cast flag, the last subtitle choice) is left in them.
import { vi } from 'vitest';
import { installFakeDesktop, resetPage, type FakeDesktop } from '../../../common/settings/__fixtures__/fakeDesktop';

/**
 * The boot sequence's step: the settings hand the bridge objects what they
 * need and the player its `window.mpv`. Made of the modules the shell's step
 * is made of, not through the player feature's index, which would bring the
 * whole player and the features it shows into every fresh page's module graph.
 */
export const startBridgeObjects = async () => {
  const { initPolyfills } = await import('../install');
  const { settingsBridgeAccess } = await import('../../../common/settings/bridgeAccess');
  const { installPlayerObject } = await import('../../../player/mpvWindowObject');
  return initPolyfills(settingsBridgeAccess(), installPlayerObject);
};

export async function startPage<T>(
  loadModules: () => Promise<T>,
  file: Record<string, unknown> | null = null,
): Promise<{ desktop: FakeDesktop; modules: T }> {
  resetPage({ reload: true });
  vi.resetModules();
  const desktop = installFakeDesktop(file);
  const modules = await loadModules();
  await startBridgeObjects();
  return { desktop, modules };
}

/** The store and the close listener the boot sequence installs are no player calls. */
export const playerCalls = (desktop: FakeDesktop) =>
  desktop.calls.filter((call) => !call.cmd.startsWith('plugin:store|') && call.cmd !== 'plugin:event|listen');
