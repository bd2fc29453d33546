// Every visual setting lands on the root element here, at start and after each
// settings change. Each step remembers the inputs it last applied and runs
// only when one of them changed, so an unrelated change (a volume, a last
// channel) costs a few comparisons and touches nothing on the page.
import type { SettingsValues } from '../common/settings/defaults';
import { applyCustomThemeConfig, removeCustomThemeTokens, updateScrollbarHoverColor } from './customTheme';
import { applyFont } from './fontStack';
import { removeProperty, rootElement, setAttribute, setClass, setProperty } from './rootStyle';
import { applyUiVersion, uiVersionFromSetting } from './uiVersion';

const THEME_KEYS = [
  'theme', 'customThemeConfig', 'appFontFamily', 'appCustomFontBase64', 'appCustomFontFormat', 'language',
  'disableThemeBackdropBlur', 'disableEpgTransitions', 'epgReduceGpuLayers', 'epgDisableChannelFade', 'flatChrome',
  'oledBlack', 'epgLogoDisplay', 'channelLogoSize', 'channelLogoRoundEdges', 'channelLogoPadding', 'channelFontSize',
  'categoryFontSize', 'sourceFontSize', 'epgTitleFontSize', 'epgBodyFontSize', 'epgProgramFontSize',
  'stremioBadgeSize', 'nuvioBadgeSize', 'uiScale', 'transparentGuideHeight', 'transparentGuideHideHeader',
  'transparentGuideOverlayOpacity', 'transparentGuideSidebarOpacity', 'modernUiEnabled', 'enableCustomScrollbarWidth',
  'customScrollbarWidth', 'widgetScale', 'widgetBgOpacity', 'sportsScale', 'sportsBgOpacity',
  'channelInfoOverlayFontSize', 'channelInfoOverlayLogoSize', 'channelInfoOverlayBoxWidth', 'epgDarkenCurrent',
  'epgHighlightBorderCurrent', 'epgBoldChannelNames', 'epgBoldTopCategories', 'epgBoldSourceCategories',
] as const;

/** The settings the theme runtime reads. */
export type ThemeSettings = Pick<SettingsValues, (typeof THEME_KEYS)[number]>;

interface Step {
  inputs(settings: ThemeSettings): readonly unknown[];
  run(settings: ThemeSettings, root: HTMLElement): void;
}

function isFiniteNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

// A value from a hand-edited file may be anything: a non-number leaves the
// stylesheet's default in place rather than writing "NaNpx".
function setNumber(root: HTMLElement, name: string, value: unknown, write: (n: number) => string): void {
  if (isFiniteNumber(value)) setProperty(root, name, write(value));
  else removeProperty(root, name);
}

const px = (n: number) => `${n}px`;
const hundredths = (n: number) => `${n / 100}`;
const plain = (n: number) => `${n}`;

function pixelsRow(key: keyof ThemeSettings, property: string): Step {
  return { inputs: (s) => [s[key]], run: (s, root) => setNumber(root, property, s[key], px) };
}

/** Classes each on while its setting is true, as one step with one change memory. */
function classGroup(classes: Partial<Record<keyof ThemeSettings, string>>): Step {
  const entries = Object.entries(classes) as [keyof ThemeSettings, string][];
  return {
    inputs: (s) => entries.map(([key]) => s[key]),
    run: (s, root) => entries.forEach(([key, className]) => setClass(root, className, s[key] === true)),
  };
}

