import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { installFakeDesktop, resetPage, type FakeDesktop } from '../../common/settings/__fixtures__/fakeDesktop';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { installFakeStorage, type FakeStorage } from '../panel/__fixtures__/fakeStorage';
import { SettingsPanel } from '../panel/SettingsPanel';

const settingsAtStart = useSettingsStore.getState();
let desktop: FakeDesktop;
let storage: FakeStorage;
// The settings writes and the desktop commands, in the order they happened.
let timeline: string[];

const HOME = { id: 'a1', name: 'Home', server: '10.0.0.2:1080', username: 'me', password: 'home-pw' };
const WORK = { id: 'b2', name: 'Work', server: 'proxy.work:1080', username: 'staff', password: 'work-pw' };

function install(stored: Record<string, unknown>) {
  desktop = installFakeDesktop();
  timeline = [];
  for (const cmd of ['update_proxy_settings', 'plugin:process|restart']) {
    desktop.on(cmd, () => {
      timeline.push(cmd);
      return null;
    });
  }
  storage = installFakeStorage({ v3DefaultMigrated: true, ...stored });
  const updateSettings = window.storage!.updateSettings;
  window.storage!.updateSettings = vi.fn(async (patch) => {
    timeline.push(`write ${Object.keys(patch).join(',')}`);
    return updateSettings(patch);
  });
}

beforeEach(() => {
  useSettingsStore.setState(settingsAtStart, true);
});

afterEach(() => {
  cleanup();
  storage.remove();
  resetPage();
  vi.useRealTimers();
});

async function open(stored: Record<string, unknown>) {
  install(stored);
  render(<SettingsPanel onClose={() => undefined} initialTab="proxy" />);
  await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
}

const field = (name: RegExp) => screen.getByLabelText(name) as HTMLInputElement;
const select = () => screen.getByLabelText('Saved Proxies') as HTMLSelectElement;
const button = (name: string | RegExp) => screen.getByRole('button', { name }) as HTMLButtonElement;
const enableSwitch = () => screen.getByRole('switch', { name: /Enable Proxy Routing/ }) as HTMLInputElement;
const dialog = () => screen.getByRole('alertdialog');
const optionTexts = () => [...select().options].map((option) => option.textContent);
const type = (name: RegExp, value: string) => fireEvent.change(field(name), { target: { value } });
const commands = () => timeline.filter((entry) => !entry.startsWith('write'));

