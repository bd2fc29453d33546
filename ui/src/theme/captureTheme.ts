// Turns the theme on screen into a custom theme configuration: what the
// editor starts from when the user customises a preset or copies one.
import { defaultCustomThemeConfig, type CustomThemeConfig } from '../common/settings/defaults';
import { THEME_CSS_VARIABLES } from './customTheme';
import { rootElement } from './rootStyle';

interface ReadColour {
  colour: string;
  opacity: number;
}

const RGB = /^rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)\s*(?:,\s*([\d.]+%?)\s*)?\)$/i;
const COLOUR_IN_TEXT = /#[0-9a-f]{3,8}\b|rgba?\([^)]*\)/gi;

const channelHex = (value: string) =>
  Math.min(255, Math.max(0, Math.round(Number(value))))
    .toString(16)
    .padStart(2, '0');

function alphaOf(text: string | undefined): number {
  if (text === undefined) return 1;
  const value = text.endsWith('%') ? Number(text.slice(0, -1)) / 100 : Number(text);
  return Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 1;
}

/** A "#" colour as it is, rgb()/rgba() as six-digit "#" plus its alpha; anything else white. */
export function readColour(value: string): ReadColour {
  const text = value.trim();
  if (text.startsWith('#')) return { colour: text, opacity: 1 };
  const rgb = RGB.exec(text);
  if (rgb === null) return { colour: '#ffffff', opacity: 1 };
  return { colour: `#${channelHex(rgb[1])}${channelHex(rgb[2])}${channelHex(rgb[3])}`, opacity: alphaOf(rgb[4]) };
}

/** The colours of a gradient as written, in order. */
function colourTexts(value: string): string[] {
  return value.match(COLOUR_IN_TEXT) ?? [];
}

function gradientStops(value: string): string[] {
  return colourTexts(value).map((stop) => readColour(stop).colour);
}

const WORD_FAMILIES: readonly { words: readonly string[]; bulbs: readonly string[] }[] = [
  {
    words: ['crimson', 'pink', 'rose', 'berry', 'cherry', 'ruby', 'red', 'dragonfruit', 'magenta', 'volcano'],
    bulbs: ['rgba(255, 0, 80, 0.55)', 'rgba(186, 8, 80, 0.45)', 'rgba(239, 68, 68, 0.35)', 'rgba(147, 51, 234, 0.3)'],
  },
  {
    words: ['forest', 'mint', 'amber', 'coral', 'gold', 'lime', 'orange', 'yellow', 'chartreuse'],
    bulbs: ['rgba(0, 255, 127, 0.55)', 'rgba(255, 165, 0, 0.45)', 'rgba(34, 139, 34, 0.35)', 'rgba(255, 215, 0, 0.3)'],
  },
  {
    words: ['galaxy', 'sunset', 'midnight', 'lavender', 'violet', 'amethyst', 'cosmic', 'nebula', 'tropicana', 'midnightrose'],
    bulbs: ['rgba(138, 43, 226, 0.55)', 'rgba(255, 20, 147, 0.45)', 'rgba(255, 99, 71, 0.35)', 'rgba(75, 0, 130, 0.3)'],
  },
];
const OTHER_BULBS = ['rgba(0, 191, 255, 0.55)', 'rgba(0, 100, 255, 0.45)', 'rgba(147, 51, 234, 0.35)', 'rgba(0, 255, 204, 0.3)'];

/** The four bulb colours a theme's family falls back to, picked by words in its id (the rows in order). */
export function bulbFamily(themeId: string): readonly string[] {
  return WORD_FAMILIES.find((family) => family.words.some((word) => themeId.includes(word)))?.bulbs ?? OTHER_BULBS;
}

const LIQUID_GLASS = '.livetv-liquid-glass-bg';

// A computed background: its gradient when it has one, else its colour.
function backgroundOf(element: Element): string {
  const style = getComputedStyle(element);
  const image = style.backgroundImage;
  return image !== '' && image !== 'none' ? image : style.backgroundColor;
}

type Background = Pick<
  CustomThemeConfig,
  'backgroundType' | 'backgroundColor' | 'gradientStart' | 'gradientColor4' | 'gradientMiddle' | 'gradientColor5' | 'gradientEnd'
>;

function gradientOf(start: string, colour4: string, middle: string, colour5: string, end: string): Partial<Background> {
  return {
    backgroundType: 'gradient',
    gradientStart: start,
    gradientColor4: colour4,
    gradientMiddle: middle,
    gradientColor5: colour5,
    gradientEnd: end,
  };
}

function backgroundFromValue(value: string): Partial<Background> {
  if (!value.includes('gradient(')) return { backgroundType: 'solid', backgroundColor: readColour(value).colour };
  const stops = gradientStops(value);
  if (stops.length >= 5) return gradientOf(stops[0], stops[1], stops[2], stops[3], stops[4]);
  if (stops.length >= 3) {
    const last = stops[stops.length - 1];
    return gradientOf(stops[0], stops[0], stops[1], last, last);
  }
  if (stops.length === 2) return gradientOf(stops[0], stops[0], stops[0], stops[1], stops[1]);
  return { backgroundType: 'solid', backgroundColor: stops[0] ?? '#1a1a1a' };
}

