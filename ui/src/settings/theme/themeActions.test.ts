import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const files = vi.hoisted(() => ({
  picked: null as string | null,
  sizes: new Map<string, number>(),
  texts: new Map<string, string>(),
}));
vi.mock('../../bridge/dialog', () => ({
  openDialog: vi.fn(async () => files.picked),
  saveDialog: vi.fn(async () => null),
}));
vi.mock('../../bridge/fs', async (original) => ({
  ...(await original<typeof import('../../bridge/fs')>()),
  stat: vi.fn(async (path: string) => ({ size: files.sizes.get(path) ?? 0, mtime: 0, isFile: true, isDirectory: false, isSymlink: false })),
  readTextFile: vi.fn(async (path: string) => files.texts.get(path) ?? ''),
  readFile: vi.fn(async (path: string) => files.texts.get(path) ?? ''),
  resolveDirectory: vi.fn(async () => '/data'),
  mkdir: vi.fn(async () => null),
  writeFile: vi.fn(async () => null),
}));

import { readFile, writeFile } from '../../bridge/fs';
import { defaultCustomThemeConfig } from '../../common/settings/defaults';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { useToastStore } from '../../common/toastStore';
import {
  copyDesign,
  deleteDesign,
  importDesign,
  importDesignFile,
  loadDesign,
  resetCustomTheme,
  saveCurrentDesign,
  storedDesigns,
  uploadFont,
} from './themeActions';
import { fontFormat, ThemeImportError } from './themeDesigns';

const state = () => useSettingsStore.getState();

beforeEach(() => {
  useSettingsStore.setState({
    theme: 'dark-cyan',
    savedCustomThemes: [],
    customThemeConfig: defaultCustomThemeConfig(),
    appFontFamily: 'inter',
    appCustomFontBase64: '',
    appCustomFontFormat: '',
    appCustomFontName: '',
  });
  useToastStore.setState({ toasts: [] });
  files.picked = null;
  vi.clearAllMocks();
  files.sizes.clear();
  files.texts.clear();
});

afterEach(() => vi.useRealTimers());

function failure(run: () => unknown): string {
  try {
    run();
  } catch (error) {
    return error instanceof ThemeImportError ? error.reason : String(error);
  }
  return 'no failure';
}

describe('importing a shared design', () => {
  it('adds a pasted design under the fallback name and makes it the active custom theme', () => {
    const entry = importDesign('{"backgroundType":"solid"}', 'Imported Theme (20/12/2026)');
    expect(entry.themeName).toBe('Imported Theme (20/12/2026)');
    expect(entry.id).toMatch(/^custom-\d+$/);
    expect(storedDesigns()).toEqual([entry]);
    expect(state().theme).toBe('custom');
    expect(state().customThemeConfig.backgroundType).toBe('solid');
  });

  it.each([
    ['[]', 'invalid'],
    ['"text"', 'invalid'],
    ['{}', 'missingBackgroundType'],
    ['{"backgroundType": null}', 'missingBackgroundType'],
    ['{"backgroundType":', 'notJson'],
    [`{"backgroundType":"solid","themeName":"${'x'.repeat(70 * 1024)}"}`, 'invalid'],
  ])('refuses %s (%s) and changes nothing', (text, reason) => {
    expect(failure(() => importDesign(text, 'fallback'))).toBe(reason);
    expect(storedDesigns()).toEqual([]);
    expect(state().theme).toBe('dark-cyan');
  });

  it('keeps only the known fields, each checked: colours, ranges, id and name', () => {
    const entry = importDesign(
      JSON.stringify({
        backgroundType: 'solid',
        backgroundColor: 'url(http://x)',
        accentColor: '#ff00aa',
        surfaceOpacity: 7,
        glassBlur: -3,
        glassSaturation: 'lots',
        oledBlack: 'yes',
        id: '../../etc',
        themeName: 'n'.repeat(120),
        onload: 'alert(1)',
        fontFamily: 'custom',
      }),
      'fallback',
    );
    expect(entry).toMatchObject({
      backgroundColor: '#1a1a1a',
      accentColor: '#ff00aa',
      surfaceOpacity: 1,
      glassBlur: 0,
      glassSaturation: 150,
      oledBlack: false,
    });
    expect(entry.id).toMatch(/^custom-\d+$/);
    expect(entry.themeName).toHaveLength(80);
    expect(entry).not.toHaveProperty('onload');
    expect(entry).not.toHaveProperty('fontFamily');
    expect(state().customThemeConfig).not.toHaveProperty('onload');
    expect(state().customThemeConfig.backgroundColor).toBe('#1a1a1a');
  });

  it("keeps a design's own saved id, and gives a new one when a saved design has it already", () => {
    const first = importDesign('{"backgroundType":"gradient","id":"custom-42","themeName":"Neon"}', 'fallback');
    expect([first.id, first.themeName, first.backgroundType]).toEqual(['custom-42', 'Neon', 'gradient']);
    const second = importDesign('{"backgroundType":"gradient","id":"custom-42"}', 'fallback');
    expect(second.id).not.toBe('custom-42');
    expect(storedDesigns().map((entry) => entry.id)).toEqual(['custom-42', second.id]);
  });

  it('names a design from a file after the file', async () => {
    files.picked = '/home/me/themes/neon.json';
    files.texts.set(files.picked, '{"backgroundType":"solid","accentColor":"#39ff14"}');
    expect(await importDesignFile()).toBe(true);
    expect(storedDesigns().map((entry) => entry.themeName)).toEqual(['neon']);
    expect(state().customThemeConfig.accentColor).toBe('#39ff14');
  });

  it('refuses a file over 64 KiB without reading it, and a closed dialog imports nothing', async () => {
    files.picked = '/home/me/huge.json';
    files.sizes.set(files.picked, 65 * 1024);
    await expect(importDesignFile()).rejects.toMatchObject({ reason: 'invalid' });
    files.picked = null;
    expect(await importDesignFile()).toBe(false);
    expect(storedDesigns()).toEqual([]);
  });
});

