import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DATA_DIR, installFakeDesktop, resetPage, type FakeDesktop } from './__fixtures__/fakeDesktop';
import { startSettingsBridge } from './__fixtures__/settingsPage';

let desktop: FakeDesktop;

// One page start: fresh modules, the mirror as given, then the start-up load.
async function start(file: Record<string, unknown> | null, mirror?: Record<string, unknown>) {
  resetPage({ reload: true });
  vi.resetModules();
  if (mirror) window.localStorage.setItem('app-settings', JSON.stringify(mirror));
  desktop = installFakeDesktop(file === null ? null : { settings: file });
  await startSettingsBridge();
  const { useSettingsStore } = await import('./useSettingsStore');
  const { hydrateSettings } = await import('./hydrateSettings');
  await hydrateSettings();
  return { state: useSettingsStore.getState(), hydrateSettings };
}

const saved = () => (desktop.savedFiles.get('.settings.dat')?.settings ?? {}) as Record<string, unknown>;
const ALL_MARKS = {
  v3DefaultMigrated: true,
  volumePercentDefaultMigrated: true,
  subAssOverrideDefaultMigrated: true,
  epgLazyLoadingDefaultMigrated: true,
  collapseSourceCategoriesOnStartupDefaultMigrated: true,
  timeshiftMigrationCheck: true,
};

beforeEach(() => resetPage());
afterEach(() => resetPage());

describe('cleaning the stored values', () => {
  it.each([
    ['a number as text becomes the number', { uiScale: '120' }, 'uiScale', 120],
    ['a text that is no number gives the default', { uiScale: 'big' }, 'uiScale', 100],
    ['a boolean of the wrong type becomes false', { castEnabled: 'yes' }, 'castEnabled', false],
    ['an unknown theme falls back to the default theme', { theme: 'neon-pink' }, 'theme', 'dark-cyan'],
    ['a known theme is kept', { theme: 'solid-aurora' }, 'theme', 'solid-aurora'],
    ['an unsupported language is dropped', { language: 'ja' }, 'language', 'en'],
    ['an unknown trailer source is dropped', { trailerSource: 'youtube' }, 'trailerSource', 'source'],
    ['search results are kept within 50 to 5000', { maxSearchResults: 99999 }, 'maxSearchResults', 5000],
    ['search results of the wrong type give 1000', { maxSearchResults: 'many' }, 'maxSearchResults', 1000],
    ['an unknown favourites mode gives global', { favoritesMode: 'weird' }, 'favoritesMode', 'global'],
    ['a missing overlay width takes 350', {}, 'channelInfoOverlayBoxWidth', 350],
    ['a missing overlay opacity takes 70', {}, 'channelInfoOverlayOpacity', 70],
    ['no stored hidden buttons: every title-bar button shows', {}, 'navHiddenTabs', []],
    ['hidden buttons the user stored are kept', { navHiddenTabs: ['movies', 'series'] }, 'navHiddenTabs', ['movies', 'series']],
    ['channel font 14 for the older interface', { modernUiEnabled: 'v2', v3DefaultMigrated: true }, 'channelFontSize', 14],
  ])('%s', async (_name, file, key, expected) => {
    const { state } = await start({ ...ALL_MARKS, someKey: 1, ...file });
    expect(state[key as keyof typeof state]).toEqual(expected);
  });

  it('logs a value of the wrong type it reads, and leaves it and the keys it does not read in the file', async () => {
    const logged = vi.fn();
    vi.doMock('../logger', async (original) => ({ ...(await original<typeof import('../logger')>()), logError: logged }));
    try {
      const { state } = await start({ ...ALL_MARKS, uiScale: 'big', castEnabled: 'yes', volume: 'max', someKey: [1] });
      expect(state.uiScale).toBe(100);
      expect(logged.mock.calls.map(([line]) => line)).toEqual([
        '[Settings] The stored uiScale ("big") is not of its type; its default is used',
        '[Settings] The stored castEnabled ("yes") is not of its type; read as false',
      ]);
      const { persistSettings } = await import('./useSettingsStore');
      await persistSettings({ channelFontSize: 15 });
      expect(saved()).toMatchObject({ uiScale: 'big', castEnabled: 'yes', volume: 'max', someKey: [1], channelFontSize: 15 });
    } finally {
      vi.doUnmock('../logger');
    }
  });

  it('an unknown stored theme falls back to the mirror theme first', async () => {
    const { state } = await start({ ...ALL_MARKS, theme: 'neon-pink' }, { theme: 'glass-berry' });
    expect(state.theme).toBe('glass-berry');
  });

  it('the file language wins over the mirror language', async () => {
    const { state } = await start({ ...ALL_MARKS, language: 'fr' }, { language: 'de' });
    expect(state.language).toBe('fr');
  });

  it('merges stored tables over their defaults and keeps only texts in the strip tags', async () => {
    const { state } = await start({
      ...ALL_MARKS,
      controllerMappings: { south: 'back' },
      epgAutomatchStripTags: ['HD', 3, null, 'FHD'],
      traktWatchlistEnabled: false,
      subtitleSettings: { defaultSize: 44 },
      phoneRemoteConfig: { centerButtons: { size: 'large' } },
    });
    expect(state.controllerMappings).toMatchObject({ south: 'back', east: 'back', north: 'search' });
    expect(state.epgAutomatchStripTags).toEqual(['HD', 'FHD']);
    expect(state.traktCatalogsEnabled).toEqual({ watchlist: false });
    expect(state.subtitleSettings).toMatchObject({ defaultSize: 44, subColor: '#FFFFFF' });
    expect(state.phoneRemoteConfig.centerButtons).toMatchObject({ size: 'large', top: { action: 'back' } });
  });
});

