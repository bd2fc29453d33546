import { beforeEach, describe, expect, it } from 'vitest';
import { defaultCustomThemeConfig } from '../common/settings/defaults';
import { isSafeColour } from './colors';
import { applyCustomThemeConfig, updateScrollbarHoverColor } from './customTheme';

const root = () => document.documentElement;
const token = (name: string) => root().style.getPropertyValue(name);

beforeEach(() => root().removeAttribute('style'));

describe('colour values', () => {
  it.each([
    ['#abc', true],
    ['#A1B2C3', true],
    ['#a1b2c3d4', true],
    ['rgb(1, 2, 3)', true],
    ['rgba(255,255,255,0.7)', true],
    ['RebeccaPurple', true],
    ['transparent', true],
    ['#abcd', false],
    ['url(http://x/)', false],
    ['red; background: url(http://x/)', false],
    ['var(--accent-primary)', false],
    ['rgb(1, 2, calc(3))', false],
    ['linear-gradient(red, blue)', false],
    ['notacolour', false],
    [42, false],
  ])('%s is accepted: %s', (value, accepted) => {
    expect(isSafeColour(value)).toBe(accepted);
  });
});

describe('applyCustomThemeConfig', () => {
  it('writes a field default in place of a value that is no colour', () => {
    applyCustomThemeConfig({
      ...defaultCustomThemeConfig(),
      backgroundColor: 'url(http://x/)',
      textSecondaryColor: 'red; x: y',
      accentColor: 'rgba(1, 2, 3, 0.5)',
    });
    expect(token('--bg-primary')).toBe('#1a1a1a');
    expect(token('--bg-gradient-5')).toBe('#1a1a1a');
    expect(token('--text-secondary')).toBe('rgba(255,255,255,0.7)');
    expect(token('--accent-primary')).toBe('#00d4ff');
    expect(token('--accent-glow')).toBe('rgba(0, 212, 255, 0.4)');
  });

  it('clamps numbers to the editor ranges', () => {
    applyCustomThemeConfig({
      ...defaultCustomThemeConfig(),
      glassBlur: 500,
      glassSaturation: 20,
      surfaceOpacity: -1,
      surfaceBorderOpacity: Number.NaN,
    });
    expect(token('--glass-blur')).toBe('40px');
    expect(token('--glass-saturation')).toBe('100%');
    expect(token('--surface-color')).toBe('rgba(40, 40, 40, 0.1)');
    expect(token('--surface-border')).toBe('rgba(255, 255, 255, 0.1)');
  });

  it('builds the gradient with the fourth and fifth stops defaulting to start and end', () => {
    const config = { ...defaultCustomThemeConfig(), backgroundType: 'gradient' };
    delete (config as Partial<typeof config>).gradientColor4;
    applyCustomThemeConfig({ ...config, gradientColor5: 'url(x)', gradientStart: '#111', gradientEnd: '#333' });
    expect(token('--bg-primary')).toBe(
      'linear-gradient(135deg, #111 0%, #111 25%, #4a1a6b 50%, #333 75%, #333 100%)',
    );
  });
});

describe('updateScrollbarHoverColor', () => {
  it.each([
    ['#ffff00', '#ffffff', '#ffff00'],
    ['#000080', '#ffffff', '#ffffff'],
    ['#ffff00', '#000000', '#000000'],
    ['#000080', '#1a1a1a', '#000080'],
  ])('accent %s with text %s gives %s', (accent, text, expected) => {
    root().style.setProperty('--accent-primary', accent);
    root().style.setProperty('--text-primary', text);
    updateScrollbarHoverColor();
    expect(token('--scrollbar-hover-color')).toBe(expected);
  });

  it('leaves the hover colour as it is for an rgba accent', () => {
    root().style.setProperty('--scrollbar-hover-color', '#123456');
    root().style.setProperty('--accent-primary', 'rgba(255, 255, 0, 1)');
    root().style.setProperty('--text-primary', '#ffffff');
    updateScrollbarHoverColor();
    expect(token('--scrollbar-hover-color')).toBe('#123456');
  });
});
