import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DATA_DIR, installFakeDesktop, resetPage, type FakeDesktop } from './__fixtures__/fakeDesktop';
import { startSettingsBridge } from './__fixtures__/settingsPage';

type StoreModule = typeof import('./useSettingsStore');

let desktop: FakeDesktop;

// A page start: the bridge objects and the model are loaded fresh, with
// whatever the mirror holds at that moment.
async function startPage(options: { file?: Record<string, unknown>; mirror?: Record<string, unknown> } = {}) {
  vi.resetModules();
  if (options.mirror) window.localStorage.setItem('app-settings', JSON.stringify(options.mirror));
  desktop = installFakeDesktop(options.file ?? null);
  await startSettingsBridge();
  const model: StoreModule = await import('./useSettingsStore');
  return model;
}

const savedSettings = () => (desktop.savedFiles.get('.settings.dat')?.settings ?? {}) as Record<string, unknown>;
const mirror = () => JSON.parse(window.localStorage.getItem('app-settings') ?? '{}');

beforeEach(() => resetPage());
afterEach(() => {
  vi.useRealTimers();
  resetPage();
});

describe('initial values', () => {
  it('has all 246 values with their defaults on a fresh installation', async () => {
    const { useSettingsStore } = await startPage();
    const { SETTING_KEYS } = await import('./defaults');
    expect(SETTING_KEYS).toHaveLength(246);
    const state = useSettingsStore.getState();
    expect(state.uiScale).toBe(100);
    expect(state.theme).toBe('dark-cyan');
    expect(state.language).toBe('en');
    expect(state.channelInfoOverlayBoxWidth).toBe(380);
    expect(state.navHiddenTabs).toEqual([]);
    expect(state.traktAccessToken).toBeNull();
    expect(state.phoneRemoteConfig.layout.defaultTab).toBe('remote');
  });

  it('starts from the mirror where it has a value', async () => {
    const { useSettingsStore } = await startPage({
      mirror: {
        uiScale: 120,
        language: 'de',
        theme: 'glass-ocean',
        playerEngine: '',
        mpvQuality: 'high',
        oledBlack: 1,
        castEnabled: true,
        phoneRemoteConfig: { skin: 'classic', layout: { showSearch: false } },
      },
    });
    const state = useSettingsStore.getState();
    expect(state.uiScale).toBe(120);
    expect(state.language).toBe('de');
    expect(state.theme).toBe('glass-ocean');
    expect(state.playerEngine).toBe('libmpv');
    expect(state.mpvQuality).toBe('high');
    expect(state.oledBlack).toBe(true);
    // Not among the values the mirror may provide before the file is read.
    expect(state.castEnabled).toBe(false);
    expect(state.phoneRemoteConfig.skin).toBe('classic');
    expect(state.phoneRemoteConfig.layout).toMatchObject({ showSearch: false, showNowPlaying: true });
  });
});