describe('one-time migrations', () => {
  it.each([
    ['v3DefaultMigrated', { modernUiEnabled: 'v2' }, 'modernUiEnabled', 'v3', 'v2'],
    ['volumePercentDefaultMigrated', { showVolumePercent: false }, 'showVolumePercent', true, false],
    ['epgLazyLoadingDefaultMigrated', { epgLazyLoadingEnabled: false }, 'epgLazyLoadingEnabled', true, false],
    [
      'collapseSourceCategoriesOnStartupDefaultMigrated',
      { collapseSourceCategoriesOnStartup: false },
      'collapseSourceCategoriesOnStartup',
      true,
      false,
    ],
  ])('%s runs once', async (mark, stored, key, migrated, userValue) => {
    const { [mark as keyof typeof ALL_MARKS]: _omitted, ...otherMarks } = ALL_MARKS;
    const first = await start({ ...otherMarks, ...stored });
    expect(first.state[key as keyof typeof first.state]).toEqual(migrated);
    expect(saved()).toMatchObject({ [key]: migrated, [mark]: true });

    // The user changes it back; the next start leaves it so.
    const next = await start({ ...saved(), [key]: userValue });
    expect(next.state[key as keyof typeof next.state]).toEqual(userValue);
  });

  it('subAssOverrideDefaultMigrated sets "yes" in the stored subtitle settings once', async () => {
    const { subAssOverrideDefaultMigrated: _omitted, ...otherMarks } = ALL_MARKS;
    const first = await start({ ...otherMarks, subtitleSettings: { subAssOverride: 'strip', defaultSize: 30 } });
    expect(first.state.subtitleSettings).toMatchObject({ subAssOverride: 'yes', defaultSize: 30 });
    expect(saved().subtitleSettings).toEqual({ subAssOverride: 'yes', defaultSize: 30 });
    const next = await start({ ...saved(), subtitleSettings: { subAssOverride: 'no', defaultSize: 30 } });
    expect(next.state.subtitleSettings.subAssOverride).toBe('no');
  });

  it('switches time-shift on with a 256 MiB cache once', async () => {
    const { timeshiftMigrationCheck: _omitted, ...otherMarks } = ALL_MARKS;
    const first = await start({ ...otherMarks, timeshiftEnabled: false, timeshiftCacheBytes: 1000 });
    expect(first.state.timeshiftEnabled).toBe(true);
    expect(first.state.timeshiftCacheBytes).toBe(268435456);
    expect(saved()).toMatchObject({ timeshiftEnabled: true, timeshiftCacheBytes: 268435456, timeshiftMigrationCheck: true });
    const next = await start({ ...saved(), timeshiftEnabled: false });
    expect(next.state.timeshiftEnabled).toBe(false);
  });

  it('a failed migration write leaves the mark unset so the next start tries again', async () => {
    vi.resetModules();
    const { volumePercentDefaultMigrated: _omitted, ...otherMarks } = ALL_MARKS;
    desktop = installFakeDesktop({ settings: { ...otherMarks, showVolumePercent: false } });
    desktop.on('plugin:store|save', () => {
      throw 'read-only file system';
    });
    await startSettingsBridge();
    const { useSettingsStore } = await import('./useSettingsStore');
    await (await import('./hydrateSettings')).hydrateSettings();
    expect(useSettingsStore.getState().showVolumePercent).toBe(true);
    expect(useSettingsStore.getState().layoutSettingsLoaded).toBe(true);
    expect(saved()).not.toHaveProperty('volumePercentDefaultMigrated');
  });
});

