// The theme follows the settings store for the life of the page. Started
// before the first render, so the first frame already has the look of the
// store's initial values (the local mirror).
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { applyTheme } from './applyTheme';

export function startThemeRuntime(): () => void {
  applyTheme(useSettingsStore.getState());
  return useSettingsStore.subscribe((state) => applyTheme(state));
}
