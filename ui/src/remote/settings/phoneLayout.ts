// Changes the layout editor makes to the phone remote's record. The remote tab
// is always shown (a phone needs its D-pad), and the tab a phone opens at must
// be one it shows, so hiding that tab sends phones back to the remote.
import type { PhoneRemoteConfig } from '../../common/settings/defaults';

export function withTabShown(config: PhoneRemoteConfig, tab: string, shown: boolean): PhoneRemoteConfig {
  if (tab === 'remote') return config;
  const enabledTabs = shown
    ? [...new Set([...config.enabledTabs, tab])]
    : config.enabledTabs.filter((id) => id !== tab);
  const current = config.layout.defaultTab;
  const defaultTab = typeof current === 'string' && enabledTabs.includes(current) ? current : 'remote';
  return { ...config, enabledTabs, layout: { ...config.layout, defaultTab } };
}

export function withLayout(config: PhoneRemoteConfig, patch: Record<string, boolean | string>): PhoneRemoteConfig {
  return { ...config, layout: { ...config.layout, ...patch } };
}
