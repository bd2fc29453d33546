// What the settings hand the page's bridge objects at start: the settings
// file's readers and queued writers, and the subtitle style of the model.
import type { SettingsAccess } from '../../bridge/windowObjects';
import {
  debouncedUpdateSettings, deleteSource, flushDebouncedSettings, readSettings, readSources, saveSource, updateSettings,
} from './settingsFile';
import { useSettingsStore } from './useSettingsStore';

export function settingsBridgeAccess(): SettingsAccess {
  return {
    readSettings,
    readSources,
    saveSource,
    deleteSource,
    updateSettings,
    debouncedUpdateSettings,
    flushDebouncedSettings,
    subtitleStyle: () => useSettingsStore.getState().subtitleSettings ?? {},
  };
}