const STEPS: readonly Step[] = [
  {
    inputs: (s) => [s.theme, s.customThemeConfig],
    run(s, root) {
      setAttribute(root, 'data-theme', String(s.theme));
      if (s.theme === 'custom' && s.customThemeConfig !== null && typeof s.customThemeConfig === 'object') {
        applyCustomThemeConfig(s.customThemeConfig, root);
      } else {
        removeCustomThemeTokens(root);
      }
      updateScrollbarHoverColor(root);
    },
  },
  {
    inputs: (s) => [s.appFontFamily, s.appCustomFontBase64, s.appCustomFontFormat, s.language],
    run(s, root) {
      const text = (value: unknown) => (typeof value === 'string' ? value : '');
      applyFont(
        {
          family: text(s.appFontFamily),
          fontData: text(s.appCustomFontBase64),
          format: text(s.appCustomFontFormat),
          language: text(s.language),
        },
        root,
      );
    },
  },
  classGroup({
    disableThemeBackdropBlur: 'disable-theme-backdrop-blur',
    disableEpgTransitions: 'disable-epg-transitions',
    epgReduceGpuLayers: 'epg-reduce-gpu-layers',
    epgDisableChannelFade: 'epg-disable-channel-fade',
    flatChrome: 'flat-chrome',
  }),
  {
    inputs: (s) => [s.oledBlack],
    run: (s, root) => setAttribute(root, 'data-oled', s.oledBlack === true ? 'true' : null),
  },
  {
    inputs: (s) => [s.epgLogoDisplay],
    run: (s, root) => setClass(root, 'epg-rectangle-logos', s.epgLogoDisplay === 'rectangle'),
  },
  pixelsRow('channelLogoSize', '--channel-logo-size'),
  {
    inputs: (s) => [s.channelLogoRoundEdges],
    run(s, root) {
      const round = s.channelLogoRoundEdges === true;
      if (round) removeProperty(root, '--channel-logo-radius');
      else setProperty(root, '--channel-logo-radius', '0px');
      setClass(root, 'logo-sharp-edges', !round);
    },
  },
  {
    inputs: (s) => [s.channelLogoPadding],
    run: (s, root) => setClass(root, 'logo-padded-tiles', s.channelLogoPadding === 'padded'),
  },
  {
    inputs: (s) => [s.channelFontSize, s.categoryFontSize, s.sourceFontSize, s.epgTitleFontSize, s.epgBodyFontSize],
    run(s, root) {
      setNumber(root, '--channel-font-size', s.channelFontSize, px);
      setNumber(root, '--category-font-size', s.categoryFontSize, px);
      setNumber(root, '--source-font-size', s.sourceFontSize, px);
      setNumber(root, '--epg-title-font-size', s.epgTitleFontSize, px);
      setNumber(root, '--epg-body-font-size', s.epgBodyFontSize, px);
    },
  },
  {
    inputs: (s) => [s.epgProgramFontSize],
    run(s, root) {
      setNumber(root, '--prog-title-font-size', s.epgProgramFontSize, px);
      setNumber(root, '--prog-desc-font-size', s.epgProgramFontSize, (n) => px(Math.max(8, Math.round(n * 0.85))));
    },
  },
  {
    inputs: (s) => [s.stremioBadgeSize, s.nuvioBadgeSize],
    run(s, root) {
      setNumber(root, '--stremio-badge-scale', s.stremioBadgeSize, hundredths);
      setNumber(root, '--nuvio-badge-scale', s.nuvioBadgeSize, hundredths);
    },
  },
  {
    inputs: (s) => [s.uiScale],
    run(s, root) {
      setNumber(root, '--app-zoom', s.uiScale, hundredths);
      // Measured layouts (the guide, lists) re-read their sizes on resize.
      window.dispatchEvent(new Event('resize'));
    },
  },
  {
    inputs: (s) => [s.transparentGuideHeight],
    run: (s, root) => setNumber(root, '--transparent-guide-height', s.transparentGuideHeight, (n) => `${n}%`),
  },
  classGroup({ transparentGuideHideHeader: 'transparent-guide-hide-header' }),
  {
    inputs: (s) => [s.transparentGuideOverlayOpacity, s.transparentGuideSidebarOpacity],
    run(s, root) {
      setNumber(root, '--transparent-guide-overlay-opacity', s.transparentGuideOverlayOpacity, hundredths);
      setNumber(root, '--transparent-guide-sidebar-opacity', s.transparentGuideSidebarOpacity, hundredths);
    },
  },
  {
    inputs: (s) => [s.modernUiEnabled],
    run: (s) => applyUiVersion(uiVersionFromSetting(s.modernUiEnabled)),
  },
  {
    inputs: (s) => [s.enableCustomScrollbarWidth, s.customScrollbarWidth],
    run(s, root) {
      if (s.enableCustomScrollbarWidth === true && isFiniteNumber(s.customScrollbarWidth)) {
        setAttribute(root, 'data-custom-scrollbar', 'true');
        setProperty(root, '--app-scrollbar-width', px(s.customScrollbarWidth));
        setProperty(root, '--scrollbar-width', px(s.customScrollbarWidth));
      } else {
        setAttribute(root, 'data-custom-scrollbar', null);
        removeProperty(root, '--app-scrollbar-width');
        removeProperty(root, '--scrollbar-width');
      }
    },
  },
  {
    inputs: (s) => [s.widgetScale, s.widgetBgOpacity],
    run(s, root) {
      setNumber(root, '--widget-scale', s.widgetScale, plain);
      setNumber(root, '--widget-bg-opacity', s.widgetBgOpacity, plain);
      setNumber(root, '--cio-bg-opacity', s.widgetBgOpacity, plain);
    },
  },
  {
    inputs: (s) => [s.sportsScale, s.sportsBgOpacity],
    run(s, root) {
      setNumber(root, '--sports-scale', s.sportsScale, plain);
      setNumber(root, '--sports-bg-opacity', s.sportsBgOpacity, plain);
    },
  },
  {
    inputs: (s) => [s.channelInfoOverlayFontSize, s.channelInfoOverlayLogoSize, s.channelInfoOverlayBoxWidth],
    run(s, root) {
      setNumber(root, '--cio-font-size', s.channelInfoOverlayFontSize, px);
      setNumber(root, '--cio-logo-size', s.channelInfoOverlayLogoSize, px);
      setNumber(root, '--cio-box-width', s.channelInfoOverlayBoxWidth, px);
    },
  },
  classGroup({
    epgDarkenCurrent: 'epg-darken-current',
    epgHighlightBorderCurrent: 'epg-highlight-border-current',
    epgBoldChannelNames: 'epg-bold-channel-names',
    epgBoldTopCategories: 'epg-bold-top-categories',
    epgBoldSourceCategories: 'epg-bold-source-categories',
  }),
];

// Inputs are compared by identity: the store replaces a value it changes, so
// an unchanged custom theme or uploaded font (megabytes of base64) is the very
// same value and costs one pointer comparison, never a serialisation.
function sameInputs(previous: readonly unknown[] | undefined, next: readonly unknown[]): boolean {
  return previous !== undefined && previous.length === next.length && previous.every((v, i) => Object.is(v, next[i]));
}

export interface ThemeRuntime {
  apply(settings: ThemeSettings): void;
}

/** A runtime with its own change memory; its first call runs every step. */
export function createThemeRuntime(root: () => HTMLElement = rootElement): ThemeRuntime {
  const memory: (readonly unknown[] | undefined)[] = STEPS.map(() => undefined);
  return {
    apply(settings) {
      const element = root();
      STEPS.forEach((step, i) => {
        const inputs = step.inputs(settings);
        if (sameInputs(memory[i], inputs)) return;
        step.run(settings, element);
        memory[i] = inputs;
      });
    },
  };
}

const pageRuntime = createThemeRuntime();

/** Applies the visual settings to the page's root element. */
export function applyTheme(settings: ThemeSettings): void {
  pageRuntime.apply(settings);
}
