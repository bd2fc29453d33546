// The custom theme: the user's own colours written as inline tokens on the
// root element, over the preset blocks of the main stylesheet.
import { defaultCustomThemeConfig, type CustomThemeConfig } from '../common/settings/defaults';
import { contrastRatio, hexChannels, hexToRgba, isSafeColour, relativeLuminance } from './colors';
import { removeProperty, rootElement, setProperty } from './rootStyle';

/** Every token a custom theme sets inline; all are removed while a preset theme is active. */
export const THEME_CSS_VARIABLES: readonly string[] = [
  '--bg-primary', '--bg-secondary', '--bg-tertiary', '--surface-color', '--surface-hover', '--surface-active',
  '--surface-border', '--surface-glow', '--text-primary', '--text-secondary', '--text-muted', '--text-accent',
  '--accent-primary', '--accent-secondary', '--accent-glow', '--glass-blur', '--glass-saturation', '--glass-border',
  '--glass-shadow', '--bg-gradient-1', '--bg-gradient-2', '--bg-gradient-3', '--bg-gradient-4', '--bg-gradient-5',
  '--custom-blob-1', '--custom-blob-2', '--custom-blob-3', '--custom-blob-4', '--glass-blob-opacity',
  '--glass-blob-visibility', '--glass-blob-will-change', '--bg-overlay', '--glass-overlay-bg', '--glass-surface-bg',
  '--glass-settings-bg', '--glass-surface-filter', '--glass-modal-filter', '--glass-overlay-filter',
  '--glass-settings-filter', '--strip-filter', '--vs-scrollbar-thumb-bg', '--guide-scroll-strip-thumb-bg',
  '--custom-oled-black', '--status-live', '--status-recording', '--status-new',
];

export function removeCustomThemeTokens(root: HTMLElement = rootElement()): void {
  for (const name of THEME_CSS_VARIABLES) removeProperty(root, name);
}

const DEFAULTS = defaultCustomThemeConfig();

/** The editor's ranges of the number fields; a hand-edited file or an imported design may hold anything. */
export const CUSTOM_THEME_RANGES = {
  surfaceOpacity: [0.1, 1],
  surfaceBorderOpacity: [0, 0.8],
  glassBlur: [0, 40],
  glassSaturation: [100, 200],
  glassOverlayOpacity: [0.1, 1],
  customBlob1Opacity: [0, 1],
  customBlob2Opacity: [0, 1],
  customBlob3Opacity: [0, 1],
  customBlob4Opacity: [0, 1],
} as const satisfies Partial<Record<keyof CustomThemeConfig, readonly [number, number]>>;

type NumberField = keyof typeof CUSTOM_THEME_RANGES;

function numberField(config: Partial<CustomThemeConfig>, field: NumberField): number {
  const value = config[field];
  if (typeof value !== 'number' || !Number.isFinite(value)) return DEFAULTS[field];
  const [low, high] = CUSTOM_THEME_RANGES[field];
  return Math.min(high, Math.max(low, value));
}

/** The field's colour when it is a plain colour notation, else `fallback`. */
function colourField(config: Partial<CustomThemeConfig>, field: keyof CustomThemeConfig, fallback: string): string {
  const value = config[field];
  return isSafeColour(value) ? value.trim() : fallback;
}

/** rgba() of a "#" colour field; other notations take the field's default colour. */
function tinted(config: Partial<CustomThemeConfig>, field: keyof CustomThemeConfig, alpha: number): string {
  const value = config[field];
  const fallback = DEFAULTS[field] as string;
  return (typeof value === 'string' && hexToRgba(value, alpha)) || (hexToRgba(fallback, alpha) as string);
}

function hexField(config: Partial<CustomThemeConfig>, field: keyof CustomThemeConfig): string {
  const value = config[field];
  return typeof value === 'string' && hexChannels(value) !== null ? value.trim() : (DEFAULTS[field] as string);
}

const OLED_ONLY_TOKENS = [
  '--glass-surface-bg', '--glass-settings-bg', '--glass-surface-filter', '--glass-modal-filter',
  '--glass-overlay-filter', '--glass-settings-filter', '--strip-filter', '--vs-scrollbar-thumb-bg',
  '--guide-scroll-strip-thumb-bg', '--custom-oled-black',
];

