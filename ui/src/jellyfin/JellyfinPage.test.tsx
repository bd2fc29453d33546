// The Jellyfin view over a recording desktop and the fake Jellyfin server:
// connecting (the checks, the login check and what is stored), placing the
// embed while its frame has no size yet, and the hand-off of play requests.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import '../i18n/setup';
import { resetPage } from '../common/settings/__fixtures__/fakeDesktop';
import { type FakeJellyfin, installLoopbackFetchProxy, startFakeJellyfin } from './__fixtures__/fakeJellyfin';
import { installJellyfinDesktop, type JellyfinDesktop } from './__fixtures__/jellyfinDesktop';
import { JellyfinPage } from './JellyfinPage';
import { saveServer } from './connection';
import { DEVICE_ID_KEY } from './login';

let server: FakeJellyfin;
let jf: JellyfinDesktop;
let proxy: ReturnType<typeof installLoopbackFetchProxy>;

beforeAll(async () => {
  server = await startFakeJellyfin();
});
afterAll(() => server.stop());
beforeEach(() => {
  jf = installJellyfinDesktop();
  proxy = installLoopbackFetchProxy();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  resetPage();
});

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));
const field = (placeholder: RegExp) => screen.getByPlaceholderText(placeholder) as HTMLInputElement;

async function mount(props: Partial<Parameters<typeof JellyfinPage>[0]> = {}) {
  const view = render(<JellyfinPage visible={false} {...props} />);
  await settle();
  return view;
}

async function connectWith(address: string, username = '', password = '') {
  fireEvent.change(field(/^Server URL/), { target: { value: address } });
  fireEvent.change(field(/^Username/), { target: { value: username } });
  fireEvent.change(field(/^Password/), { target: { value: password } });
  fireEvent.click(screen.getByRole('button', { name: 'Connect' }));
  await vi.waitFor(() => expect(screen.queryByRole('button', { name: 'Connecting…' })).toBeNull());
  await settle();
}

const shownLine = () => document.querySelector('.jellyfin-notice')?.textContent ?? '';