describe('the proxy screen', () => {
  it('saves, updates and deletes profiles: a blank name cannot be saved, Update only after a change', async () => {
    await open({ socks5ProxyEnabled: true, socks5ProxyServer: '10.0.0.2:1080', socks5ProxyUsername: 'me', socks5ProxyPassword: 'home-pw' });
    expect(optionTexts()).toEqual(['No saved proxies']);
    expect(screen.queryByRole('button', { name: 'Update Profile' })).toBeNull();

    fireEvent.click(button(/Save as New/));
    const name = within(dialog()).getByLabelText(/descriptive name/) as HTMLInputElement;
    const save = within(dialog()).getByRole('button', { name: 'Save' }) as HTMLButtonElement;
    fireEvent.change(name, { target: { value: '   ' } });
    expect(save.disabled).toBe(true);
    fireEvent.keyDown(name, { key: 'Enter' });
    expect(storage.writes).toEqual([]);

    fireEvent.change(name, { target: { value: '  Home ' } });
    await act(async () => fireEvent.keyDown(name, { key: 'Enter' }));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    const [saved] = storage.writes;
    const profile = (saved.socks5ProxyProfiles as (typeof HOME)[])[0];
    expect(profile).toEqual({ ...HOME, id: expect.stringMatching(/^[0-9a-f-]{36}$/) });
    expect(saved.socks5ProxyActiveProfileId).toBe(profile.id);
    expect(optionTexts()).toEqual(['Custom / Unsaved', 'Home (10.0.0.2:1080)']);
    expect(select().value).toBe(profile.id);
    expect(screen.getByText('✓ Profile saved')).toBeTruthy();

    expect(button('Update Profile').disabled).toBe(true);
    type(/Password \(Optional\)/, 'new-pw');
    expect(button('Update Profile').disabled).toBe(false);
    await act(async () => fireEvent.click(button('Update Profile')));
    expect(storage.writes[1].socks5ProxyProfiles).toEqual([{ ...profile, password: 'new-pw' }]);
    expect(button('Update Profile').disabled).toBe(true);

    fireEvent.click(button('Delete'));
    expect(within(dialog()).getByText('Delete Proxy Profile')).toBeTruthy();
    expect(within(dialog()).getByText('Are you sure you want to delete the "Home" proxy profile?')).toBeTruthy();
    await act(async () => fireEvent.click(within(dialog()).getByRole('button', { name: 'Delete' })));
    expect(storage.writes[2]).toEqual({ socks5ProxyProfiles: [], socks5ProxyActiveProfileId: null });
    expect(optionTexts()).toEqual(['No saved proxies']);
    expect(field(/Proxy Server/).value).toBe('10.0.0.2:1080');
    expect(field(/Password \(Optional\)/).value).toBe('new-pw');
    // Nothing about the proxy was applied or restarted by the profile steps.
    expect(commands()).toEqual([]);
  });

  it('applies with one settings write, then has the desktop apply it, then restarts', async () => {
    await open({ socks5ProxyProfiles: [HOME] });
    // Off in the form: nothing of it can be edited.
    for (const control of [select(), field(/Proxy Server/), field(/Password \(Optional\)/), button(/Save as New/)]) {
      expect(control.disabled).toBe(true);
    }
    fireEvent.click(enableSwitch());
    expect(field(/Proxy Server/).disabled).toBe(false);
    // No profile without a server.
    expect(button(/Save as New/).disabled).toBe(true);
    type(/Proxy Server/, '127.0.0.1:1080');
    expect(button(/Save as New/).disabled).toBe(false);
    type(/Password \(Optional\)/, 's3cret');
    expect(screen.getByText(/You have unsaved changes/)).toBeTruthy();
    fireEvent.click(button('Save & Apply Proxy'));
    expect(within(dialog()).getByText('Restart Required')).toBeTruthy();
    await act(async () => fireEvent.click(button('Yes, Save & Restart')));
    expect(timeline).toEqual([
      'write socks5ProxyEnabled,socks5ProxyServer,socks5ProxyUsername,socks5ProxyPassword,socks5ProxyProfiles,socks5ProxyActiveProfileId',
      'update_proxy_settings',
      'plugin:process|restart',
    ]);
    expect(storage.writes[0]).toEqual({
      socks5ProxyEnabled: true,
      socks5ProxyServer: '127.0.0.1:1080',
      socks5ProxyUsername: '',
      socks5ProxyPassword: 's3cret',
      socks5ProxyProfiles: [HOME],
      socks5ProxyActiveProfileId: null,
    });
    expect(button('Applied').className).toContain('success');
  });

  it.each([
    ['the settings write', () => (storage.failWith = new Error('disk full'))],
    ['the desktop', () => desktop.on('update_proxy_settings', () => Promise.reject('cannot apply'))],
  ])('shows "Failed to Apply" and restarts nothing when %s fails', async (_, fail) => {
    await open({});
    fireEvent.click(enableSwitch());
    type(/Proxy Server/, '127.0.0.1:1080');
    fail();
    fireEvent.click(button('Save & Apply Proxy'));
    await act(async () => fireEvent.click(button('Yes, Save & Restart')));
    expect(button('Failed to Apply').className).toContain('error');
    expect(commands()).not.toContain('plugin:process|restart');
  });

  it.each([
    ['the stored choice that exists', { socks5ProxyActiveProfileId: 'b2', socks5ProxyServer: HOME.server, socks5ProxyUsername: 'me' }, 'b2'],
    ['the profile of the stored server and user', { socks5ProxyActiveProfileId: 'gone', socks5ProxyServer: WORK.server, socks5ProxyUsername: 'staff' }, 'b2'],
    ['none when the user differs', { socks5ProxyActiveProfileId: 'gone', socks5ProxyServer: WORK.server, socks5ProxyUsername: 'else' }, ''],
  ])('starts on %s', async (_, stored, chosen) => {
    await open({ socks5ProxyEnabled: true, socks5ProxyProfiles: [HOME, WORK], ...stored });
    expect(select().value).toBe(chosen);
  });

  it('asks before turning a stored proxy off; cancelling keeps it on and writes nothing', async () => {
    await open({ socks5ProxyEnabled: true, socks5ProxyServer: WORK.server, socks5ProxyUsername: 'staff', socks5ProxyProfiles: [WORK] });
    fireEvent.click(enableSwitch());
    expect(within(dialog()).getByText('Restart Required to Disable')).toBeTruthy();
    fireEvent.click(within(dialog()).getByRole('button', { name: 'Cancel' }));
    expect(enableSwitch().checked).toBe(true);
    expect(timeline).toEqual([]);

    fireEvent.click(enableSwitch());
    await act(async () => fireEvent.click(button('Yes, Disable & Restart')));
    expect(enableSwitch().checked).toBe(false);
    expect(storage.writes).toEqual([{ socks5ProxyEnabled: false, socks5ProxyProfiles: [WORK], socks5ProxyActiveProfileId: 'b2' }]);
    expect(commands()).toEqual(['update_proxy_settings', 'plugin:process|restart']);
  });

  it('ticks the box again when turning the proxy off fails', async () => {
    await open({ socks5ProxyEnabled: true, socks5ProxyServer: WORK.server });
    desktop.on('update_proxy_settings', () => Promise.reject('cannot apply'));
    fireEvent.click(enableSwitch());
    await act(async () => fireEvent.click(button('Yes, Disable & Restart')));
    expect(enableSwitch().checked).toBe(true);
    expect(button('Failed to Apply')).toBeTruthy();
  });

  it('tests the stored proxy only, and shows the address or the failure', async () => {
    await open({ socks5ProxyEnabled: false });
    fireEvent.click(enableSwitch());
    expect(button('Run Connection Test').disabled).toBe(true);
    expect(screen.getByText('Enable and apply SOCKS5 proxy to enable testing.')).toBeTruthy();
    cleanup();

    await open({ socks5ProxyEnabled: true, socks5ProxyServer: '127.0.0.1:1080' });
    expect(screen.queryByText(/You have unsaved changes/)).toBeNull();
    const answers: (string | Error)[] = ['203.0.113.7', new Error('Proxy connection test failed: connection refused'), new Error('')];
    desktop.on('test_proxy_connection', () => {
      const answer = answers.shift()!;
      if (answer instanceof Error) throw answer.message;
      return answer;
    });
    await act(async () => fireEvent.click(button('Run Connection Test')));
    expect(screen.getByText('Connection Test Successful')).toBeTruthy();
    expect(screen.getByText('203.0.113.7').tagName).toBe('B');

    await act(async () => fireEvent.click(button('Run Connection Test')));
    expect(screen.queryByText('Connection Test Successful')).toBeNull();
    expect(screen.getByText('Connection Test Failed')).toBeTruthy();
    expect(screen.getByText('Proxy connection test failed: connection refused')).toBeTruthy();

    await act(async () => fireEvent.click(button('Run Connection Test')));
    expect(screen.getByText('An unknown error occurred')).toBeTruthy();
  });

  it('shows the status of the stored proxy, not of the form', async () => {
    await open({ socks5ProxyEnabled: true, socks5ProxyServer: '127.0.0.1:1080' });
    const card = screen.getAllByRole('status')[0];
    expect(card.textContent).toContain('SOCKS5 Proxy is Enabled');
    expect(card.textContent).toContain('Server: 127.0.0.1:1080');
    type(/Proxy Server/, 'elsewhere:1080');
    await waitFor(() => expect(card.textContent).toContain('Server: 127.0.0.1:1080'));
  });
});
