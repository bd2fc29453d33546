// Settings > Optimization inside the settings overlay: the GPU switch asks
// before anything changes, and the effect switches write through the store.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { installFakeDesktop, resetPage, type FakeDesktop } from '../../common/settings/__fixtures__/fakeDesktop';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { installFakeStorage, type FakeStorage } from '../panel/__fixtures__/fakeStorage';
import { SettingsPanel } from '../panel/SettingsPanel';

const settingsAtStart = useSettingsStore.getState();
let storage: FakeStorage;
let desktop: FakeDesktop;

beforeEach(() => {
  useSettingsStore.setState(settingsAtStart, true);
  storage = installFakeStorage({ v3DefaultMigrated: true });
  desktop = installFakeDesktop();
  desktop.on('plugin:process|restart', () => null);
});
afterEach(() => {
  cleanup();
  storage.remove();
  resetPage();
});

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

async function openTab() {
  render(<SettingsPanel onClose={vi.fn()} initialTab="optimization" />);
  await settle();
  return screen.getByRole('region', { name: 'Optimization' });
}

const gpuSwitch = (tab: HTMLElement) => within(tab).getByRole('switch', { name: 'Enable GPU Acceleration' }) as HTMLInputElement;
const question = () => screen.getByRole('alertdialog', { name: 'Restart Required' });
const restarts = () => desktop.calls.filter((call) => call.cmd === 'plugin:process|restart').length;

describe('Settings > Optimization', () => {
  it.each([
    ['Escape', () => fireEvent.keyDown(question(), { key: 'Escape' })],
    ['the close button', () => fireEvent.click(within(question()).getByRole('button', { name: /close/i }))],
  ])('the GPU question dismissed by %s leaves the value as it was', async (_name, dismiss) => {
    const tab = await openTab();
    // Held before the question opens: the panel behind it is hidden from queries while it is open.
    const gpu = gpuSwitch(tab);
    fireEvent.click(gpu);
    expect(question().textContent).toContain('Would you like to restart now?');
    expect(gpu.checked).toBe(true);
    dismiss();
    await settle();
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(useSettingsStore.getState().hardwareAcceleration).toBe(true);
    expect(gpu.checked).toBe(true);
    expect(restarts()).toBe(0);
  });

  it.each([
    ['No, Save Only', 0],
    ['Yes, Restart Now', 1],
  ])('"%s" stores the new value and restarts %d times', async (answer, restartCount) => {
    const tab = await openTab();
    const gpu = gpuSwitch(tab);
    fireEvent.click(gpu);
    fireEvent.click(within(question()).getByRole('button', { name: answer }));
    await settle();
    expect(useSettingsStore.getState().hardwareAcceleration).toBe(false);
    expect(gpu.checked).toBe(false);
    expect(restarts()).toBe(restartCount);
  });

  it('a failed restart keeps the stored value for the next start', async () => {
    desktop.on('plugin:process|restart', () => {
      throw 'cannot restart';
    });
    const tab = await openTab();
    fireEvent.click(gpuSwitch(tab));
    fireEvent.click(within(question()).getByRole('button', { name: 'Yes, Restart Now' }));
    await settle();
    expect(useSettingsStore.getState().hardwareAcceleration).toBe(false);
  });

  it('an effect switch writes its key through the store at once', async () => {
    const tab = await openTab();
    fireEvent.click(within(tab).getByRole('switch', { name: 'Flat Chrome' }));
    expect(useSettingsStore.getState().flatChrome).toBe(true);
    expect((within(tab).getByRole('switch', { name: 'Flat Chrome' }) as HTMLInputElement).checked).toBe(true);
  });
});