describe('saved designs', () => {
  it('keeps two saves of one name apart, and deleting one removes only it', () => {
    vi.useFakeTimers({ now: 1_700_000_000_000 });
    state().updateCustomThemeConfig({ accentColor: '#111111' });
    saveCurrentDesign('  Ocean  ');
    state().updateCustomThemeConfig({ accentColor: '#222222' });
    saveCurrentDesign('Ocean');
    const [first, second] = storedDesigns();
    expect([first.themeName, second.themeName]).toEqual(['Ocean', 'Ocean']);
    expect(first.id).not.toBe(second.id);
    expect([first.accentColor, second.accentColor]).toEqual(['#111111', '#222222']);

    deleteDesign(first.id);
    expect(storedDesigns()).toEqual([second]);
  });

  it('loads a design as the custom configuration without its id and name, and activates it', () => {
    loadDesign({ id: 'custom-1', themeName: 'Mine', backgroundType: 'gradient', gradientStart: '#010203' });
    expect(state().theme).toBe('custom');
    expect(state().customThemeConfig).toMatchObject({ backgroundType: 'gradient', gradientStart: '#010203', gradientColor4: '#010203' });
    expect(state().customThemeConfig).not.toHaveProperty('id');
    expect(state().customThemeConfig).not.toHaveProperty('themeName');
  });

  it('resets to the defaults and keeps the font family of the configuration', () => {
    state().updateCustomThemeConfig({ accentColor: '#123456', gradientColor4: '#abcdef', fontFamily: 'fraunces' });
    resetCustomTheme();
    expect(state().customThemeConfig).toEqual({ ...defaultCustomThemeConfig(), fontFamily: 'fraunces' });
  });
});

describe('the uploaded font', () => {
  it.each([
    ['Brand.ttf', 'truetype'],
    ['brand.OTF', 'opentype'],
    ['brand.woff', 'woff'],
    ['brand.woff2', 'woff2'],
    ['brand.font', 'woff2'],
  ])('%s is %s', (name, format) => {
    expect(fontFormat(name)).toBe(format);
  });

  it('stores a chosen font in its file and names it in the settings', async () => {
    files.picked = '/home/me/Brand.otf';
    files.texts.set(files.picked, 'T1RUTwAL');
    await uploadFont();
    expect(writeFile).toHaveBeenCalledWith('/data/fonts/custom-font', 'T1RUTwAL');
    expect([state().appFontFamily, state().appCustomFontFormat, state().appCustomFontName]).toEqual([
      'custom',
      'opentype',
      'Brand.otf',
    ]);
    expect(useToastStore.getState().toasts).toEqual([]);
  });

  it('refuses a 40 MB file before reading it: the size toast, and nothing changes', async () => {
    files.picked = '/home/me/Huge.ttf';
    files.sizes.set(files.picked, 40 * 1024 * 1024);
    await uploadFont();
    expect(readFile).not.toHaveBeenCalled();
    expect(useToastStore.getState().toasts.map((toast) => [toast.type, toast.message])).toEqual([
      ['error', 'The font file is too large (40.0 MB); fonts of up to 32 MB can be used'],
    ]);
    expect([state().appFontFamily, state().appCustomFontName, state().appCustomFontBase64]).toEqual(['inter', '', '']);
  });
});

describe('copying a design', () => {
  it('fails as a rejection where the page has no clipboard', async () => {
    const clipboard = Object.getOwnPropertyDescriptor(navigator, 'clipboard');
    Object.defineProperty(navigator, 'clipboard', { value: undefined, configurable: true });
    try {
      await expect(copyDesign({ id: 'custom-1', themeName: 'Mine' })).rejects.toBeInstanceOf(TypeError);
    } finally {
      if (clipboard) Object.defineProperty(navigator, 'clipboard', clipboard);
      else delete (navigator as { clipboard?: unknown }).clipboard;
    }
  });
});
