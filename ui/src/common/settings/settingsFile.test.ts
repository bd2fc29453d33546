import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeDesktop, resetPage } from './__fixtures__/fakeDesktop';

type SettingsFileModule = typeof import('./settingsFile');
let file: SettingsFileModule;

beforeEach(async () => {
  resetPage();
  vi.resetModules();
  file = await import('./settingsFile');
});

afterEach(() => {
  vi.useRealTimers();
  resetPage();
});

const savedSettings = (desktop: ReturnType<typeof installFakeDesktop>) =>
  desktop.savedFiles.get('.settings.dat')?.settings as Record<string, unknown> | undefined;
const mirror = () => JSON.parse(window.localStorage.getItem('app-settings') ?? 'null');

describe('updateSettings', () => {
  it('lands two back-to-back patches of different keys, the mirror holding both before either write ends', async () => {
    const desktop = installFakeDesktop({ settings: { theme: 'dark', uiScale: 90 } });
    const first = file.updateSettings({ uiScale: 120 });
    const second = file.updateSettings({ language: 'fr' });
    expect(mirror()).toEqual({ uiScale: 120, language: 'fr' });
    expect(desktop.saveCount()).toBe(0);
    await Promise.all([first, second]);
    expect(savedSettings(desktop)).toEqual({ theme: 'dark', uiScale: 120, language: 'fr' });
  });

  it('replaces a nested object whole', async () => {
    const desktop = installFakeDesktop({ settings: { subtitleSettings: { defaultSize: 30, subColor: '#fff' } } });
    await file.updateSettings({ subtitleSettings: { defaultSize: 40 } });
    expect(savedSettings(desktop)).toEqual({ subtitleSettings: { defaultSize: 40 } });
  });

  it('rejects a failed write with the desktop text and still runs the writes queued after it', async () => {
    const desktop = installFakeDesktop();
    let failNext = true;
    desktop.on('plugin:store|save', () => {
      if (failNext) {
        failNext = false;
        throw 'disk full';
      }
      return null;
    });
    const failed = file.updateSettings({ a: 1 });
    const later = file.updateSettings({ b: 2 });
    await expect(failed).rejects.toBe('disk full');
    await expect(later).resolves.toBeUndefined();
    expect(desktop.saveCount()).toBe(2);
  });

  it('starts the mirror again from one patch when it cannot be parsed', async () => {
    installFakeDesktop();
    window.localStorage.setItem('app-settings', '{not json');
    await file.updateSettings({ uiScale: 110 });
    expect(mirror()).toEqual({ uiScale: 110 });
  });

  it('creates the file and the mirror on a fresh installation', async () => {
    const desktop = installFakeDesktop();
    await expect(file.readSettings()).resolves.toEqual({});
    await file.updateSettings({ castEnabled: true });
    expect(savedSettings(desktop)).toEqual({ castEnabled: true });
    expect(mirror()).toEqual({ castEnabled: true });
  });
});

describe('the mirror and secret-valued settings', () => {
  it.each([
    ['traktAccessToken', 'tok-123', undefined],
    ['traktRefreshToken', 'ref-9', undefined],
    ['simklAccessToken', 'sim-1', undefined],
    ['tmdbApiKey', 'tmdb-key', undefined],
    ['posterDbApiKey', 'rpdb-key', undefined],
    ['socks5ProxyPassword', 'p4ss', undefined],
    ['appCustomFontBase64', 'AAAA', undefined],
    [
      'subtitleSettings',
      { defaultSize: 40, subsourceApiKey: 'k', openSubtitlesToken: 't', openSubtitlesPassword: 'p' },
      { defaultSize: 40 },
    ],
    ['tmdb_settings', { apiKey: 'x', language: 'de' }, { language: 'de' }],
    ['debrid_settings', { providerApiKeys: { rd: 'x' }, enabled: true }, { enabled: true }],
    [
      'socks5ProxyProfiles',
      [{ id: 'a', server: 'h:1', password: 'x' }],
      [{ id: 'a', server: 'h:1' }],
    ],
  ])('%s reaches the file whole but the mirror only without its secret', async (key, value, mirrored) => {
    const desktop = installFakeDesktop();
    await file.updateSettings({ [key]: value, uiScale: 100 });
    expect(savedSettings(desktop)?.[key]).toEqual(value);
    expect(mirror()[key]).toEqual(mirrored);
    expect(JSON.stringify(mirror())).not.toMatch(/tok-123|ref-9|sim-1|tmdb-key|rpdb-key|p4ss|"x"|"k"|"t"|"p"/);
  });
});

