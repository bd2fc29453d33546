import { beforeEach, describe, expect, it } from 'vitest';
import { defaultCustomThemeConfig, settingsDefaults, type SettingsValues } from '../common/settings/defaults';
import { createThemeRuntime, type ThemeRuntime } from './applyTheme';
import { THEME_CSS_VARIABLES } from './customTheme';
import { CUSTOM_FONT_FACE_ID } from './fontStack';

const root = () => document.documentElement;
const token = (name: string) => root().style.getPropertyValue(name);

function resetRoot(): void {
  for (const name of root().getAttributeNames()) root().removeAttribute(name);
  document.getElementById(CUSTOM_FONT_FACE_ID)?.remove();
}

let runtime: ThemeRuntime;
let base: SettingsValues;

beforeEach(() => {
  resetRoot();
  runtime = createThemeRuntime();
  base = settingsDefaults();
});

describe('applyTheme', () => {
  it.each([
    [9, '9px', '8px'],
    [14, '14px', '12px'],
    [20, '20px', '17px'],
  ])('epgProgramFontSize %i gives title %s and description %s', (size, title, description) => {
    runtime.apply({ ...base, epgProgramFontSize: size });
    expect(token('--prog-title-font-size')).toBe(title);
    expect(token('--prog-desc-font-size')).toBe(description);
  });

  it('switches the font stack to the Chinese lists and back while the other steps still run', () => {
    runtime.apply(base);
    expect(token('--font-family')).toBe("'Inter', system-ui, sans-serif");

    runtime.apply({ ...base, language: 'zh-TW', epgProgramFontSize: 20 });
    expect(token('--font-family')).toBe(
      "'Inter', 'Microsoft JhengHei', 'PingFang TC', 'Noto Sans CJK TC', 'Heiti TC', sans-serif",
    );
    expect(token('--prog-desc-font-size')).toBe('17px');

    runtime.apply({ ...base, language: 'zh-CN', epgProgramFontSize: 20 });
    expect(token('--font-family')).toBe(
      "'Inter', 'Microsoft YaHei', 'PingFang SC', 'Noto Sans CJK SC', 'Source Han Sans SC', sans-serif",
    );

    runtime.apply({ ...base, language: 'en', epgProgramFontSize: 9 });
    expect(token('--font-family')).toBe("'Inter', system-ui, sans-serif");
    expect(token('--prog-desc-font-size')).toBe('8px');
  });

  it('removes every custom token when a preset theme follows the custom one', () => {
    const custom = { ...base, theme: 'custom', customThemeConfig: { ...defaultCustomThemeConfig(), oledBlack: true } };
    runtime.apply(custom);
    expect(root().getAttribute('data-theme')).toBe('custom');
    for (const name of THEME_CSS_VARIABLES) expect(token(name), name).not.toBe('');

    runtime.apply({ ...custom, theme: 'dark-crimson' });
    expect(root().getAttribute('data-theme')).toBe('dark-crimson');
    for (const name of THEME_CSS_VARIABLES) expect(token(name), name).toBe('');
  });

  it('changes nothing on the page when no input of any step changed', () => {
    const font = 'd09GMgABAAAAAA'.repeat(1000);
    const settings = {
      ...base,
      theme: 'custom',
      appFontFamily: 'custom',
      appCustomFontBase64: font,
      enableCustomScrollbarWidth: true,
      channelLogoRoundEdges: false,
      oledBlack: true,
    };
    runtime.apply(settings);
    let resizes = 0;
    const onResize = () => resizes++;
    window.addEventListener('resize', onResize);
    const observer = new MutationObserver(() => undefined);
    observer.observe(root(), { attributes: true, childList: true, subtree: true, characterData: true });

    runtime.apply({ ...settings, volume: 12, lastChannelId: 'x' } as typeof settings);
    // An equal theme configuration in a new object reruns its step but writes nothing.
    runtime.apply({ ...settings, customThemeConfig: { ...settings.customThemeConfig } });

    expect(observer.takeRecords()).toHaveLength(0);
    // The zoom step announces a resize each time it runs: it did not run.
    expect(resizes).toBe(0);
    observer.disconnect();
    window.removeEventListener('resize', onResize);
  });

  it('keeps one font face for an uploaded font and removes it for a named family', () => {
    const custom = { ...base, appFontFamily: 'custom', appCustomFontBase64: 'AAAA', appCustomFontFormat: 'ttf' };
    runtime.apply(custom);
    expect(token('--font-family')).toBe("'custom-uploaded-font', sans-serif");
    const face = document.getElementById(CUSTOM_FONT_FACE_ID);
    expect(face?.textContent).toContain("url(data:font/ttf;base64,AAAA) format('ttf')");
    expect(face?.textContent).toContain('font-weight: 100 900');

    runtime.apply({ ...custom, appCustomFontBase64: "AAAA) } body { background: url('http://x/" });
    expect(document.getElementById(CUSTOM_FONT_FACE_ID)).toBeNull();
    expect(token('--font-family')).toBe("'Inter', system-ui, sans-serif");

    runtime.apply({ ...custom, appFontFamily: 'inter' });
    expect(document.getElementById(CUSTOM_FONT_FACE_ID)).toBeNull();
  });

  it('writes the sizes, classes and attributes of the other steps', () => {
    runtime.apply({
      ...base,
      oledBlack: true,
      flatChrome: true,
      channelLogoRoundEdges: false,
      uiScale: 125,
      enableCustomScrollbarWidth: true,
      customScrollbarWidth: 10,
      transparentGuideOverlayOpacity: 40,
    });
    expect(root().getAttribute('data-oled')).toBe('true');
    expect(root().classList.contains('flat-chrome')).toBe(true);
    expect(root().classList.contains('logo-sharp-edges')).toBe(true);
    expect(token('--channel-logo-radius')).toBe('0px');
    expect(token('--app-zoom')).toBe('1.25');
    expect(root().getAttribute('data-custom-scrollbar')).toBe('true');
    expect(token('--scrollbar-width')).toBe('10px');
    expect(token('--transparent-guide-overlay-opacity')).toBe('0.4');

    runtime.apply({ ...base, channelFontSize: 'big' as unknown as number });
    expect(root().hasAttribute('data-oled')).toBe(false);
    expect(root().classList.contains('logo-sharp-edges')).toBe(false);
    expect(token('--channel-logo-radius')).toBe('');
    expect(root().hasAttribute('data-custom-scrollbar')).toBe(false);
    expect(token('--scrollbar-width')).toBe('');
    expect(token('--channel-font-size')).toBe('');
  });
});

describe('named font families', () => {
  it('sets a named stack once its face has loaded, unless another family was chosen meanwhile', async () => {
    const loads: (() => void)[] = [];
    const fonts = { load: () => new Promise<void>((resolve) => loads.push(resolve)) };
    Object.defineProperty(document, 'fonts', { value: fonts, configurable: true });
    try {
      runtime.apply({ ...base, appFontFamily: 'fraunces' });
      expect(token('--font-family')).toBe('');
      loads[0]();
      await Promise.resolve();
      expect(token('--font-family')).toBe("'Fraunces', serif");

      runtime.apply({ ...base, appFontFamily: 'switzer' });
      runtime.apply({ ...base, appFontFamily: 'inter' });
      loads[1]();
      await Promise.resolve();
      expect(token('--font-family')).toBe("'Inter', system-ui, sans-serif");
    } finally {
      delete (document as { fonts?: unknown }).fonts;
    }
  });
});