describe('Connect', () => {
  it.each([
    ['', 'Enter the Jellyfin server URL first.'],
    ['   ', 'Enter the Jellyfin server URL first.'],
    ['192.168.1.100:8096', 'That URL is not valid — include http:// or https:// (e.g. http://192.168.1.100:8096).'],
    ['ftp://192.168.1.100', 'That URL is not valid — include http:// or https:// (e.g. http://192.168.1.100:8096).'],
  ])('refuses the address "%s" with the text that says what to do, storing nothing', async (address, text) => {
    await mount();
    await connectWith(address);
    expect(shownLine()).toBe(text);
    expect(document.querySelector('.jellyfin-notice')!.getAttribute('role')).toBe('alert');
    expect(jf.writes).toEqual([]);
    expect(screen.getByRole('button', { name: 'Connect' })).toBeTruthy();
  });

  it('shows the local-network text when the desktop refuses a LAN address', async () => {
    jf.desktop.on('check_source_address', () => ({ allowed: false, reason: 'local_network' }));
    await mount();
    await connectWith(server.origin, 'alice', 'open-sesame');
    expect(shownLine()).toMatch(/^Local network sources are off/);
    expect(proxy.sent).toEqual([]);
    expect(jf.writes).toEqual([]);
  });

  it('checks user name and password with the server, then stores the address and the user name', async () => {
    await mount();
    await connectWith(`${server.origin}/`, ' alice ', 'open-sesame');
    expect(shownLine()).toBe('Connected — authenticated as alice.');
    expect(screen.getByText('Alice A.')).toBeTruthy();
    expect(jf.writes).toEqual([{ jellyfinServerUrl: `${server.origin}/`, jellyfinUsername: 'alice' }]);
    const [login] = proxy.sent;
    expect(login.url).toBe(`${server.origin}/Users/AuthenticateByName`);
    expect(JSON.parse(login.body!)).toEqual({ Username: 'alice', Pw: 'open-sesame' });
    const deviceId = window.localStorage.getItem(DEVICE_ID_KEY);
    expect(deviceId).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    const auth = `MediaBrowser Client="Zelmo", Device="living-room 'pc'", DeviceId="${deviceId}", Version="2.4.0"`;
    expect(login.headers).toMatchObject({ 'Content-Type': 'application/json', 'X-Emby-Authorization': auth, Authorization: auth });
    expect(screen.getByRole('button', { name: 'Reload' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Disconnect' })).toBeTruthy();
    // Neither the password nor the token the server gave back is stored or shown.
    expect(JSON.stringify(jf.stored)).not.toMatch(/open-sesame|tok-alice/);
    expect(document.body.textContent).not.toMatch(/open-sesame|tok-alice/);
  });

  it.each([
    ['a wrong password', 'alice', 'wrong'],
    ['an answer without AccessToken', 'notoken', 'pw'],
  ])('counts %s as a failed login and stays idle', async (_case, username, password) => {
    await mount();
    await connectWith(server.origin, username, password);
    expect(shownLine()).toBe('Login failed — double-check your username and password.');
    expect(screen.getByRole('button', { name: 'Connect' })).toBeTruthy();
    expect(jf.writes).toEqual([]);
  });

  it('connects with a user name but no password without asking the server', async () => {
    await mount();
    await connectWith(server.origin, 'bob');
    expect(proxy.sent).toEqual([]);
    expect(shownLine()).toBe('Connected — authenticated as bob.');
    expect(jf.writes).toEqual([{ jellyfinServerUrl: server.origin, jellyfinUsername: 'bob' }]);
  });

  it('says when it cannot reach the server at all', async () => {
    window.storage!.updateSettings = () => {
      throw new Error('settings file gone');
    };
    await mount();
    await connectWith(server.origin);
    expect(shownLine()).toBe('Could not reach that server URL.');
  });

  it('uses the device id "zelmo-desktop" when the browser storage cannot be used', async () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('storage off');
    });
    await mount();
    await connectWith(server.origin, 'alice', 'open-sesame');
    expect(proxy.sent[0].headers.Authorization).toContain('DeviceId="zelmo-desktop"');
  });

  it('Disconnect closes the embed, empties the stored address and keeps the user name', async () => {
    jf.stored.jellyfinServerUrl = server.origin;
    jf.stored.jellyfinUsername = 'alice';
    await mount();
    fireEvent.click(screen.getByRole('button', { name: 'Disconnect' }));
    await settle();
    expect(jf.writes).toEqual([{ jellyfinServerUrl: '' }]);
    expect(jf.stored.jellyfinUsername).toBe('alice');
    expect(field(/^Username/).value).toBe('alice');
    expect(jf.desktop.commands()).toContain('jellyfin_embed_close');
    expect(screen.getByText(/Enter your Jellyfin server URL above/)).toBeTruthy();
  });
});

it('takes up an address the settings saved while it was not connected', async () => {
  await mount();
  await act(() => saveServer(server.origin));
  expect(field(/^Server URL/).value).toBe(server.origin);
  expect(screen.getByRole('button', { name: 'Disconnect' })).toBeTruthy();
});

