// The page the Controllers & Remote tests open the settings overlay on: fake
// timers, the settings file and the desktop's commands, the enable prompt
// already seen, a stopped server and no pads. Each test replaces answers it needs.
import { act, cleanup } from '@testing-library/react';
import { afterEach, beforeEach, vi } from 'vitest';
import { installFakeDesktop, resetPage, type FakeDesktop } from '../../../common/settings/__fixtures__/fakeDesktop';
import { useSettingsStore } from '../../../common/settings/useSettingsStore';
import { installFakeStorage, type FakeStorage } from '../../../settings/panel/__fixtures__/fakeStorage';
import { PROMPT_SEEN_KEY } from '../RemoteServerBlock';

export const STOPPED = { running: false, port: 11470, local_ip: '', remote_url: '', all_urls: [], connected_clients: 0, token: '' };

export interface TabPage {
  desktop: FakeDesktop;
  storage: FakeStorage;
}

/** Sets the page up before each test and takes it down after; read the fakes from the returned object. */
export function useTabPage(): TabPage {
  const settingsAtStart = useSettingsStore.getState();
  const page = {} as TabPage;
  beforeEach(() => {
    vi.useFakeTimers();
    page.storage = installFakeStorage({ v3DefaultMigrated: true });
    useSettingsStore.setState(settingsAtStart, true);
    window.localStorage.setItem(PROMPT_SEEN_KEY, 'true');
    page.desktop = installFakeDesktop();
    page.desktop.on('web_serve_status', () => STOPPED);
    page.desktop.on('web_serve_stop', () => null);
    // The desktop's own question, answered yes.
    page.desktop.on('set_remote_control_enabled', (args) => args.enabled);
    page.desktop.on('get_connected_gamepads', () => []);
    page.desktop.on('remote_ws_broadcast', () => null);
  });
  afterEach(() => {
    cleanup();
    page.storage.remove();
    resetPage();
    vi.useRealTimers();
  });
  return page;
}

export const tick = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
