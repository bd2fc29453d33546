import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { isAddonSubtitleTraceEnabled } from '../../bridge/windowObjects';
import { setDebugSwitches } from '../../bridge/windowObjects/debug';
import type { DebugBridge } from '../../bridge/windowObjects/types';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { installFakeStorage, type FakeStorage } from '../panel/__fixtures__/fakeStorage';
import { SettingsPanel } from '../panel/SettingsPanel';

const settingsAtStart = useSettingsStore.getState();
let storage: FakeStorage;
let debug: { [K in keyof DebugBridge]: ReturnType<typeof vi.fn> };

beforeEach(() => {
  useSettingsStore.setState(settingsAtStart, true);
  storage = installFakeStorage({ v3DefaultMigrated: true });
  debug = {
    logFromRenderer: vi.fn(),
    setDebugLoggingEnabled: vi.fn(),
    getLogPath: vi.fn(async () => ({ data: '/home/u/.local/share/com.vantrel.player/logs/zelmo_2026-12-19.log' })),
    openLogFolder: vi.fn(async () => undefined),
  };
  window.debug = debug as unknown as DebugBridge;
  window.localStorage.clear();
});

afterEach(() => {
  cleanup();
  storage.remove();
  delete window.debug;
  setDebugSwitches(false, false);
  window.localStorage.clear();
});

async function open() {
  render(<SettingsPanel onClose={() => undefined} initialTab="debug" />);
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
}

const switchNamed = (name: RegExp) => screen.getByRole('switch', { name }) as HTMLInputElement;

describe('the Debug tab', () => {
  it.each([
    ['1 Day', 1],
    ['7 Days (Default)', 7],
    ['Keep indefinitely', 0],
  ])('keeps logs for "%s" as %d days', async (label, days) => {
    storage.stored.logRetentionDays = 3;
    await open();
    const select = screen.getByLabelText('Log Retention') as HTMLSelectElement;
    expect(select.selectedOptions[0].textContent).toBe('3 Days');
    const option = [...select.options].find((entry) => entry.textContent === label)!;
    await act(async () => fireEvent.change(select, { target: { value: option.value } }));
    expect(storage.writes).toEqual([{ logRetentionDays: days }]);
  });

  it('switches the debug log and the add-on subtitle trace at once, and stores support mode', async () => {
    await open();
    await act(async () => fireEvent.click(switchNamed(/Enable Debug Logging/)));
    expect(debug.setDebugLoggingEnabled).toHaveBeenCalledWith(true);
    await act(async () => fireEvent.click(switchNamed(/Add-on subtitle trace/)));
    expect(isAddonSubtitleTraceEnabled()).toBe(true);
    await act(async () => fireEvent.click(switchNamed(/Support mode/)));
    expect(storage.writes).toEqual([
      { debugLoggingEnabled: true },
      { addonSubtitleTraceEnabled: true },
      { supportModeEnabled: true },
    ]);
    expect(switchNamed(/Support mode/).checked).toBe(true);
  });

  it('shows the log file and opens its folder', async () => {
    await open();
    expect(screen.getByText('/home/u/.local/share/com.vantrel.player/logs/zelmo_2026-12-19.log')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Open Folder' }));
    expect(debug.openLogFolder).toHaveBeenCalledTimes(1);
    expect(debug.getLogPath).toHaveBeenCalledTimes(1);
  });

  it('leaves the log row away while the path is unknown', async () => {
    debug.getLogPath.mockRejectedValue(new Error('no folder'));
    await open();
    expect(screen.queryByText('Log File Location')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Open Folder' })).toBeNull();
  });

  it('reports the browser storage: "ab" holding "xyz" counts 10 B', async () => {
    await open();
    window.localStorage.clear();
    window.localStorage.setItem('ab', 'xyz');
    fireEvent.click(screen.getByRole('button', { name: 'Report localStorage usage' }));
    expect(screen.getByText('Total: 10 B across 1 key(s)')).toBeTruthy();
    const rows = [...document.querySelectorAll('.debug-storage-list li')].map((row) => row.textContent);
    expect(rows).toEqual(['ab10 B']);

    window.localStorage.clear();
    fireEvent.click(screen.getByRole('button', { name: 'Report localStorage usage' }));
    expect(screen.getByText('Total: 0 B across 0 key(s)')).toBeTruthy();
    expect(screen.getByText('Browser storage holds no keys.')).toBeTruthy();
  });
});
