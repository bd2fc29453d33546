// The phone remote's layout record as the interface accepts it. A phone's
// `setRemoteConfig` is outside input that ends up stored and sent to every
// phone, so only known members with values of the record's own sets pass;
// everything else is dropped before the store merges the patch.
import type { PhoneRemoteButton, PhoneRemoteConfig } from '../common/settings/defaults';
import { ACTIONS, SKINS, TABS } from './presets';

export const SKIN_IDS = SKINS.map((skin) => skin.id);
export const TAB_IDS = TABS.map((tab) => tab.id);
export const ACTION_IDS = ACTIONS.map((action) => action.id);
export const CORNERS = ['topLeft', 'topRight', 'bottomLeft', 'bottomRight'] as const;
export const CENTER_SIZES = ['compact', 'normal', 'large', 'expanded'] as const;
export const BUTTON_SIZES = ['compact', 'normal', 'large'] as const;
export const LAYOUT_SWITCHES = [
  'showNowPlaying', 'showSearch', 'showVolumeRocker', 'showChannelRocker', 'showCenterStack', 'showQuickActions',
] as const;
/** A label is a button's caption: a short line, never a page of text. */
export const MAX_LABEL_LENGTH = 40;

type Json = Record<string, unknown>;

const isObject = (value: unknown): value is Json => typeof value === 'object' && value !== null && !Array.isArray(value);
const oneOf = (set: readonly string[], value: unknown): value is string => typeof value === 'string' && set.includes(value);

/** A list of known ids, each once, in the order given. */
function idList(set: readonly string[], value: unknown): string[] | undefined {
  if (!Array.isArray(value)) return undefined;
  return [...new Set(value.filter((id): id is string => oneOf(set, id)))];
}

/**
 * A button as a whole: the store replaces a button with what it is given, so
 * members missing or wrong in the patch keep the stored button's values.
 */
function button(value: unknown, stored: PhoneRemoteButton | undefined): PhoneRemoteButton | undefined {
  if (!isObject(value)) return undefined;
  const base: PhoneRemoteButton = stored ?? { enabled: true, action: 'none', customLabel: '' };
  return {
    enabled: typeof value.enabled === 'boolean' ? value.enabled : base.enabled,
    action: value.action === 'none' || oneOf(ACTION_IDS, value.action) ? value.action : base.action,
    customLabel: typeof value.customLabel === 'string' ? [...value.customLabel].slice(0, MAX_LABEL_LENGTH).join('') : base.customLabel,
  };
}

function members<K extends string>(keys: readonly K[], read: (key: K) => unknown): Partial<Record<K, unknown>> | undefined {
  const out: Partial<Record<K, unknown>> = {};
  for (const key of keys) {
    const value = read(key);
    if (value !== undefined) out[key] = value;
  }
  return Object.keys(out).length > 0 ? out : undefined;
}

/**
 * The part of a phone's patch that fits the record, ready for the store's
 * merge; null when nothing fits (the store is then left alone).
 */
export function checkPhoneRemoteConfigPatch(patch: unknown, stored: PhoneRemoteConfig): Partial<PhoneRemoteConfig> | null {
  if (!isObject(patch)) return null;
  const out: Json = {};
  if (oneOf(SKIN_IDS, patch.skin)) out.skin = patch.skin;
  const tabs = idList(TAB_IDS, patch.enabledTabs);
  if (tabs !== undefined) out.enabledTabs = tabs.includes('remote') ? tabs : ['remote', ...tabs];
  const quick = idList(ACTION_IDS, patch.quickActions);
  if (quick !== undefined) out.quickActions = quick;
  if (isObject(patch.cornerButtons)) {
    const given = patch.cornerButtons;
    const corners = members(CORNERS, (key) => button(given[key], stored.cornerButtons?.[key]));
    if (corners !== undefined) out.cornerButtons = corners;
  }
  if (isObject(patch.centerButtons)) {
    const given = patch.centerButtons;
    const center = members(['top', 'bottom', 'size'] as const, (key) =>
      key === 'size' ? (oneOf(CENTER_SIZES, given.size) ? given.size : undefined) : button(given[key], stored.centerButtons?.[key]));
    if (center !== undefined) out.centerButtons = center;
  }
  if (isObject(patch.layout)) {
    const given = patch.layout;
    const layout = members([...LAYOUT_SWITCHES, 'buttonSize', 'defaultTab'] as const, (key) => {
      if (key === 'buttonSize') return oneOf(BUTTON_SIZES, given.buttonSize) ? given.buttonSize : undefined;
      if (key === 'defaultTab') return oneOf(TAB_IDS, given.defaultTab) ? given.defaultTab : undefined;
      return typeof given[key] === 'boolean' ? given[key] : undefined;
    });
    if (layout !== undefined) out.layout = layout;
  }
  return Object.keys(out).length > 0 ? (out as Partial<PhoneRemoteConfig>) : null;
}
