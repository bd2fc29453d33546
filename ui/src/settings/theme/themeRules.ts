// Small rules of the Theme tab, kept apart from its drawing.
import { defaultCustomThemeConfig, type CustomThemeConfig } from '../../common/settings/defaults';
import { isSafeColour } from '../../theme/colors';
import { uiVersionFromSetting } from '../../theme/uiVersion';

/**
 * The OLED choice of the presets: in the version-3 interface ("v3", true or
 * unset) and for the dark themes, the only ones it repaints.
 */
export function oledChoiceShown(version: unknown, theme: string): boolean {
  const v3 = version === true || uiVersionFromSetting(version) === 'v3';
  return v3 && (theme === 'dark' || theme.startsWith('dark-'));
}

/** The custom tile's swatch: its gradient from start to end, or its background colour. */
export function customThemeSwatch(config: Partial<CustomThemeConfig>): string {
  const defaults = defaultCustomThemeConfig();
  // The value becomes a style of the page: only plain colours may.
  const colour = (value: unknown, fallback: string) => (isSafeColour(value) ? value.trim() : fallback);
  if (config.backgroundType === 'gradient') {
    const start = colour(config.gradientStart, defaults.gradientStart);
    const end = colour(config.gradientEnd, defaults.gradientEnd);
    return `linear-gradient(135deg, ${start}, ${end})`;
  }
  return colour(config.backgroundColor, defaults.backgroundColor);
}

/** The tile that arrow keys move to in a grid of `count` tiles, `columns` to a row. */
export function tileAfterKey(key: string, index: number, count: number, columns: number): number | null {
  const step = { ArrowRight: 1, ArrowLeft: -1, ArrowDown: columns, ArrowUp: -columns }[key];
  if (key === 'Home') return 0;
  if (key === 'End') return count - 1;
  if (step === undefined) return null;
  return Math.min(count - 1, Math.max(0, index + step));
}