describe('debounced settings', () => {
  it('writes ten calls 100 ms apart once, 300 ms after the last, with the union and the latest values', async () => {
    vi.useFakeTimers();
    const desktop = installFakeDesktop();
    for (let i = 0; i < 10; i += 1) {
      file.debouncedUpdateSettings({ uiScale: 100 + i, [`key${i % 3}`]: i });
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(desktop.saveCount()).toBe(0);
    await vi.advanceTimersByTimeAsync(199);
    expect(desktop.saveCount()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    await vi.runAllTimersAsync();
    expect(desktop.saveCount()).toBe(1);
    expect(savedSettings(desktop)).toEqual({ uiScale: 109, key0: 9, key1: 7, key2: 8 });
  });

  it('flush writes the pending patch at once and leaves nothing for the timer', async () => {
    vi.useFakeTimers();
    const desktop = installFakeDesktop();
    file.debouncedUpdateSettings({ widgetScale: 1.2 });
    await file.flushDebouncedSettings();
    expect(savedSettings(desktop)).toEqual({ widgetScale: 1.2 });
    await vi.runAllTimersAsync();
    expect(desktop.saveCount()).toBe(1);
    await file.flushDebouncedSettings();
    expect(desktop.saveCount()).toBe(1);
  });

  it('reports a failed debounced write with the keys it carried', async () => {
    vi.useFakeTimers();
    const desktop = installFakeDesktop();
    desktop.on('plugin:store|save', () => {
      throw 'permission denied';
    });
    const reported: unknown[] = [];
    file.onSettingsWriteFailure((error, keys) => reported.push([error, keys]));
    file.debouncedUpdateSettings({ uiScale: 130 });
    await vi.runAllTimersAsync();
    expect(reported).toEqual([['permission denied', ['uiScale']]]);
  });
});

describe('sources', () => {
  const a = { id: 'a', name: 'A', type: 'm3u' };
  const b = { id: 'b', name: 'B', type: 'xtream' };
  const c = { id: 'c', name: 'C', type: 'stalker' };

  it.each([
    ['an existing id is replaced in place', { ...b, name: 'B2' }, [a, { ...b, name: 'B2' }, c]],
    ['a new id is appended', { id: 'd', name: 'D' }, [a, b, c, { id: 'd', name: 'D' }]],
  ])('saveSource: %s', async (_name, source, expected) => {
    const desktop = installFakeDesktop({ sources: [a, b, c] });
    await file.saveSource(source);
    expect(desktop.savedFiles.get('.settings.dat')?.sources).toEqual(expected);
  });

  it('deleteSource of an unknown id keeps the list and still saves', async () => {
    const desktop = installFakeDesktop({ sources: [a, b] });
    await file.deleteSource('zzz');
    expect(desktop.saveCount()).toBe(1);
    expect(desktop.savedFiles.get('.settings.dat')?.sources).toEqual([a, b]);
    await file.deleteSource('a');
    expect(desktop.savedFiles.get('.settings.dat')?.sources).toEqual([b]);
  });

  it('a settings patch and a source saved back to back both reach the file', async () => {
    const desktop = installFakeDesktop({ sources: [a], settings: { x: 1 } });
    await Promise.all([file.updateSettings({ y: 2 }), file.saveSource(b)]);
    expect(desktop.savedFiles.get('.settings.dat')).toEqual({ sources: [a, b], settings: { x: 1, y: 2 } });
  });
});
