// Settings > UI inside the settings overlay, against a recording settings
// file and an in-memory desktop: the version select, the start-at-login
// switches and the typed auto-hide time.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { installFakeDesktop, resetPage, type FakeDesktop } from '../../common/settings/__fixtures__/fakeDesktop';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { installFakeStorage, type FakeStorage } from '../panel/__fixtures__/fakeStorage';
import { SettingsPanel } from '../panel/SettingsPanel';
import { autohideSeconds, launchChange, logicalWindowSize, shownUiVersion, windowHeight, windowWidth } from './interfaceRules';

const settingsAtStart = useSettingsStore.getState();
// Set by the tests that open the tab; the rule tables need none.
let storage: FakeStorage | undefined;
let desktop: FakeDesktop;

beforeEach(() => {
  useSettingsStore.setState(settingsAtStart, true);
});
afterEach(() => {
  cleanup();
  storage?.remove();
  storage = undefined;
  resetPage();
});

async function openTab(stored: Record<string, unknown>) {
  storage = installFakeStorage({ v3DefaultMigrated: true, ...stored });
  desktop = installFakeDesktop();
  desktop.on('set_launch_at_startup', () => null);
  desktop.on('set_minimize_to_tray', () => null);
  render(<SettingsPanel onClose={vi.fn()} initialTab="ui" />);
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
  return screen.getByRole('region', { name: 'UI' });
}

const written = () => storage?.writes ?? [];
const launchCalls = () => desktop.calls.filter((call) => call.cmd === 'set_launch_at_startup').map((call) => call.args);

describe('the value rules', () => {
  it.each([
    [false, 'v1'],
    ['v1', 'v1'],
    ['v2', 'v2'],
    ['v3', 'v3'],
    [true, 'v2'],
    ['modern', 'v2'],
    [undefined, 'v2'],
  ])('a stored version %j shows as %s', (stored, shown) => {
    expect(shownUiVersion(stored)).toBe(shown);
  });

  it.each([
    ['', 3],
    ['0', 3],
    ['-4', 3],
    ['abc', 3],
    ['1', 1],
    ['12', 12],
    ['7.6', 8],
    ['61', 60],
  ])('an auto-hide time typed as %j stores %d', (typed, stored) => {
    expect(autohideSeconds(typed)).toBe(stored);
  });

  it.each([
    ['', 1920, 1080],
    ['wide', 1920, 1080],
    ['100', 400, 300],
    ['99999', 7680, 4320],
    ['1280.4', 1280, 1280],
  ])('a window length typed as %j is %d wide or %d high', (typed, width, height) => {
    expect(windowWidth(typed)).toBe(width);
    expect(windowHeight(typed)).toBe(height);
  });

  it('the current size is the physical inner size over the scale factor, rounded', () => {
    expect(logicalWindowSize({ width: 2561, height: 1441 }, 2)).toEqual({ width: 1281, height: 721 });
    expect(logicalWindowSize({ width: 1600, height: 1000 }, 0)).toEqual({ width: 1600, height: 1000 });
  });

  it.each([
    ['launch off while tray on', { launchOnStartup: true, launchToTrayOnStartup: true }, 'launchOnStartup', false, false, false],
    ['launch on keeps the tray choice', { launchOnStartup: false, launchToTrayOnStartup: true }, 'launchOnStartup', true, true, true],
    ['tray on while launching', { launchOnStartup: true, launchToTrayOnStartup: false }, 'launchToTrayOnStartup', true, true, true],
  ] as const)('%s', (_name, stored, which, on, enabled, tray) => {
    const { patch, args } = launchChange(stored, which, on);
    expect(args).toEqual({ enabled, tray });
    expect(patch).toEqual({ launchOnStartup: enabled, launchToTrayOnStartup: tray });
  });
});

