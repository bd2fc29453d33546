// Settings > Startup: the saved layout's summary, and reopening that follows
// remembering.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { installFakeStorage, type FakeStorage } from '../panel/__fixtures__/fakeStorage';
import { SettingsPanel } from '../panel/SettingsPanel';
import { savedLayoutSummary } from './savedLayout';

const settingsAtStart = useSettingsStore.getState();
let storage: FakeStorage | undefined;

beforeEach(() => useSettingsStore.setState(settingsAtStart, true));
afterEach(() => {
  cleanup();
  storage?.remove();
  storage = undefined;
});

const grid = {
  layout: '2x2',
  mainChannel: { channelUrl: 'http://127.0.0.1:9/a.ts', channelName: 'Harbour News' },
  slots: [
    { id: 2, active: true, channelName: 'Sports One' },
    { id: 3, active: false, channelName: 'Old' },
    { id: 4, active: true, channelName: 'Movies HD' },
  ],
};

describe('the saved layout summary', () => {
  it.each([
    ['a grid with a main channel and two active slots', grid, { layout: '2x2', activeCount: 3, mainName: 'Harbour News', slots: [{ id: '2', name: 'Sports One' }, { id: '4', name: 'Movies HD' }] }],
    ['a main channel without an address', { layout: 'main', mainChannel: { channelName: 'Gone' } }, { layout: 'main', activeCount: 0, mainName: 'Gone', slots: [] }],
    ['nothing saved', null, null],
    ['not a record', 'main', null],
  ])('%s', (_name, saved, summary) => {
    expect(savedLayoutSummary(saved)).toEqual(summary);
  });
});

describe('Settings > Startup', () => {
  async function openTab(stored: Record<string, unknown>) {
    storage = installFakeStorage({ v3DefaultMigrated: true, ...stored });
    render(<SettingsPanel onClose={vi.fn()} initialTab="startup" />);
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    return screen.getByRole('region', { name: 'Startup Behavior' });
  }

  it('shows the remembered layout, and turning remembering off turns reopening off too', async () => {
    const tab = await openTab({ rememberLastChannels: true, reopenLastOnStartup: true, savedLayoutState: grid });
    const summary = within(tab).getByRole('status').textContent;
    expect(summary).toContain('Layout: 2x2 Grid');
    expect(summary).toContain('Active Channels: 3');
    expect(summary).toContain('Main: Harbour News');
    expect(summary).toContain('Slot 2: Sports One, Slot 4: Movies HD');
    fireEvent.click(within(tab).getByRole('checkbox', { name: 'Remember Last Channels' }));
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(storage?.writes).toContainEqual({ rememberLastChannels: false, reopenLastOnStartup: false });
    const reopen = within(tab).getByRole('checkbox', { name: 'Reopen Last Channels on Startup' }) as HTMLInputElement;
    expect([reopen.checked, reopen.disabled]).toEqual([false, true]);
    expect(within(tab).queryByRole('status')).toBeNull();
  });

  it('stores the chosen start-up view', async () => {
    const tab = await openTab({});
    const select = within(tab).getByRole('combobox', { name: 'Startup View' }) as HTMLSelectElement;
    expect([...select.options].map((option) => option.value)).toEqual(['none', 'guide', 'movies', 'series', 'sports', 'calendar', 'dvr', 'stremio', 'nuvio']);
    fireEvent.change(select, { target: { value: 'dvr' } });
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(storage?.writes).toContainEqual({ startupView: 'dvr' });
  });
});
