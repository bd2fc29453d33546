import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import '../../i18n/setup';
import { installFakeDesktop, resetPage } from '../../common/settings/__fixtures__/fakeDesktop';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { useToastStore } from '../../common/toastStore';
import { useSportsPrefsStore } from '../../sports';
import { installFakeStorage, type FakeStorage } from '../panel/__fixtures__/fakeStorage';
import { SettingsPanel } from '../panel/SettingsPanel';
import { DEFAULT_MPV_PARAMS } from './playbackRules';

const settingsAtStart = useSettingsStore.getState();
let storage: FakeStorage;

beforeEach(() => {
  useSettingsStore.setState(settingsAtStart, true);
  storage = installFakeStorage({ v3DefaultMigrated: true });
  window.localStorage.clear();
  useSportsPrefsStore.setState({ autoSwapDeadStreams: false, loaded: true });
});

afterEach(() => {
  cleanup();
  storage.remove();
  window.localStorage.clear();
});

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

async function open(tab: string, subTab: string | null = null) {
  render(<SettingsPanel onClose={() => undefined} initialTab={tab} pendingSubTabFromParent={subTab} />);
  await settle();
}

// The store's setters write these keys 300 ms after the last change.
const flushWrites = () => act(() => new Promise((resolve) => setTimeout(resolve, 350)));

const lastWrite = (key: string) => [...storage.writes].reverse().find((patch) => key in patch)?.[key];

