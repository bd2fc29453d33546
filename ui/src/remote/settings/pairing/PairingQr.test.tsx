import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import '../../../i18n/setup';
import { SettingsPanel } from '../../../settings';
import { PairingQr } from './PairingQr';
import { STOPPED, tick, useTabPage } from '../__fixtures__/tabPage';
import { PROMPT_SEEN_KEY } from '../RemoteServerBlock';
import { STEPS_DISMISSED_KEY } from './HowItWorks';

const TOKEN = '5eC12e7t0kEn99aa';
const running = (host: string) => ({
  running: true,
  port: 11470,
  local_ip: host,
  remote_url: `http://${host}:11470/remote?token=${TOKEN}`,
  all_urls: [`http://${host}:11470/remote?token=${TOKEN}`],
  connected_clients: 0,
  token: TOKEN,
});

const page = useTabPage();

describe('the pairing QR code', () => {
  it('draws the address while the server runs, follows a new address, and keeps the token out of every log line', async () => {
    const logged = [vi.spyOn(console, 'log'), vi.spyOn(console, 'info'), vi.spyOn(console, 'warn'), vi.spyOn(console, 'error')];
    let status = running('192.0.2.10');
    page.desktop.on('web_serve_start', () => status);
    page.desktop.on('web_serve_status', () => status);
    render(<SettingsPanel onClose={() => {}} initialTab="controllers" />);
    await tick(0);
    expect(screen.queryByRole('img', { name: 'QR code for the phone remote address' })).toBeNull();
    fireEvent.click(screen.getByRole('switch', { name: /Enable Phone Remote Server/ }));
    await tick(0);
    await tick(0);
    expect(screen.queryByText('Generating QR...')).toBeNull();
    const image = screen.getByRole('img', { name: 'QR code for the phone remote address' });
    expect(image.getAttribute('width')).toBe('160');
    expect(image.getAttribute('height')).toBe('160');
    const svg = decodeURIComponent(image.getAttribute('src')!.replace(/^data:image\/svg\+xml;charset=utf-8,/, ''));
    expect(svg).toMatch(/^<svg[^>]* width="240" height="240"/);
    expect(svg).toContain('fill="#ffffff"');
    expect(screen.getByText('Scan with phone camera')).toBeTruthy();

    status = running('198.51.100.7');
    await tick(1500);
    await tick(0);
    const next = screen.getByRole('img', { name: 'QR code for the phone remote address' });
    expect(next.getAttribute('src')).not.toBe(image.getAttribute('src'));

    page.desktop.on('web_serve_status', () => STOPPED);
    fireEvent.click(screen.getByRole('switch', { name: /Enable Phone Remote Server/ }));
    await tick(0);
    expect(screen.queryByRole('img', { name: 'QR code for the phone remote address' })).toBeNull();

    const logCommands = page.desktop.calls.filter((call) => /log/i.test(call.cmd));
    const written = [...logged.flatMap((spy) => spy.mock.calls), ...logCommands.map((call) => [call.args])];
    expect(JSON.stringify(written)).not.toContain(TOKEN);
    for (const spy of logged) spy.mockRestore();
  });
});

describe('the pairing card', () => {
  it('keeps "Generating QR..." when the address does not fit a QR code', async () => {
    render(<PairingQr url={`http://192.0.2.10:11470/remote?token=${'a'.repeat(4000)}`} />);
    await tick(0);
    expect(screen.getByText('Generating QR...')).toBeTruthy();
    expect(screen.queryByRole('img')).toBeNull();
  });

  it('shows "How it works" while the remote is on until "Got it", opens the address in the browser, and restarts the server on its port', async () => {
    page.desktop.on('web_serve_start', () => running('192.0.2.10'));
    page.desktop.on('web_serve_status', () => running('192.0.2.10'));
    const first = render(<SettingsPanel onClose={() => {}} initialTab="controllers" />);
    await tick(0);
    expect(screen.queryByText('How it works')).toBeNull();
    fireEvent.click(screen.getByRole('switch', { name: /Enable Phone Remote Server/ }));
    await tick(0);
    expect(screen.getByText('How it works')).toBeTruthy();

    const before = page.desktop.commands().length;
    fireEvent.click(screen.getByRole('button', { name: '🔄 Restart Server on Port 11470' }));
    await tick(0);
    expect(page.desktop.commands().slice(before).filter((cmd) => cmd.startsWith('web_serve_s') && cmd !== 'web_serve_status')).toEqual([
      'web_serve_stop',
      'web_serve_start',
    ]);

    page.desktop.on('plugin:opener|open_url', () => null);
    fireEvent.click(screen.getByRole('button', { name: 'Open' }));
    expect(page.desktop.calls.at(-1)).toEqual({ cmd: 'plugin:opener|open_url', args: { url: running('192.0.2.10').remote_url } });

    fireEvent.click(screen.getByRole('button', { name: 'Got it' }));
    expect(screen.queryByText('How it works')).toBeNull();
    expect(window.localStorage.getItem(STEPS_DISMISSED_KEY)).toBe('1');
    first.unmount();
    render(<SettingsPanel onClose={() => {}} initialTab="controllers" />);
    await tick(0);
    expect(screen.queryByText('How it works')).toBeNull();
  });

  it('starts a server that is switched on but not running when the tab opens, once', async () => {
    page.storage.stored.remoteControlEnabled = true;
    page.desktop.on('web_serve_start', () => {
      throw 'Port 11470 is in use';
    });
    render(<SettingsPanel onClose={() => {}} initialTab="controllers" />);
    await tick(0);
    await tick(2200);
    expect(page.desktop.commands().filter((cmd) => cmd === 'web_serve_start')).toHaveLength(3);
    expect(screen.getByRole('alert').textContent).toContain('Port 11470 is in use');
    await tick(10_000);
    expect(page.desktop.commands().filter((cmd) => cmd === 'web_serve_start')).toHaveLength(3);
  });

  it('leaves a running server alone when the tab opens', async () => {
    page.storage.stored.remoteControlEnabled = true;
    page.desktop.on('web_serve_status', () => running('192.0.2.10'));
    render(<SettingsPanel onClose={() => {}} initialTab="controllers" />);
    await tick(0);
    await tick(3000);
    expect(page.desktop.commands()).not.toContain('web_serve_start');
    expect(page.desktop.commands()).not.toContain('web_serve_stop');
  });

  it('remembers the first visit even when the prompt is left unanswered', async () => {
    window.localStorage.removeItem(PROMPT_SEEN_KEY);
    const first = render(<SettingsPanel onClose={() => {}} initialTab="controllers" />);
    await tick(0);
    expect(screen.getByRole('dialog', { name: 'Enable Phone Remote?' })).toBeTruthy();
    expect(window.localStorage.getItem(PROMPT_SEEN_KEY)).toBe('1');
    first.unmount();
    render(<SettingsPanel onClose={() => {}} initialTab="controllers" />);
    await tick(0);
    expect(screen.queryByRole('dialog', { name: 'Enable Phone Remote?' })).toBeNull();
  });
});
