import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { bulbFamily, captureCurrentThemeConfig, capturePresetConfig, readColour } from './captureTheme';
import { PRESET_CATALOGUE } from './presetCatalogue.mjs';
import { PRESET_THEMES } from './presets';

// The real token blocks, so a capture reads what the page would show.
beforeAll(() => {
  const style = document.createElement('style');
  style.textContent = readFileSync(join(dirname(fileURLToPath(import.meta.url)), 'tokens.css'), 'utf8');
  document.head.appendChild(style);
});

const root = () => document.documentElement;

afterEach(() => {
  root().removeAttribute('style');
  root().removeAttribute('data-theme');
  document.body.replaceChildren();
});

function liquidGlass(background: string, bulb1Background?: string): HTMLElement {
  const element = document.createElement('div');
  element.className = 'livetv-liquid-glass-bg';
  element.style.background = background;
  if (bulb1Background !== undefined) {
    const bulb = document.createElement('div');
    bulb.className = 'blob-1';
    bulb.style.background = bulb1Background;
    element.appendChild(bulb);
  }
  document.body.appendChild(element);
  return element;
}

describe('the preset catalogue', () => {
  it('lists 83 presets by family, in the catalogue order, each named and described', () => {
    const ids = PRESET_THEMES.map((preset) => preset.id);
    expect(ids).toEqual(PRESET_CATALOGUE.map((entry) => entry.id));
    expect(new Set(ids).size).toBe(83);
    expect(ids.slice(0, 2)).toEqual(['dark', 'light']);
    const family = (prefix: string) => ids.filter((id) => id.startsWith(prefix)).length;
    expect([family('dark-'), family('glass-'), family('solid-')]).toEqual([13, 29, 39]);
    for (const preset of PRESET_THEMES) {
      expect(preset.name, preset.id).not.toBe('');
      expect(preset.name, preset.id).not.toBe(preset.id);
      expect(preset.description, preset.id).not.toBe('');
    }
  });

  it('draws a solid preset as the gradient of its colours and carries them; the others as one colour', () => {
    const aurora = PRESET_THEMES.find((preset) => preset.id === 'solid-aurora');
    expect(aurora?.gradient).toEqual(['#0d2818', '#164a40', '#1a5c5c', '#1a4a6b', '#1a2a5c']);
    expect(aurora?.preview).toBe('linear-gradient(135deg, #0d2818 0%, #164a40 25%, #1a5c5c 50%, #1a4a6b 75%, #1a2a5c 100%)');
    const ocean = PRESET_THEMES.find((preset) => preset.id === 'glass-ocean');
    expect(ocean?.preview).toBe('#0a1628');
    expect(ocean?.gradient).toBeUndefined();
  });
});

describe('readColour', () => {
  it.each([
    ['#6B7A99', '#6B7A99', 1],
    ['rgba(25, 75, 65, .85)', '#194b41', 0.85],
    ['rgb(255, 0, 16)', '#ff0010', 1],
    ['var(--x)', '#ffffff', 1],
    ['', '#ffffff', 1],
  ])('%s reads as %s at %s', (value, colour, opacity) => {
    expect(readColour(value)).toEqual({ colour, opacity });
  });
});