describe('Settings > UI', () => {
  it('shows a stored version true as V2 and writes a choice of V1 as false', async () => {
    const tab = await openTab({ modernUiEnabled: true });
    const select = within(tab).getByRole('combobox', { name: 'UI Design' }) as HTMLSelectElement;
    expect(select.value).toBe('v2');
    fireEvent.change(select, { target: { value: 'v1' } });
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(written()).toContainEqual({ modernUiEnabled: false });
    expect(select.value).toBe('v1');
    expect(JSON.parse(window.localStorage.getItem('app-settings') ?? '{}').modernUiEnabled).toBe(false);
  });

  it('turning launch at login off while the tray start is on stores both off and tells the desktop', async () => {
    const tab = await openTab({ launchOnStartup: true, launchToTrayOnStartup: true });
    const tray = within(tab).getByRole('switch', { name: 'Launch to tray on startup' }) as HTMLInputElement;
    expect(tray.checked).toBe(true);
    fireEvent.click(within(tab).getByRole('switch', { name: 'Launch at login' }));
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(launchCalls()).toEqual([{ enabled: false, tray: false }]);
    expect(written()).toContainEqual({ launchOnStartup: false, launchToTrayOnStartup: false });
    expect(tray.checked).toBe(false);
    expect(tray.disabled).toBe(true);
  });

  it('keeps the tray choice stored when the desktop cannot follow it', async () => {
    const tab = await openTab({});
    desktop.on('set_minimize_to_tray', () => {
      throw 'no tray here';
    });
    fireEvent.click(within(tab).getByRole('switch', { name: 'Minimize to Tray on Close' }));
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(written()).toContainEqual({ minimizeToTray: true });
    expect((within(tab).getByRole('switch', { name: 'Minimize to Tray on Close' }) as HTMLInputElement).checked).toBe(true);
  });

  it.each([
    ['0', '0'],
    ['nothing', ''],
  ])('an auto-hide time of %s stores 3 and shows it once the field is left', async (_name, typed) => {
    const tab = await openTab({ overlayAutohideTimer: 9 });
    const field = within(tab).getByRole('spinbutton', { name: 'Autohide Overlay Timer (seconds)' }) as HTMLInputElement;
    expect(field.value).toBe('9');
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: typed } });
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(written().at(-1)).toEqual({ overlayAutohideTimer: 3 });
    expect(field.value).toBe(typed);
    fireEvent.blur(field);
    expect(field.value).toBe('3');
  });

  it('applies the scale only with "Apply Scale", which then reads "Applied!"', async () => {
    const tab = await openTab({});
    fireEvent.change(within(tab).getByRole('slider', { name: /UI Scale/ }), { target: { value: '120' } });
    expect(written()).toEqual([]);
    fireEvent.click(within(tab).getByRole('button', { name: 'Apply Scale' }));
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(written()).toContainEqual({ uiScale: 120 });
    expect(useSettingsStore.getState().uiScale).toBe(120);
    expect(within(tab).getByRole('button', { name: 'Applied!' })).toBeTruthy();
  });

  it('the window size editor stores typed, current and default sizes, each held to its range', async () => {
    const tab = await openTab({ startupWidth: 1600, startupHeight: 900 });
    desktop.on('plugin:window|inner_size', () => ({ width: 2561, height: 1441 }));
    desktop.on('plugin:window|scale_factor', () => 2);
    const width = within(tab).getByRole('spinbutton', { name: 'Width (px)' }) as HTMLInputElement;
    const height = within(tab).getByRole('spinbutton', { name: 'Height (px)' }) as HTMLInputElement;
    expect([width.value, height.value]).toEqual(['1600', '900']);
    fireEvent.change(width, { target: { value: '100' } });
    fireEvent.change(height, { target: { value: '' } });
    fireEvent.click(within(tab).getByRole('button', { name: 'Apply' }));
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(written().at(-1)).toEqual({ startupWidth: 400, startupHeight: 1080 });
    expect(within(tab).getByRole('button', { name: 'Saved!' })).toBeTruthy();
    fireEvent.click(within(tab).getByRole('button', { name: 'Use Current Size' }));
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(written().at(-1)).toEqual({ startupWidth: 1281, startupHeight: 721 });
    expect([width.value, height.value]).toEqual(['1281', '721']);
    fireEvent.click(within(tab).getByRole('button', { name: 'Reset to Default' }));
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(written().at(-1)).toEqual({ startupWidth: 1920, startupHeight: 1080 });
  });
});