export function applyCustomThemeConfig(config: Partial<CustomThemeConfig>, root: HTMLElement = rootElement()): void {
  const tokens = new Map<string, string>();
  const put = (name: string, value: string) => tokens.set(name, value);

  // 1. Background
  if (config.backgroundType === 'gradient') {
    const start = colourField(config, 'gradientStart', DEFAULTS.gradientStart);
    const middle = colourField(config, 'gradientMiddle', DEFAULTS.gradientMiddle);
    const end = colourField(config, 'gradientEnd', DEFAULTS.gradientEnd);
    const colour4 = colourField(config, 'gradientColor4', start);
    const colour5 = colourField(config, 'gradientColor5', end);
    put('--bg-primary', `linear-gradient(135deg, ${start} 0%, ${colour4} 25%, ${middle} 50%, ${colour5} 75%, ${end} 100%)`);
    [start, middle, end, colour4, colour5].forEach((colour, i) => put(`--bg-gradient-${i + 1}`, colour));
  } else {
    const background = colourField(config, 'backgroundColor', DEFAULTS.backgroundColor);
    put('--bg-primary', background);
    for (let i = 1; i <= 5; i++) put(`--bg-gradient-${i}`, background);
  }

  // 2. Surfaces
  const opacity = numberField(config, 'surfaceOpacity');
  put('--surface-color', tinted(config, 'surfaceColor', opacity));
  put('--surface-hover', tinted(config, 'surfaceColor', Math.min(opacity + 0.08, 1)));
  put('--surface-active', tinted(config, 'surfaceColor', Math.min(opacity + 0.15, 1)));
  put('--bg-secondary', tinted(config, 'surfaceColor', Math.min(opacity + 0.1, 1)));
  put('--bg-tertiary', tinted(config, 'surfaceColor', Math.min(opacity + 0.05, 1)));

  // 3. Dark or light
  const textColour = colourField(config, 'textColor', DEFAULTS.textColor);
  const dark = !['#000000', '#1a1a1a'].includes(textColour.toLowerCase());
  put('--bg-overlay', dark ? 'rgba(0, 0, 0, 0.85)' : 'rgba(255, 255, 255, 0.85)');
  put('--text-muted', dark ? 'rgba(255,255,255,0.5)' : 'rgba(0,0,0,0.5)');
  put('--glass-shadow', dark ? '0 8px 32px rgba(0, 0, 0, 0.5)' : '0 8px 32px rgba(0, 0, 0, 0.15)');

  // 4. Border
  const border = tinted(config, 'surfaceBorderColor', numberField(config, 'surfaceBorderOpacity'));
  put('--surface-border', border);
  put('--glass-border', `1px solid ${border}`);

  // 5. Accent
  const accent = hexField(config, 'accentColor');
  put('--accent-primary', accent);
  put('--accent-secondary', accent);
  put('--text-accent', accent);
  put('--accent-glow', tinted(config, 'accentColor', 0.4));
  put('--surface-glow', tinted(config, 'accentColor', 0.15));

  // 6. Text
  put('--text-primary', textColour);
  put('--text-secondary', colourField(config, 'textSecondaryColor', DEFAULTS.textSecondaryColor));

  // 7. Glass
  put('--glass-blur', `${numberField(config, 'glassBlur')}px`);
  put('--glass-saturation', `${numberField(config, 'glassSaturation')}%`);
  put('--glass-overlay-bg', hexToRgba('#08080c', numberField(config, 'glassOverlayOpacity')) as string);

  // 8. Status colours
  put('--status-live', '#e74c3c');
  put('--status-recording', '#e74c3c');
  put('--status-new', '#2ecc71');

  // 9. Bulbs
  for (const n of [1, 2, 3, 4] as const) {
    put(`--custom-blob-${n}`, tinted(config, `customBlob${n}`, numberField(config, `customBlob${n}Opacity`)));
  }
  const bulbs = config.showGlassBlobs !== false;
  put('--glass-blob-opacity', bulbs ? '0.18' : '0');
  put('--glass-blob-visibility', bulbs ? 'visible' : 'hidden');
  put('--glass-blob-will-change', bulbs ? 'transform' : 'auto');

  // 10. OLED black
  if (config.oledBlack === true) {
    for (const name of ['--bg-primary', '--bg-secondary', '--bg-overlay', '--bg-gradient-1', '--bg-gradient-2',
      '--bg-gradient-3', '--surface-color', '--glass-surface-bg']) {
      put(name, '#000000');
    }
    put('--bg-tertiary', '#050505');
    put('--surface-hover', '#0d0d0d');
    put('--surface-active', '#141414');
    put('--surface-border', 'rgba(255, 255, 255, 0.08)');
    put('--surface-glow', 'none');
    put('--glass-settings-bg', '#080808');
    put('--glass-overlay-bg', 'rgba(0, 0, 0, 0.75)');
    put('--glass-blur', '0px');
    put('--glass-saturation', '100%');
    for (const name of ['--glass-surface-filter', '--glass-modal-filter', '--glass-overlay-filter',
      '--glass-settings-filter', '--strip-filter']) {
      put(name, 'none');
    }
    put('--vs-scrollbar-thumb-bg', 'rgba(255, 255, 255, 0.12)');
    put('--guide-scroll-strip-thumb-bg', 'rgba(255, 255, 255, 0.12)');
    put('--custom-oled-black', '1');
  } else {
    for (const name of OLED_ONLY_TOKENS) removeProperty(root, name);
  }

  for (const [name, value] of tokens) setProperty(root, name, value);
}

function readToken(root: HTMLElement, name: string, fallback: string): string {
  const value = getComputedStyle(root).getPropertyValue(name).trim() || root.style.getPropertyValue(name).trim();
  return value === '' ? fallback : value;
}

/**
 * The scrollbar's hover colour: the accent when it stands out (WCAG 2
 * contrast of at least 3) against the background the text colour implies,
 * else plain white or black.
 */
export function updateScrollbarHoverColor(root: HTMLElement = rootElement()): void {
  const accentText = readToken(root, '--accent-primary', '#00d4ff');
  const accent = hexChannels(accentText);
  const text = hexChannels(readToken(root, '--text-primary', '#ffffff'));
  if (accent === null || text === null) return;
  const lightText = relativeLuminance(text) >= 0.5;
  const background = lightText ? 0.02 : 0.98;
  const colour =
    contrastRatio(relativeLuminance(accent), background) >= 3 ? accentText : lightText ? '#ffffff' : '#000000';
  setProperty(root, '--scrollbar-hover-color', colour);
}
