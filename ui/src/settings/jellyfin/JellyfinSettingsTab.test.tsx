// Settings > Jellyfin over a recording desktop: what the switch shows and
// hides, the saved address and its badge, and the log and developer-tools
// buttons with their captions.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { resetPage } from '../../common/settings/__fixtures__/fakeDesktop';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { installJellyfinDesktop, type JellyfinDesktop } from '../../jellyfin/__fixtures__/jellyfinDesktop';
import { installFakeStorage, type FakeStorage } from '../panel/__fixtures__/fakeStorage';
import { SettingsPanel } from '../panel/SettingsPanel';

const settingsAtStart = useSettingsStore.getState();
let jf: JellyfinDesktop;
let storage: FakeStorage;

beforeEach(() => {
  useSettingsStore.setState(settingsAtStart, true);
  jf = installJellyfinDesktop();
  storage = installFakeStorage({ v3DefaultMigrated: true });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  resetPage();
});

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));
async function open() {
  render(<SettingsPanel onClose={() => undefined} initialTab="jellyfin" />);
  await settle();
}
const address = () => screen.getByLabelText('Jellyfin Server URL') as HTMLInputElement;
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

describe('Settings > Jellyfin', () => {
  it('while off, shows the address dimmed and not reacting and hides scrobbling and diagnostics', async () => {
    await open();
    expect(address().disabled).toBe(true);
    expect(button('Save').disabled).toBe(true);
    expect(button('Open Jellyfin').disabled).toBe(true);
    expect(screen.getByText(/The Jellyfin tab is hidden while Jellyfin is disabled/)).toBeTruthy();
    expect(screen.queryByText('Scrobbling')).toBeNull();
    expect(screen.queryByText('Diagnostics & Troubleshooting')).toBeNull();
    await act(async () => fireEvent.click(screen.getByRole('switch', { name: 'Enable Jellyfin (Beta)' })));
    expect(useSettingsStore.getState().jellyfinEnabled).toBe(true);
    expect(address().disabled).toBe(false);
    expect(screen.getByText('Scrobbling')).toBeTruthy();
  });

  it('saves the trimmed address, shows "Configured" while one is saved, and opens the view', async () => {
    useSettingsStore.setState({ jellyfinEnabled: true });
    await open();
    expect(screen.queryByText('Configured')).toBeNull();
    fireEvent.change(address(), { target: { value: '  http://127.0.0.1:8096/  ' } });
    await act(async () => fireEvent.click(button('Save')));
    expect(storage.stored.jellyfinServerUrl).toBe('http://127.0.0.1:8096/');
    expect(screen.getByText('Configured')).toBeTruthy();
    const asked = vi.fn();
    window.addEventListener('zelmo:navigate-view', (event) => asked((event as CustomEvent).detail));
    fireEvent.click(button('Open Jellyfin'));
    expect(asked).toHaveBeenCalledWith({ view: 'jellyfin' });
    fireEvent.change(address(), { target: { value: ' ' } });
    await act(async () => fireEvent.click(button('Save')));
    expect(screen.queryByText('Configured')).toBeNull();
  });

  it('stores the scrobbling switches and tells the desktop about debug logging', async () => {
    useSettingsStore.setState({ jellyfinEnabled: true });
    await open();
    await act(async () => fireEvent.click(screen.getByRole('switch', { name: 'Enable Simkl Scrobbling' })));
    await act(async () => fireEvent.click(screen.getByRole('switch', { name: 'Enable Jellyfin Debug Logging' })));
    expect(useSettingsStore.getState()).toMatchObject({ jellyfinSimklScrobbleEnabled: true, jellyfinTraktScrobbleEnabled: false, jellyfinDebugLoggingEnabled: true });
    expect(jf.desktop.calls.filter((call) => call.cmd === 'jellyfin_set_debug_logging').map((call) => call.args)).toEqual([{ enabled: true }]);
  });

  it('shows "Log Cleared" for 2.5 s after clearing, and the developer-tools error for 3.5 s', async () => {
    useSettingsStore.setState({ jellyfinEnabled: true });
    jf.desktop.on('jellyfin_embed_open_devtools', () => {
      throw 'Jellyfin embed is not open';
    });
    await open();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    await act(async () => fireEvent.click(button('Clear Log')));
    expect(button('Log Cleared')).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(2500));
    expect(button('Clear Log')).toBeTruthy();
    await act(async () => fireEvent.click(button('Inspect with DevTools')));
    expect(screen.getByRole('alert').textContent).toBe('The Jellyfin tab must be open to inspect DevTools.');
    await act(() => vi.advanceTimersByTimeAsync(3500));
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