describe('Settings > Playback > Auto-Reconnect', () => {
  const field = (name: RegExp) => screen.getByRole('textbox', { name }) as HTMLInputElement;

  it.each([
    ['2', 3],
    ['abc', 10],
    ['0', 10],
    ['45', 45],
  ])('stores a stall timeout typed as %j as %d when the field is left', async (typed, stored) => {
    await open('playback', 'reconnect');
    const timeout = field(/Stall Detection Timeout/);
    fireEvent.change(timeout, { target: { value: typed } });
    expect(lastWrite('streamWatchdogSeconds')).toBeUndefined();
    await act(async () => fireEvent.blur(timeout));
    await flushWrites();
    expect(timeout.value).toBe(String(stored));
    if (stored !== 10) expect(lastWrite('streamWatchdogSeconds')).toBe(stored);
    else expect(useSettingsStore.getState().streamWatchdogSeconds).toBe(10);
  });

  it('warns while the typed timeout is below 8, before the field is left', async () => {
    await open('playback', 'reconnect');
    fireEvent.change(field(/Stall Detection Timeout/), { target: { value: '7' } });
    expect(screen.getByRole('alert').textContent).toMatch(/Values below 8s/);
    fireEvent.change(field(/Stall Detection Timeout/), { target: { value: '8' } });
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it.each([
    ['0', 20],
    ['150', 100],
  ])('stores max retries typed as %j as %d on Enter', async (typed, stored) => {
    storage.stored.streamMaxRetries = 50;
    await open('playback', 'reconnect');
    const retries = field(/Max Retry Attempts/);
    fireEvent.change(retries, { target: { value: typed } });
    await act(async () => fireEvent.keyDown(retries, { key: 'Enter' }));
    await flushWrites();
    expect(lastWrite('streamMaxRetries')).toBe(stored);
  });

  it('keeps the last detection method on while sports auto-swap needs it', async () => {
    useSportsPrefsStore.setState({ autoSwapDeadStreams: true });
    await open('playback', 'reconnect');
    const stall = screen.getByRole('switch', { name: 'Stall Detection (Watchdog)' }) as HTMLInputElement;
    await act(async () => fireEvent.click(stall));
    expect(stall.checked).toBe(true);
    expect(lastWrite('stallDetectionEnabled')).toBeUndefined();
    expect(useToastStore.getState().toasts.at(-1)?.message).toMatch(/Cannot disable the last detection method/);
    // With event-based reconnect on, stall detection may go.
    await act(async () => fireEvent.click(screen.getByRole('switch', { name: 'Event-Based Reconnect' })));
    await act(async () => fireEvent.click(stall));
    await flushWrites();
    expect(lastWrite('stallDetectionEnabled')).toBe(false);
  });
});

describe('Settings > Playback > MPV Player', () => {
  const hwdec = () => screen.getByRole('checkbox', { name: /Enable Hardware Video Acceleration/ }) as HTMLInputElement;
  const hdr = () => screen.getByRole('checkbox', { name: /^HDR-to-SDR Tonemapping/ }) as HTMLInputElement;
  const paramsBox = () => screen.getByRole('textbox', { name: 'MPV Parameters' }) as HTMLTextAreaElement;
  // The option lines go to the desktop, which asks the user; `answer` is what it then keeps.
  let asked: string[];
  let answer: (params: string) => unknown;

  beforeEach(() => {
    asked = [];
    answer = (params) => params;
    installFakeDesktop().on('set_mpv_params', ({ params }) => {
      asked.push(params as string);
      return answer(params as string);
    });
  });
  afterEach(() => resetPage());

  it('resets to the ten default lines, which then manage the hardware box but not the HDR box', async () => {
    await open('playback');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Reset to Defaults' })));
    await act(async () => fireEvent.click(within(screen.getByRole('alertdialog')).getByRole('button', { name: 'Confirm' })));
    await settle();
    expect(asked).toEqual([DEFAULT_MPV_PARAMS]);
    expect(lastWrite('mpvParams')).toBeUndefined();
    expect(paramsBox().value).toBe(DEFAULT_MPV_PARAMS);
    expect(DEFAULT_MPV_PARAMS.split('\n')).toHaveLength(10);
    expect(hwdec().disabled).toBe(true);
    expect(screen.getByText('Managed by custom parameter below')).toBeTruthy();
    expect(hdr().disabled).toBe(false);
  });

  it('"No, Save Only" stores the pending hardware value and hands the trimmed text to the desktop', async () => {
    await open('playback');
    fireEvent.change(paramsBox(), { target: { value: '  --cache=no\n' } });
    await act(async () => fireEvent.click(hwdec()));
    const dialog = screen.getByRole('alertdialog');
    expect(dialog.textContent).toMatch(/For playback settings to take effect/);
    await act(async () => fireEvent.click(within(dialog).getByRole('button', { name: 'No, Save Only' })));
    await settle();
    expect(lastWrite('mpvHwdecEnabled')).toBe(false);
    expect(asked).toEqual(['--cache=no']);
    expect(lastWrite('mpvParams')).toBeUndefined();
    expect(paramsBox().value).toBe('--cache=no');
  });

  it('closing the restart dialog with Escape stores nothing', async () => {
    await open('playback');
    fireEvent.change(paramsBox(), { target: { value: '--cache=no' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save Changes' })));
    await act(async () => fireEvent.keyDown(screen.getByRole('alertdialog'), { key: 'Escape' }));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(asked).toEqual([]);
    expect(lastWrite('mpvParams')).toBeUndefined();
  });

  it('shows what the desktop kept: the old lines after a "no", the refusal of an option as an error', async () => {
    storage.stored.mpvParams = '--cache=yes';
    await open('playback');
    answer = () => '--cache=yes';
    fireEvent.change(paramsBox(), { target: { value: '--cache=no' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save Changes' })));
    await act(async () => fireEvent.click(within(screen.getByRole('alertdialog')).getByRole('button', { name: 'No, Save Only' })));
    await settle();
    expect(paramsBox().value).toBe('--cache=yes');

    answer = () => {
      throw 'This player option cannot be set from the page: scripts';
    };
    fireEvent.change(paramsBox(), { target: { value: '--scripts=/tmp/page.lua' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save Changes' })));
    await act(async () => fireEvent.click(within(screen.getByRole('alertdialog')).getByRole('button', { name: 'No, Save Only' })));
    await settle();
    expect(asked).toEqual(['--cache=no', '--scripts=/tmp/page.lua']);
    // Error toasts fold into one; the newest line is the last.
    expect(useToastStore.getState().toasts.at(-1)?.message).toMatch(/\nThis player option cannot be set from the page: scripts$|^This player option cannot be set from the page: scripts$/);
    expect(lastWrite('mpvParams')).toBeUndefined();
  });

  it('choosing the engine already selected opens no dialog', async () => {
    await open('playback');
    const current = useSettingsStore.getState().playerEngine;
    const radio = screen.getByRole('radio', { name: current === 'libmpv' ? /Embedded libmpv/ : /Standalone mpv process/ });
    await act(async () => fireEvent.click(radio));
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it('says that streams go direct while the proxy is SOCKS5', async () => {
    storage.stored.socks5ProxyEnabled = true;
    storage.stored.socks5ProxyServer = '127.0.0.1:1080';
    await open('playback');
    expect(screen.getByRole('note').textContent).toMatch(/SOCKS5/);
  });
});

describe('Settings > Cache', () => {
  it('hides the size controls while time shift is off', async () => {
    storage.stored.timeshiftEnabled = false;
    await open('cache');
    expect(screen.queryByText('Cache Size')).toBeNull();
  });

  it('shows a stored 0 as 256 MB and stores 268435456, with its rewind estimates', async () => {
    storage.stored.timeshiftCacheBytes = 0;
    await open('cache');
    await flushWrites();
    expect(lastWrite('timeshiftCacheBytes')).toBe(268435456);
    expect(screen.getByRole('button', { name: '256 MB' }).getAttribute('aria-pressed')).toBe('true');
    const rows = screen.getAllByRole('row').slice(1).map((row) => row.textContent);
    expect(rows).toEqual(['SD (~4 Mbps)~9 min', 'HD (~8 Mbps)~4 min', '4K (~20 Mbps)~2 min']);
  });

  it('opens the custom box for a stored 300 MiB and refuses sizes out of range', async () => {
    storage.stored.timeshiftCacheBytes = 300 * 1048576;
    await open('cache');
    const box = screen.getByRole('textbox', { name: 'Custom Size (MB)' }) as HTMLInputElement;
    expect(box.value).toBe('300');
    for (const text of ['15', '16385', '20.5']) {
      fireEvent.change(box, { target: { value: text } });
      await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Apply' })));
      expect(screen.getByRole('alert').textContent).toBe('Enter a whole number between 16 and 16384 MB.');
    }
    await flushWrites();
    expect(lastWrite('timeshiftCacheBytes')).toBeUndefined();
    fireEvent.change(box, { target: { value: '16' } });
    expect(screen.queryByRole('alert')).toBeNull();
    await act(async () => fireEvent.keyDown(box, { key: 'Enter' }));
    await flushWrites();
    expect(lastWrite('timeshiftCacheBytes')).toBe(16 * 1048576);
  });
});

describe('the channel-info overlay settings', () => {
  const slider = (name: RegExp) => screen.getByRole('slider', { name }) as HTMLInputElement;

  it('shows the appearance only while enabled; a fresh configuration is 350 wide at 70 %; reset writes the Part values', async () => {
    await open('livetv', 'live-view');
    expect(screen.queryByRole('slider', { name: /Box Width/ })).toBeNull();
    await act(async () => fireEvent.click(screen.getByRole('switch', { name: 'Enable channel information' })));
    expect(slider(/Box Width/).value).toBe('350');
    expect(slider(/Background Opacity/).value).toBe('70');
    fireEvent.change(slider(/Text Size/), { target: { value: '10' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Horizontal (16:9)' })));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Reset to Default' })));
    expect([/Text Size/, /Logo Size/, /Box Width/, /Background Opacity/].map((name) => slider(name).value)).toEqual(['16', '42', '380', '55']);
    expect(screen.getByRole('button', { name: 'Square (1:1)' }).getAttribute('aria-pressed')).toBe('true');
    expect(await screen.findByText('Current Program Title')).toBeTruthy();
  });
});
