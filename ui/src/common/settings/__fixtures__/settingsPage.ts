// The bridge objects of a page as the boot sequence installs them, for tests
// of the settings alone: without `window.mpv`, whose installer would bring the
// whole player feature (and the features it shows) into every fresh module
// graph these tests load.
export async function startSettingsBridge(): Promise<void> {
  const { initPolyfills } = await import('../../../bridge/windowObjects');
  const { settingsBridgeAccess } = await import('../bridgeAccess');
  await initPolyfills(settingsBridgeAccess(), () => undefined);
}