function captureBackground(themeId: string, token: (name: string) => string): Partial<Background> {
  const glass = document.querySelector(LIQUID_GLASS);
  if (glass !== null) return backgroundFromValue(backgroundOf(glass));
  const primary = token('--bg-primary');
  if (!primary.includes('gradient(') && (themeId.startsWith('glass-') || themeId.startsWith('solid-'))) {
    const colour = (name: string, fallback: string) => {
      const value = token(name);
      return value === '' ? fallback : readColour(value).colour;
    };
    const start = colour('--bg-gradient-1', '#1a1a1a');
    const middle = colour('--bg-gradient-2', start);
    const end = colour('--bg-gradient-3', start);
    return gradientOf(start, colour('--bg-gradient-4', start), middle, colour('--bg-gradient-5', end), end);
  }
  return backgroundFromValue(primary === '' ? '#1a1a1a' : primary);
}

function bulbColour(n: 1 | 2 | 3 | 4, themeId: string, token: (name: string) => string): ReadColour {
  const set = token(`--custom-blob-${n}`);
  if (set !== '') return readColour(set);
  const bulb = document.querySelector(`${LIQUID_GLASS} .blob-${n}`);
  if (bulb !== null) {
    const first = colourTexts(backgroundOf(bulb))[0];
    const read = first === undefined ? null : readColour(first);
    if (read !== null && read.opacity > 0) return read;
  }
  return readColour(bulbFamily(themeId)[n - 1]);
}

function bulbsShown(themeId: string): boolean {
  if (themeId === 'dark' || themeId === 'light' || themeId.startsWith('dark-')) return false;
  const first = document.querySelector(`${LIQUID_GLASS} .blob-1`);
  return first === null || getComputedStyle(first).display !== 'none';
}

function integerOr(value: string, fallback: number): number {
  const n = parseInt(value, 10);
  return Number.isNaN(n) ? fallback : n;
}

/** The configuration that draws `themeId` as the page shows it now. */
export function captureCurrentThemeConfig(themeId: string, root: HTMLElement = rootElement()): Partial<CustomThemeConfig> {
  const style = getComputedStyle(root);
  const token = (name: string) => style.getPropertyValue(name).trim();
  const surface = readColour(token('--surface-color'));
  const border = readColour(token('--surface-border'));
  const secondary = readColour(token('--text-secondary'));
  const overlay = token('--glass-overlay-bg');
  const config: Partial<CustomThemeConfig> = {
    ...captureBackground(themeId, token),
    accentColor: readColour(token('--accent-primary')).colour,
    textColor: readColour(token('--text-primary')).colour,
    // Kept with its alpha: in most themes it is the primary text made fainter,
    // and the plain colour would draw it as the primary text.
    textSecondaryColor: secondary.opacity < 1 ? readableRgba(secondary) : secondary.colour,
    surfaceColor: surface.colour,
    surfaceOpacity: surface.opacity,
    surfaceBorderColor: border.colour,
    surfaceBorderOpacity: border.opacity,
    glassBlur: integerOr(token('--glass-blur'), 0),
    glassSaturation: integerOr(token('--glass-saturation'), 100),
    // The presets leave the overlay to the stylesheets; unset is the default, not opaque.
    glassOverlayOpacity: overlay === '' ? defaultCustomThemeConfig().glassOverlayOpacity : readColour(overlay).opacity,
    oledBlack: token('--custom-oled-black') === '1',
    showGlassBlobs: bulbsShown(themeId),
  };
  for (const n of [1, 2, 3, 4] as const) {
    const bulb = bulbColour(n, themeId, token);
    config[`customBlob${n}`] = bulb.colour;
    config[`customBlob${n}Opacity`] = bulb.opacity;
  }
  return config;
}

function readableRgba({ colour, opacity }: ReadColour): string {
  const channels = [1, 3, 5].map((i) => parseInt(colour.slice(i, i + 2), 16));
  return `rgba(${channels.join(', ')}, ${opacity})`;
}

/**
 * The configuration of a preset as its own token block draws it, whatever is
 * active: the custom theme's inline tokens are lifted for the moment of the
 * capture and put back, so the page does not change.
 */
export function capturePresetConfig(presetId: string, root: HTMLElement = rootElement()): Partial<CustomThemeConfig> {
  const lifted = [...THEME_CSS_VARIABLES, '--font-family']
    .map((name) => [name, root.style.getPropertyValue(name), root.style.getPropertyPriority(name)] as const)
    .filter(([, value]) => value !== '');
  for (const [name] of lifted) root.style.removeProperty(name);
  const previous = root.getAttribute('data-theme');
  root.setAttribute('data-theme', presetId);
  try {
    return captureCurrentThemeConfig(presetId, root);
  } finally {
    if (previous === null) root.removeAttribute('data-theme');
    else root.setAttribute('data-theme', previous);
    for (const [name, value, priority] of lifted) root.style.setProperty(name, value, priority);
  }
}
