import { fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { SettingsPanel } from '../../settings';
import { STOPPED, tick, useTabPage } from './__fixtures__/tabPage';
import { PROMPT_SEEN_KEY } from './RemoteServerBlock';
import { onControllerButton } from '../controller';
import { startKeyboardController } from '../controller/keyboard';

const TOKEN = 'c0ffee00c0ffee00';
const running = {
  running: true,
  port: 11470,
  local_ip: '192.0.2.10',
  remote_url: `http://192.0.2.10:11470/remote?token=${TOKEN}`,
  all_urls: [`http://192.0.2.10:11470/remote?token=${TOKEN}`, `http://198.51.100.7:11470/remote?token=${TOKEN}`],
  connected_clients: 0,
  token: TOKEN,
};

const page = useTabPage();
let startTimes: number[] = [];
beforeEach(() => {
  startTimes = [];
});

async function openTab() {
  const view = render(<SettingsPanel onClose={() => {}} initialTab="controllers" />);
  await tick(0);
  return view;
}

const serverSwitch = () => screen.getByRole('switch', { name: /Enable Phone Remote Server/ }) as HTMLInputElement;
const starts = () => page.desktop.commands().filter((cmd) => cmd === 'web_serve_start').length;

function startFailsAtOnce() {
  const opened = Date.now();
  page.desktop.on('web_serve_start', () => {
    startTimes.push(Date.now() - opened);
    throw 'Port 11470 is in use';
  });
}

describe('the phone remote server block', () => {
  it('tries to start at 0, 600 and 2,200 ms, then shows the desktop text and the server state', async () => {
    await openTab();
    startFailsAtOnce();
    fireEvent.click(serverSwitch());
    await tick(0);
    expect(startTimes).toEqual([0]);
    expect(page.desktop.calls.find((call) => call.cmd === 'web_serve_start')!.args).toEqual({ port: 11470 });
    await tick(599);
    expect(startTimes).toEqual([0]);
    await tick(1);
    await tick(1600);
    expect(startTimes).toEqual([0, 600, 2200]);
    const alert = screen.getByRole('alert');
    expect(alert.textContent).toContain('Server failed to start.');
    expect(alert.textContent).toContain('Port 11470 is in use');
    expect(screen.getByText('Server Stopped')).toBeTruthy();
    expect(useSettingsStore.getState().remoteControlEnabled).toBe(true);
    await tick(10_000);
    expect(starts()).toBe(3);

    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await tick(0);
    expect(starts()).toBe(4);
  });

  it('says "Failed to start server" when the desktop gives no reason', async () => {
    await openTab();
    page.desktop.on('web_serve_start', () => {
      throw '';
    });
    fireEvent.click(serverSwitch());
    await tick(2200);
    expect(screen.getByRole('alert').textContent).toContain('Failed to start server');
  });

  it('switching off during the second wait sends no third start and stops the server', async () => {
    await openTab();
    startFailsAtOnce();
    fireEvent.click(serverSwitch());
    await tick(600);
    expect(startTimes).toEqual([0, 600]);
    await tick(800);
    fireEvent.click(serverSwitch());
    await tick(0);
    // The desktop turns the setting off and stops the server in one.
    expect(page.desktop.calls.at(-2)).toEqual({ cmd: 'set_remote_control_enabled', args: { enabled: false } });
    await tick(10_000);
    expect(startTimes).toEqual([0, 600]);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(useSettingsStore.getState().remoteControlEnabled).toBe(false);
  });

  it('shows the addresses of a running server, each copied on a click, "Copied" for 2 s', async () => {
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    await openTab();
    page.desktop.on('web_serve_start', () => running);
    page.desktop.on('web_serve_status', () => running);
    fireEvent.click(serverSwitch());
    await tick(0);
    expect(screen.getByText('Server Active (Port 11470)')).toBeTruthy();
    expect(screen.getByText('Connected phones: 0')).toBeTruthy();
    page.desktop.on('web_serve_status', () => ({ ...running, connected_clients: 1 }));
    await tick(1500);
    expect(screen.getByText('Connected phones: 1')).toBeTruthy();
    expect(screen.getByText('Alternative Network Addresses:')).toBeTruthy();
    const urls = [...document.querySelectorAll('.remote-server-url')];
    expect(urls.map((url) => url.querySelector('code')!.textContent)).toEqual(running.all_urls);

    fireEvent.click(urls[0]);
    await tick(0);
    expect(writeText).toHaveBeenCalledWith(running.remote_url);
    expect(urls[0].textContent).toContain('Copied');
    expect(urls[1].textContent).toContain('Click to copy');
    await tick(2000);
    expect(urls[0].textContent).toContain('Click to copy');

    fireEvent.click(serverSwitch());
    page.desktop.on('web_serve_status', () => STOPPED);
    await tick(0);
    expect(document.querySelector('.remote-server-url')).toBeNull();
  });

  it('asks the desktop first and starts nothing when the desktop\'s own question is answered no', async () => {
    await openTab();
    page.desktop.on('web_serve_start', () => running);
    page.desktop.on('set_remote_control_enabled', () => false);
    fireEvent.click(serverSwitch());
    await tick(3000);
    expect(page.desktop.calls.find((call) => call.cmd === 'set_remote_control_enabled')!.args).toEqual({ enabled: true });
    expect(starts()).toBe(0);
    expect(serverSwitch().checked).toBe(false);
    expect(screen.queryByRole('alert')).toBeNull();

    // Said yes: the start follows the desktop's answer. The page writes the setting nowhere itself.
    page.desktop.on('set_remote_control_enabled', () => true);
    fireEvent.click(serverSwitch());
    await tick(0);
    expect(starts()).toBe(1);
    expect(serverSwitch().checked).toBe(true);
    expect(page.desktop.commands().indexOf('set_remote_control_enabled')).toBeLessThan(page.desktop.commands().indexOf('web_serve_start'));
    expect(page.storage.stored.remoteControlEnabled).toBeUndefined();
  });

  it('asks "Enable Phone Remote?" on the first visit only, also after "Not now"', async () => {
    window.localStorage.removeItem(PROMPT_SEEN_KEY);
    const first = await openTab();
    expect(screen.getByRole('dialog', { name: 'Enable Phone Remote?' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Not now' }));
    expect(screen.queryByRole('dialog', { name: 'Enable Phone Remote?' })).toBeNull();
    expect(starts()).toBe(0);
    first.unmount();
    await openTab();
    expect(screen.queryByRole('dialog', { name: 'Enable Phone Remote?' })).toBeNull();
  });

  it('"Enable" in the prompt turns the server on', async () => {
    window.localStorage.removeItem(PROMPT_SEEN_KEY);
    page.desktop.on('web_serve_start', () => running);
    await openTab();
    fireEvent.click(screen.getByRole('button', { name: 'Enable' }));
    await tick(0);
    expect(starts()).toBe(1);
    expect(serverSwitch().checked).toBe(true);
  });
});

describe('the controllers part of the tab', () => {
  it('lists the pads the desktop sees, read again every 1.5 s', async () => {
    await openTab();
    expect(screen.getByText('No Gamepads Detected')).toBeTruthy();
    page.desktop.on('get_connected_gamepads', () => [
      { id: 3, name: 'Wireless Controller', is_connected: true, uuid: '030000004c050000' },
      { id: 4, name: 'Gone Pad', is_connected: false, uuid: '' },
    ]);
    await tick(1500);
    expect(screen.getByText('1 Controller Connected')).toBeTruthy();
    expect(screen.getByText('Wireless Controller')).toBeTruthy();
    expect(screen.queryByText('Gone Pad')).toBeNull();
  });

  it('writes the controller switches to the settings', async () => {
    await openTab();
    for (const [name, key] of [
      ['Enable Controller Navigation', 'controllerEnabled'],
      ['Listen When App Is Not Focused', 'controllerBackgroundListening'],
      ['Enable Keyboard as Controller', 'keyboardControllerEnabled'],
    ] as const) {
      const toggle = screen.getByRole('switch', { name: new RegExp(name) }) as HTMLInputElement;
      expect(toggle.checked).toBe(false);
      fireEvent.click(toggle);
      expect(useSettingsStore.getState()[key]).toBe(true);
      expect(toggle.checked).toBe(true);
    }
    await tick(1000);
    expect(Object.assign({}, ...page.storage.writes)).toMatchObject({
      controllerEnabled: true,
      controllerBackgroundListening: true,
      keyboardControllerEnabled: true,
    });
  });

  it('binds a pressed key to a pad button, and Escape ends the wait without binding', async () => {
    const onClose = vi.fn();
    render(<SettingsPanel onClose={onClose} initialTab="controllers" />);
    await tick(0);
    fireEvent.click(screen.getByRole('switch', { name: /Enable Keyboard as Controller/ }));
    const south = screen.getByRole('button', { name: 'A / Cross (Bottom Button)' });
    expect(south.textContent).toBe('Enter');
    fireEvent.click(south);
    expect(south.textContent).toBe('Press a key...');
    fireEvent.keyDown(window, { key: 'a', code: 'KeyA' });
    expect(useSettingsStore.getState().keyboardControllerMappings).toMatchObject({ Enter: 'south', KeyA: 'south', Escape: 'east' });
    expect(south.textContent).toBe('Enter, KeyA');

    const before = useSettingsStore.getState().keyboardControllerMappings;
    const north = screen.getByRole('button', { name: 'Y / Triangle (Top Button)' });
    expect(north.textContent).toBe('Unmapped');
    fireEvent.click(north);
    fireEvent.keyDown(window, { key: 'Escape', code: 'Escape' });
    expect(north.textContent).toBe('Unmapped');
    expect(useSettingsStore.getState().keyboardControllerMappings).toEqual(before);
    expect(onClose).not.toHaveBeenCalled();
  });

  it('holds the keyboard controller back while a key is being captured', async () => {
    const stop = startKeyboardController();
    const pressed: string[] = [];
    const unlisten = onControllerButton((press) => pressed.push(press.action));
    render(<SettingsPanel onClose={() => {}} initialTab="controllers" />);
    await tick(0);
    fireEvent.click(screen.getByRole('switch', { name: /Enable Keyboard as Controller/ }));
    fireEvent.keyDown(window, { key: 'ArrowDown', code: 'ArrowDown' });
    expect(pressed).toEqual(['dpad_down']);
    const west = screen.getByRole('button', { name: 'X / Square (Left Button)' });
    fireEvent.click(west);
    fireEvent.keyDown(window, { key: 'ArrowDown', code: 'ArrowDown' });
    expect(pressed).toEqual(['dpad_down']);
    expect(useSettingsStore.getState().keyboardControllerMappings.ArrowDown).toBe('west');
    fireEvent.click(west);
    fireEvent.click(west);
    expect(west.textContent).toBe('ArrowDown');
    fireEvent.keyDown(window, { key: 'ArrowDown', code: 'ArrowDown' });
    expect(pressed).toEqual(['dpad_down', 'west']);
    unlisten();
    stop();
  });
});
