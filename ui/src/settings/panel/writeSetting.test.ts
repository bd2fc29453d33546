import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { installFakeStorage, type FakeStorage } from './__fixtures__/fakeStorage';
import { settingNotSavedText, writeInterfaceGroup, writeRoute, writeSetting } from './writeSetting';

const settingsAtStart = useSettingsStore.getState();
let storage: FakeStorage;
const failures: [string[], unknown][] = [];
const onFailure = (keys: string[], error: unknown) => failures.push([keys, error]);

beforeEach(() => {
  vi.useFakeTimers();
  storage = installFakeStorage();
  failures.length = 0;
  useSettingsStore.setState(settingsAtStart, true);
  document.documentElement.className = '';
  document.documentElement.removeAttribute('data-hover-details-disabled');
});

afterEach(() => {
  vi.useRealTimers();
  storage.remove();
});

describe('a change made in the settings overlay', () => {
  it('writes a burst of changes once, 300 ms after the last one', async () => {
    for (const value of [10, 20, 30, 40, 55]) {
      writeSetting('channelInfoOverlayOpacity', value, onFailure);
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(storage.writes).toEqual([]);
    await vi.advanceTimersByTimeAsync(300);
    expect(storage.writes).toEqual([{ channelInfoOverlayOpacity: 55 }]);
    expect(window.storage!.updateSettings).not.toHaveBeenCalled();
  });

  it.each(['mpvParams', 'popoutMpvParams'])('leaves %s to its screen, which asks the desktop to keep it', async (key) => {
    expect(writeSetting(key, '--scripts=/tmp/page.lua', onFailure)).toEqual({ [key]: '--scripts=/tmp/page.lua' });
    await vi.advanceTimersByTimeAsync(400);
    expect(storage.writes).toEqual([]);
    expect(window.storage!.updateSettings).not.toHaveBeenCalled();
  });

  it.each([
    ['epgDarkenCurrent', 'epg-darken-current'],
    ['epgBoldSourceCategories', 'epg-bold-source-categories'],
  ])('%s puts the root class %s on and takes it off again', (key, rootClass) => {
    writeSetting(key, true, onFailure);
    expect(document.documentElement.classList.contains(rootClass)).toBe(true);
    expect(useSettingsStore.getState()).toMatchObject({ [key]: true });
    writeSetting(key, false, onFailure);
    expect(document.documentElement.classList.contains(rootClass)).toBe(false);
  });

  it('marks the root when hover details are turned off', () => {
    writeSetting('showHoverDetails', false, onFailure);
    expect(document.documentElement.getAttribute('data-hover-details-disabled')).toBe('true');
    writeSetting('showHoverDetails', true, onFailure);
    expect(document.documentElement.hasAttribute('data-hover-details-disabled')).toBe(false);
  });

  it.each([
    ['vodShowSourceBadge', true, 'zelmo:vod-settings-changed'],
    ['failoverGroupShowSource', true, 'zelmo:livetv-settings-changed'],
    ['skipIntroAutoSkip', true, 'zelmo:skip-intro-settings-changed'],
  ])('%s announces itself with %s', async (key, value, eventName) => {
    const heard: unknown[] = [];
    const listener = (event: Event) => heard.push((event as CustomEvent).detail);
    window.addEventListener(eventName, listener);
    writeSetting(key, value, onFailure);
    window.removeEventListener(eventName, listener);
    expect(heard).toEqual([{ [key]: value }]);
    await vi.runAllTimersAsync();
    expect(storage.writes).toContainEqual({ [key]: value });
  });

  it('turns reopening off with remembering, and writes both', async () => {
    storage.stored.reopenLastOnStartup = true;
    const changed = writeSetting('rememberLastChannels', false, onFailure);
    await vi.runAllTimersAsync();
    expect(changed).toEqual({ rememberLastChannels: false, reopenLastOnStartup: false });
    expect(storage.stored).toMatchObject({ rememberLastChannels: false, reopenLastOnStartup: false });
  });

  it('holds maxSearchResults inside 50 to 5000 before writing it', async () => {
    expect(writeSetting('maxSearchResults', 7, onFailure)).toEqual({ maxSearchResults: 50 });
    await vi.runAllTimersAsync();
    expect(storage.writes).toEqual([{ maxSearchResults: 50 }]);
  });

  it('hands store keys to the store setters and leaves screen-written keys to their screens', async () => {
    const setRetrySettings = vi.spyOn(useSettingsStore.getState(), 'setRetrySettings');
    expect(writeRoute('streamMaxRetries')).toBe('store');
    writeSetting('streamMaxRetries', 5, onFailure);
    expect(setRetrySettings).toHaveBeenCalledWith({ streamMaxRetries: 5 });
    writeSetting('epgRefreshHours', 12, onFailure);
    await vi.runAllTimersAsync();
    expect(storage.writes.some((patch) => 'epgRefreshHours' in patch)).toBe(false);
  });

  it('reports a refused write by its key and keeps the value', async () => {
    storage.failWith = new Error('disk full');
    const changed = writeSetting('epgShowDate', true, onFailure);
    await vi.runAllTimersAsync();
    expect(changed).toEqual({ epgShowDate: true });
    expect(failures).toEqual([[['epgShowDate'], new Error('disk full')]]);
  });

  it('writes an interface group as one patch with the interface version normalised', async () => {
    expect(writeInterfaceGroup({ modernUiEnabled: 'v1', uiScale: 110 }, onFailure)).toEqual({
      modernUiEnabled: false,
      uiScale: 110,
    });
    await vi.runAllTimersAsync();
    expect(storage.writes).toEqual([{ modernUiEnabled: false, uiScale: 110 }]);
    expect(JSON.parse(window.localStorage.getItem('app-settings')!)).toMatchObject({ uiScale: 110 });
  });
});

describe('the text of a setting that was not saved', () => {
  it.each([
    ['a key named like its entry', 'popoutMpvParams', 'Could not save setting: Pop-out MPV Parameters'],
    ['an entry named without the unit', 'logRetentionDays', 'Could not save setting: Log Retention'],
    ['an entry named "enable" and the key', 'debugLoggingEnabled', 'Could not save setting: Enable Debug Logging'],
    ['an entry named otherwise', 'channelInfoOverlayBoxWidth', 'Could not save setting: Overlay Box Width'],
    ['a key no entry holds: its words', 'channelInfoOverlayLogoShape', 'Could not save setting: Channel info overlay logo shape'],
  ])('%s', (_name, key, text) => {
    expect(settingNotSavedText(key)).toBe(text);
  });
});
