// Changes the layout editor makes to the phone remote's record. The remote tab
// is always shown (a phone needs its D-pad), and the tab a phone opens at must
// be one it shows, so hiding that tab sends phones back to the remote.
import type { PhoneRemoteButton, PhoneRemoteConfig } from '../../common/settings/defaults';
import { ACTION_IDS } from '../remoteConfig';
import { shortLabelOf } from '../presets';

export type ButtonGroup = 'cornerButtons' | 'centerButtons';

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

/** The caption a button takes with a new action: the action's short label, else a word that fits the slot. */
export function buttonLabel(group: ButtonGroup, slot: string, action: string): string {
  const fallback = group === 'centerButtons' ? (slot === 'top' ? 'Back' : 'Play') : 'Btn';
  return shortLabelOf(action) ?? fallback;
}

function buttonOf(config: PhoneRemoteConfig, group: ButtonGroup, slot: string): PhoneRemoteButton {
  const buttons = config[group] as Record<string, PhoneRemoteButton | undefined>;
  return buttons[slot] ?? { enabled: true, action: 'none', customLabel: '' };
}

function withButton(config: PhoneRemoteConfig, group: ButtonGroup, slot: string, button: PhoneRemoteButton): PhoneRemoteConfig {
  return { ...config, [group]: { ...config[group], [slot]: button } };
}

/** A new action keeps the button on or off as it was and takes the action's caption. */
export function withButtonAction(config: PhoneRemoteConfig, group: ButtonGroup, slot: string, action: string): PhoneRemoteConfig {
  const current = buttonOf(config, group, slot);
  return withButton(config, group, slot, { ...current, action, customLabel: buttonLabel(group, slot, action) });
}

/** Turning a button on or off keeps its action and caption. */
export function withButtonEnabled(config: PhoneRemoteConfig, group: ButtonGroup, slot: string, enabled: boolean): PhoneRemoteConfig {
  return withButton(config, group, slot, { ...buttonOf(config, group, slot), enabled });
}

export function withCenterSize(config: PhoneRemoteConfig, size: string): PhoneRemoteConfig {
  return { ...config, centerButtons: { ...config.centerButtons, size } };
}

/** Appends a known action not yet among the quick actions; anything else leaves the record as it is. */
export function withQuickAction(config: PhoneRemoteConfig, action: string): PhoneRemoteConfig {
  if (!ACTION_IDS.includes(action) || config.quickActions.includes(action)) return config;
  return { ...config, quickActions: [...config.quickActions, action] };
}

export function withoutQuickAction(config: PhoneRemoteConfig, action: string): PhoneRemoteConfig {
  return { ...config, quickActions: config.quickActions.filter((id) => id !== action) };
}