describe('capturing a preset', () => {
  it('copies solid-aurora as its five gradient stops and accent', () => {
    const config = capturePresetConfig('solid-aurora');
    expect(config).toMatchObject({
      backgroundType: 'gradient',
      gradientStart: '#0d2818',
      gradientColor4: '#164a40',
      gradientMiddle: '#1a5c5c',
      gradientColor5: '#1a4a6b',
      gradientEnd: '#1a2a5c',
      accentColor: '#64ffda',
      surfaceColor: '#194b41',
      surfaceOpacity: 0.85,
      glassBlur: 0,
      glassSaturation: 100,
      showGlassBlobs: true,
    });
  });

  it('leaves the page as it was: the active theme and the custom inline tokens', () => {
    root().setAttribute('data-theme', 'custom');
    root().style.setProperty('--accent-primary', '#123456');
    root().style.setProperty('--font-family', "'Fraunces', serif");
    const config = capturePresetConfig('dark-crimson');
    expect(config.accentColor).toBe('#ff0033');
    expect(root().getAttribute('data-theme')).toBe('custom');
    expect(root().style.getPropertyValue('--accent-primary')).toBe('#123456');
    expect(root().style.getPropertyValue('--font-family')).toBe("'Fraunces', serif");
  });

  it('starts glass-ocean from its three background tokens without a liquid-glass background', () => {
    root().setAttribute('data-theme', 'glass-ocean');
    expect(captureCurrentThemeConfig('glass-ocean')).toMatchObject({
      backgroundType: 'gradient',
      gradientStart: '#0a1628',
      gradientMiddle: '#1a3a5c',
      gradientEnd: '#0d2137',
      gradientColor4: '#0a1628',
      gradientColor5: '#0d2137',
      accentColor: '#00e5ff',
      glassBlur: 20,
      glassSaturation: 150,
    });
  });

  it("starts glass-ocean from the liquid-glass background's own gradient when it is on screen", () => {
    root().setAttribute('data-theme', 'glass-ocean');
    liquidGlass('linear-gradient(135deg, #101010 0%, #202020 50%, #303030 100%)');
    expect(captureCurrentThemeConfig('glass-ocean')).toMatchObject({
      backgroundType: 'gradient',
      gradientStart: '#101010',
      gradientColor4: '#101010',
      gradientMiddle: '#202020',
      gradientColor5: '#303030',
      gradientEnd: '#303030',
    });
  });

  it('reads a plain liquid-glass background as a solid one, and a two-stop one by its ends', () => {
    root().setAttribute('data-theme', 'glass-ocean');
    const element = liquidGlass('#224466');
    expect(captureCurrentThemeConfig('glass-ocean')).toMatchObject({ backgroundType: 'solid', backgroundColor: '#224466' });
    element.style.background = 'linear-gradient(90deg, #111111, #222222)';
    expect(captureCurrentThemeConfig('glass-ocean')).toMatchObject({
      gradientStart: '#111111',
      gradientMiddle: '#111111',
      gradientColor4: '#111111',
      gradientColor5: '#222222',
      gradientEnd: '#222222',
    });
  });

  it('takes a bulb from its element inside the liquid-glass background, else from the family table', () => {
    root().setAttribute('data-theme', 'glass-ocean');
    liquidGlass('#224466', 'radial-gradient(circle, rgba(10, 20, 30, 0.5), transparent)');
    const config = captureCurrentThemeConfig('glass-ocean');
    expect([config.customBlob1, config.customBlob1Opacity]).toEqual(['#0a141e', 0.5]);
    expect([config.customBlob2, config.customBlob2Opacity]).toEqual(['#0064ff', 0.45]);
    expect(config.showGlassBlobs).toBe(true);
  });

  it('turns the bulbs off for the dark family and reads the OLED mark of a custom theme', () => {
    root().setAttribute('data-theme', 'dark-cyan');
    root().style.setProperty('--custom-oled-black', '1');
    const config = captureCurrentThemeConfig('dark-cyan');
    expect(config.showGlassBlobs).toBe(false);
    expect(config.oledBlack).toBe(true);
    expect(config).toMatchObject({ backgroundType: 'solid', backgroundColor: '#080808', accentColor: '#00d4ff' });
  });
});

describe('the bulb family table', () => {
  it.each([
    ['dark-crimson', 'rgba(255, 0, 80, 0.55)'],
    ['glass-mint', 'rgba(0, 255, 127, 0.55)'],
    ['solid-nebula', 'rgba(138, 43, 226, 0.55)'],
    ['dark-cyan', 'rgba(0, 191, 255, 0.55)'],
    // "midnightrose" holds "rose": the first row wins.
    ['solid-midnightrose', 'rgba(255, 0, 80, 0.55)'],
  ])('%s takes %s for its first bulb', (id, first) => {
    expect(bulbFamily(id)[0]).toBe(first);
    expect(bulbFamily(id)).toHaveLength(4);
  });
});