describe('writes', () => {
  it('setUiScale ten times within 300 ms writes the file once with the last value; setCastEnabled writes at once', async () => {
    const { useSettingsStore } = await startPage();
    vi.useFakeTimers();
    for (let i = 1; i <= 10; i += 1) {
      useSettingsStore.getState().setUiScale(100 + i);
      await vi.advanceTimersByTimeAsync(20);
    }
    expect(useSettingsStore.getState().uiScale).toBe(110);
    expect(desktop.saveCount()).toBe(0);
    useSettingsStore.getState().setCastEnabled(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(savedSettings()).toEqual({ castEnabled: true });
    await vi.runAllTimersAsync();
    expect(desktop.saveCount()).toBe(2);
    expect(savedSettings()).toEqual({ castEnabled: true, uiScale: 110 });
  });

  it('keeps a failed write in memory and in the mirror and reports it', async () => {
    const { useSettingsStore } = await startPage();
    desktop.on('plugin:store|save', () => {
      throw 'No space left on device';
    });
    await useSettingsStore.getState().setPlayerEngine('libmpv');
    const state = useSettingsStore.getState();
    expect(state.playerEngine).toBe('libmpv');
    expect(mirror().playerEngine).toBe('libmpv');
    expect(state.settingsWriteError).toEqual({ message: 'No space left on device', keys: ['playerEngine'] });
    state.clearSettingsWriteError();
    expect(useSettingsStore.getState().settingsWriteError).toBeNull();
  });
});

describe('setter rules', () => {
  it.each([
    ['setStalkerVodPageConcurrency', 0, 'stalkerVodPageConcurrency', 4],
    ['setStalkerVodPageConcurrency', 20, 'stalkerVodPageConcurrency', 12],
    ['setStalkerVodPageConcurrency', 2.6, 'stalkerVodPageConcurrency', 3],
    ['setStalkerVodPageConcurrency', Number.NaN, 'stalkerVodPageConcurrency', 4],
    ['setStalkerVodPageConcurrency', -3, 'stalkerVodPageConcurrency', 1],
    ['setStalkerCategoryCacheMinutes', -5, 'stalkerCategoryCacheMinutes', 0],
    ['setStalkerCategoryCacheMinutes', 20000, 'stalkerCategoryCacheMinutes', 10080],
    ['setStalkerCategoryCacheMinutes', Number.NaN, 'stalkerCategoryCacheMinutes', 0],
    ['setStalkerCategoryCacheMinutes', 59.5, 'stalkerCategoryCacheMinutes', 60],
  ] as const)('%s(%s) stores %s %s', async (setter, input, key, expected) => {
    const { useSettingsStore } = await startPage();
    useSettingsStore.getState()[setter](input);
    expect(useSettingsStore.getState()[key]).toBe(expected);
    await vi.waitFor(() => expect(savedSettings()[key]).toBe(expected), { timeout: 5_000 });
  });

  it('setPhoneRemoteConfig with a partial layout keeps every other entry', async () => {
    const { useSettingsStore } = await startPage();
    const before = useSettingsStore.getState().phoneRemoteConfig;
    useSettingsStore.getState().setPhoneRemoteConfig({
      layout: { showSearch: false },
      cornerButtons: { topLeft: { enabled: false, action: 'back', customLabel: 'B' } },
    });
    const after = useSettingsStore.getState().phoneRemoteConfig;
    expect(after.layout).toEqual({ ...before.layout, showSearch: false });
    expect(after.cornerButtons).toEqual({
      ...before.cornerButtons,
      topLeft: { enabled: false, action: 'back', customLabel: 'B' },
    });
    expect(after.centerButtons).toEqual(before.centerButtons);
    await vi.waitFor(() => expect(savedSettings().phoneRemoteConfig).toEqual(after), { timeout: 5_000 });
  });

  it('setEpgAutomatchStripTags with an equal array neither writes nor notifies', async () => {
    const { useSettingsStore } = await startPage();
    vi.useFakeTimers();
    useSettingsStore.getState().setEpgAutomatchStripTags(['HD', 'FHD']);
    await vi.runAllTimersAsync();
    expect(desktop.saveCount()).toBe(1);
    const listener = vi.fn();
    useSettingsStore.subscribe(listener);
    useSettingsStore.getState().setEpgAutomatchStripTags(['HD', 'FHD']);
    await vi.runAllTimersAsync();
    expect(listener).not.toHaveBeenCalled();
    expect(desktop.saveCount()).toBe(1);
  });

  it('a "default" logo override removes the source from the stored map', async () => {
    const { useSettingsStore } = await startPage();
    const { setSourceLogoDisplayOverride } = useSettingsStore.getState();
    setSourceLogoDisplayOverride('s1', 'round');
    setSourceLogoDisplayOverride('s2', 'square');
    setSourceLogoDisplayOverride('s1', 'default');
    expect(useSettingsStore.getState().sourceLogoDisplayOverrides).toEqual({ s2: 'square' });
    await vi.waitFor(() => expect(savedSettings().sourceLogoDisplayOverrides).toEqual({ s2: 'square' }), { timeout: 5_000 });
  });

  it('setTraktSettings stores null for a present null and leaves the other Trakt values alone', async () => {
    const { useSettingsStore } = await startPage();
    useSettingsStore.getState().setTraktSettings({ traktEnabled: true, traktAccessToken: 'tok', traktCatalogOrder: ['a'] });
    useSettingsStore.getState().setTraktSettings({ traktAccessToken: null, traktCatalogOrder: undefined });
    const state = useSettingsStore.getState();
    expect(state.traktAccessToken).toBeNull();
    expect(state.traktCatalogOrder).toEqual([]);
    expect(state.traktEnabled).toBe(true);
    await vi.waitFor(() => expect(savedSettings()).toEqual({ traktEnabled: true, traktAccessToken: null, traktCatalogOrder: [] }), { timeout: 5_000 });
    expect(mirror()).not.toHaveProperty('traktAccessToken');
  });

  it.each([
    ['setCatchupStartPadding', 5, 'zelmo:catchup-settings-changed', { catchupStartPadding: 5 }],
    ['setVodShowSourceBadge', true, 'zelmo:vod-settings-changed', { vodShowSourceBadge: true }],
    ['setFailoverKeepView', true, 'zelmo:livetv-settings-changed', { failoverKeepView: true }],
    ['setTmdbApiKey', 'k', 'zelmo:tmdb-key-changed', {}],
    ['setTimeshiftCacheBytes', 1024, 'mpv-cache-size-changed', { bytes: 1024 }],
  ] as const)('%s announces %s', async (setter, value, eventName, detail) => {
    const { useSettingsStore } = await startPage();
    const seen: unknown[] = [];
    const listener = (event: Event) => seen.push((event as CustomEvent).detail);
    window.addEventListener(eventName, listener);
    (useSettingsStore.getState()[setter] as (v: unknown) => void)(value);
    window.removeEventListener(eventName, listener);
    expect(seen).toEqual([detail]);
  });

  it('setCategorySettings takes only defined values of its group and announces them', async () => {
    const { useSettingsStore } = await startPage();
    const seen: unknown[] = [];
    window.addEventListener('zelmo:category-settings-changed', (e) => seen.push((e as CustomEvent).detail));
    useSettingsStore.getState().setCategorySettings({ showFavorites: false, favoritesMode: undefined });
    expect(seen).toEqual([{ showFavorites: false }]);
    expect(useSettingsStore.getState().favoritesMode).toBe('global');
  });
});

describe('the custom font', () => {
  const FONT = btoa('font bytes '.repeat(1000));

  it('is kept as a file; the settings name it and the mirror never holds its bytes', async () => {
    const { useSettingsStore } = await startPage();
    await useSettingsStore.getState().updateAppFont('custom', FONT, 'truetype', 'My Font');
    expect(desktop.files.get(`${DATA_DIR}/fonts/custom-font`)).toBe(FONT);
    expect(useSettingsStore.getState().appCustomFontBase64).toBe(FONT);
    expect(savedSettings()).toEqual({
      appFontFamily: 'custom',
      appCustomFontBase64: '',
      appCustomFontFormat: 'truetype',
      appCustomFontName: 'My Font',
    });
    // Other tests' late debounced writes may share the page's storage: look at the font keys only.
    expect(mirror()).toMatchObject({ appFontFamily: 'custom', appCustomFontFormat: 'truetype', appCustomFontName: 'My Font' });
    expect(mirror()).not.toHaveProperty('appCustomFontBase64');
  });

  it('refuses a font over the size limit and changes nothing', async () => {
    const { useSettingsStore } = await startPage();
    const { MAX_CUSTOM_FONT_BYTES, base64ByteLength } = await import('./customFont');
    const tooLarge = 'A'.repeat(Math.ceil(((MAX_CUSTOM_FONT_BYTES + 3) * 4) / 3));
    expect(base64ByteLength(tooLarge)).toBeGreaterThan(MAX_CUSTOM_FONT_BYTES);
    await expect(useSettingsStore.getState().updateAppFont('custom', tooLarge, 'truetype', 'Huge')).rejects.toThrow(
      /too large/,
    );
    expect(useSettingsStore.getState().appFontFamily).toBe('inter');
    expect(desktop.files.size).toBe(0);
    expect(desktop.saveCount()).toBe(0);
  });

  it.each([
    ['', 0],
    ['QQ==', 1],
    ['QUI=', 2],
    ['QUJD', 3],
    ['QUJDRA==', 4],
  ])('base64ByteLength(%j) is %i', async (text, bytes) => {
    const { base64ByteLength } = await import('./customFont');
    expect(base64ByteLength(text)).toBe(bytes);
  });
});