describe('the start-up load', () => {
  it('restores the layout and the look from the mirror when the file is empty', async () => {
    const layout = { panes: 4 };
    const { state } = await start(null, { savedLayoutState: layout, theme: 'glass-neon', appFontFamily: 'roboto' });
    expect(state.savedLayoutState).toEqual(layout);
    expect(state.theme).toBe('glass-neon');
    expect(state.appFontFamily).toBe('roboto');
    expect(state.layoutSettingsLoaded).toBe(true);
    expect(desktop.saveCount()).toBe(0);
  });

  it('keeps a value switched while the file is being read: the older file value does not switch it back', async () => {
    resetPage({ reload: true });
    vi.resetModules();
    desktop = installFakeDesktop({ settings: { ...ALL_MARKS, jellyfinEnabled: false, uiScale: 90 } });
    await startSettingsBridge();
    // The load's read of the file is answered as the file was, but only once the switch has been flipped.
    const internals = window.__SHELL_INTERNALS__!;
    const answer = internals.invoke.bind(internals);
    let release: () => void = () => undefined;
    const gate = new Promise<void>((resolve) => (release = resolve));
    let held = false;
    internals.invoke = async (cmd, args, options) => {
      const reply = await answer(cmd, args, options);
      if (cmd === 'plugin:store|get' && !held) {
        held = true;
        await gate;
      }
      return reply;
    };
    const { useSettingsStore } = await import('./useSettingsStore');
    const loading = (await import('./hydrateSettings')).hydrateSettings();
    await vi.waitFor(() => expect(held).toBe(true));
    useSettingsStore.getState().setJellyfinSettings({ jellyfinEnabled: true });
    await vi.waitFor(() => expect(saved().jellyfinEnabled).toBe(true));
    release();
    await loading;
    expect(useSettingsStore.getState()).toMatchObject({ jellyfinEnabled: true, uiScale: 90, layoutSettingsLoaded: true });
    expect(saved().jellyfinEnabled).toBe(true);
  });

  it('runs once per page load', async () => {
    const { hydrateSettings } = await start({ ...ALL_MARKS, uiScale: 90 });
    const reads = desktop.commands().filter((cmd) => cmd === 'plugin:store|get').length;
    await hydrateSettings();
    expect(desktop.commands().filter((cmd) => cmd === 'plugin:store|get').length).toBe(reads);
  });

  it('keeps the start values and still marks the layout loaded when the file cannot be read', async () => {
    vi.resetModules();
    window.localStorage.setItem('app-settings', JSON.stringify({ uiScale: 130 }));
    desktop = installFakeDesktop();
    desktop.on('plugin:store|load', () => {
      throw 'permission denied';
    });
    await startSettingsBridge();
    const { useSettingsStore } = await import('./useSettingsStore');
    await (await import('./hydrateSettings')).hydrateSettings();
    expect(useSettingsStore.getState()).toMatchObject({ uiScale: 130, layoutSettingsLoaded: true });
  });

  it('moves a font kept inside the settings by an older build into its file, and loads it from there later', async () => {
    const font = btoa('legacy font');
    const first = await start({ ...ALL_MARKS, appFontFamily: 'custom', appCustomFontBase64: font, appCustomFontName: 'Old' });
    expect(first.state.appCustomFontBase64).toBe(font);
    expect(desktop.files.get(`${DATA_DIR}/fonts/custom-font`)).toBe(font);
    expect(saved().appCustomFontBase64).toBe('');
    expect(window.localStorage.getItem('app-settings')).not.toContain(font);

    const files = new Map(desktop.files);
    resetPage({ reload: true });
    vi.resetModules();
    desktop = installFakeDesktop({ settings: saved() });
    for (const [path, data] of files) desktop.files.set(path, data);
    await startSettingsBridge();
    const { useSettingsStore } = await import('./useSettingsStore');
    await (await import('./hydrateSettings')).hydrateSettings();
    expect(useSettingsStore.getState()).toMatchObject({ appCustomFontBase64: font, appCustomFontName: 'Old' });
  });
});
