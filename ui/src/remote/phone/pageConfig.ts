// The page's own layout default and the reading of a stored layout. The page
// carries its own copy of the default so it stays free of the interface's
// settings model (and its translations); a test holds the two together.
import type { PhoneRemoteConfig } from '../protocol';
import { isObject } from './dom';

export function pageDefaultConfig(): PhoneRemoteConfig {
  const entry = (action: string, customLabel: string) => ({ enabled: true, action, customLabel });
  return {
    skin: 'modern',
    enabledTabs: ['remote', 'guide', 'sports', 'multiview'],
    cornerButtons: {
      topLeft: entry('open_sections', 'Open'), topRight: entry('toggle_fullscreen', 'Screen'),
      bottomLeft: entry('seek_backward', '10s'), bottomRight: entry('seek_forward', '10s'),
    },
    centerButtons: { top: entry('back', 'Back'), bottom: entry('play_pause', 'Play / Pause'), size: 'normal' },
    quickActions: [],
    layout: {
      showNowPlaying: true, showSearch: true, showVolumeRocker: true, showChannelRocker: true, showCenterStack: true,
      showQuickActions: true, buttonSize: 'normal',
    },
  };
}

/** The stored layout over the page's default, member by member in its three groups. */
export function mergeConfig(stored: unknown): PhoneRemoteConfig {
  const base = pageDefaultConfig();
  if (!isObject(stored)) return base;
  const group = <T>(key: string, fallback: T): T => (isObject(stored[key]) ? { ...fallback, ...(stored[key] as object) } : fallback);
  return { ...base, ...stored, cornerButtons: group('cornerButtons', base.cornerButtons), centerButtons: group('centerButtons', base.centerButtons), layout: group('layout', base.layout) };
}