describe('the embed', () => {
  function frameSized(from: () => boolean) {
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      const sized = this.classList.contains('jellyfin-frame') && from();
      return { left: 24, top: 96, x: 24, y: 96, width: sized ? 1552 : 0, height: sized ? 880 : 0, right: 0, bottom: 0, toJSON: () => ({}) } as DOMRect;
    });
  }
  const opens = () => jf.desktop.calls.filter((call) => call.cmd === 'jellyfin_embed_open');

  it('tries to open at about 120, 520 and 1520 ms while the frame has no size, and not after', async () => {
    frameSized(() => false);
    jf.stored.jellyfinServerUrl = server.origin;
    vi.useFakeTimers();
    const view = render(<JellyfinPage visible={false} />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    view.rerender(<JellyfinPage visible />);
    const tries: number[] = [];
    let measured = 0;
    (HTMLElement.prototype.getBoundingClientRect as unknown as ReturnType<typeof vi.fn>).mockImplementation(() => {
      measured += 1;
      return { left: 0, top: 0, width: 0, height: 0 } as DOMRect;
    });
    for (let at = 0; at <= 4000; at += 10) {
      const before = measured;
      await act(() => vi.advanceTimersByTimeAsync(10));
      if (measured > before) tries.push(at + 10);
    }
    expect(tries).toEqual([120, 520, 1520]);
    expect(opens()).toEqual([]);
  });

  it('opens at the first try that finds a size, at the frame, with the debug switch', async () => {
    let sized = false;
    frameSized(() => sized);
    jf.stored.jellyfinServerUrl = server.origin;
    vi.useFakeTimers();
    render(<JellyfinPage visible />);
    await act(() => vi.advanceTimersByTimeAsync(200));
    expect(opens()).toEqual([]);
    sized = true;
    await act(() => vi.advanceTimersByTimeAsync(3000));
    expect(opens().map((call) => call.args)).toEqual([{ url: server.origin, x: 24, y: 96, width: 1552, height: 880, debugLogging: false }]);
  });

  it('hides the embed when the view is left and shows it at the frame again on return', async () => {
    frameSized(() => true);
    jf.stored.jellyfinServerUrl = server.origin;
    const view = await mount({ visible: true });
    await vi.waitFor(() => expect(opens()).toHaveLength(1));
    view.rerender(<JellyfinPage visible={false} />);
    await settle();
    view.rerender(<JellyfinPage visible />);
    await vi.waitFor(() => expect(jf.desktop.calls.at(-1)).toEqual({ cmd: 'jellyfin_embed_set_visible', args: { visible: true } }));
    const afterOpen = jf.jellyfinCalls().slice(jf.jellyfinCalls().findIndex((call) => call.cmd === 'jellyfin_embed_open') + 1);
    expect(afterOpen.map((call) => call.cmd)).toEqual([
      'jellyfin_embed_nav',
      'jellyfin_embed_set_visible',
      'jellyfin_embed_is_open',
      'jellyfin_embed_resize',
      'jellyfin_embed_set_visible',
    ]);
    expect(afterOpen[1].args).toEqual({ visible: false });
    expect(afterOpen[3].args).toEqual({ x: 24, y: 96, width: 1552, height: 880 });
    expect(opens()).toHaveLength(1);
  });
});

describe('play requests', () => {
  const payload = { url: 'http://127.0.0.1:9/Videos/ep2/stream?Static=true&api_key=k', title: 'Pilot' };

  it('hides the embed and confirms the hand-off once our player started', async () => {
    const onPlay = vi.fn(async () => true);
    await mount({ onPlay });
    act(() => jf.emit('jellyfin:play', payload));
    await vi.waitFor(() => expect(jf.desktop.commands()).toContain('jellyfin_confirm_playback'));
    expect(onPlay.mock.calls).toEqual([[payload]]);
    expect(jf.jellyfinCalls().slice(-2)).toEqual([
      { cmd: 'jellyfin_embed_set_visible', args: { visible: false } },
      { cmd: 'jellyfin_confirm_playback', args: { url: payload.url } },
    ]);
  });

  it('gives the web player back and says so when our player did not take it', async () => {
    await mount({ onPlay: async () => false });
    act(() => jf.emit('jellyfin:play', payload));
    await vi.waitFor(() => expect(jf.desktop.commands()).toContain('jellyfin_embed_reenable'));
    await settle();
    expect(shownLine()).toBe("Couldn't hand off to Zelmo's player — switched back to the Jellyfin web player. Press play again on the item.");
    expect(jf.desktop.commands()).not.toContain('jellyfin_confirm_playback');
  });

  it('ignores a request without a URL', async () => {
    const onPlay = vi.fn(async () => true);
    await mount({ onPlay });
    act(() => jf.emit('jellyfin:play', { title: 'nothing to play' }));
    act(() => jf.emit('jellyfin:play', null));
    await settle();
    expect(onPlay).not.toHaveBeenCalled();
  });
});
