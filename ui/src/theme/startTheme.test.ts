import { afterEach, expect, it } from 'vitest';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { startThemeRuntime } from './startTheme';

const root = () => document.documentElement;
const atStart = useSettingsStore.getState();
let stop = () => undefined as void;

afterEach(() => {
  stop();
  useSettingsStore.setState(atStart, true);
});

it('applies the store at once and follows each later change', () => {
  useSettingsStore.setState({ theme: 'solid-aurora', epgProgramFontSize: 9 });
  stop = startThemeRuntime();
  expect(root().getAttribute('data-theme')).toBe('solid-aurora');
  expect(root().style.getPropertyValue('--prog-desc-font-size')).toBe('8px');

  useSettingsStore.setState({ theme: 'light', epgProgramFontSize: 20 });
  expect(root().getAttribute('data-theme')).toBe('light');
  expect(root().style.getPropertyValue('--prog-desc-font-size')).toBe('17px');

  stop();
  useSettingsStore.setState({ theme: 'dark' });
  expect(root().getAttribute('data-theme')).toBe('light');
});
