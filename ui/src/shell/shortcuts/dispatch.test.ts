// Which action a press carries out and what it does to the shell, with a
// recording player and the real navigation rules.
import { cleanup, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { neighbourChannel, type Channel } from '../../live';
import { INITIAL_NAV_STATE, type NavState } from '../navigation';
import { carryOut, shortcutFor, type ShortcutContext } from './dispatch';
import { useGlobalShortcuts } from './useGlobalShortcuts';

vi.mock('../../player', () => ({ Bridge: {}, REPLAY_LAST_STREAM_EVENT: 'r', TOGGLE_CONNECTION_INFO_EVENT: 'c', TOGGLE_STATS_EVENT: 's', wheelAction: () => null, wheelIsTheShells: () => false }));

function fakeContext(overrides: Partial<ShortcutContext> = {}, fullscreen = false) {
  const calls: string[] = [];
  let nav: NavState = overrides.nav ?? INITIAL_NAV_STATE;
  const context: ShortcutContext = {
    bindings: {},
    nav,
    settings: { categoriesHidden: false, categoriesHiddenTransparent: false, categorySidebarAutohide: false, jellyfinEnabled: false },
    commit: (next) => {
      nav = next;
      context.nav = next;
      calls.push(`view ${next.activeView}${next.showSettingsPopup ? ' +settings' : ''}`);
    },
    overlayOpen: false,
    setOverlayOpen: (open) => {
      context.overlayOpen = open;
      calls.push(`overlay ${open}`);
    },
    showControls: () => calls.push('controls shown'),
    hideControls: () => calls.push('controls hidden'),
    focusSearch: () => calls.push('search focused'),
    toggleEpgView: () => calls.push('epg view'),
    player: {
      togglePlay: () => calls.push('play'),
      toggleMute: () => calls.push('mute'),
      toggleStats: () => calls.push('stats'),
      toggleConnectionInfo: () => calls.push('connection'),
      toggleFullscreen: () => calls.push('fullscreen'),
      leaveFullscreen: () => {
        fullscreen = false;
        calls.push('leave fullscreen');
      },
      isFullscreen: async () => fullscreen,
      seekBy: (seconds) => calls.push(`seek ${seconds}`),
      channelStep: (direction) => calls.push(`step ${direction}`),
      replayLast: () => calls.push('replay'),
    },
    ...overrides,
  };
  return { context, calls, nav: () => nav };
}

async function press(context: ShortcutContext, key: string, code = '') {
  const action = shortcutFor(context, key, code);
  if (action === null) return { action, prevent: false };
  const outcome = carryOut(action, context);
  await outcome.done;
  return { action, prevent: outcome.prevent };
}

afterEach(cleanup);

describe('shortcut dispatch', () => {
  it.each([
    ['toggleSports on "m" loses to mute, which keeps the default', { toggleSports: 'm' }, 'm', 'KeyM', 'toggleMute', false, ['mute']],
    ['the back button on DVR opens DVR', { toggleDvr: 'MouseBack' }, 'MouseBack', '', 'toggleDvr', true, ['view dvr']],
    ['Jellyfin while disabled takes the press, does nothing, keeps the default', {}, 'k', 'KeyK', 'toggleJellyfin', false, []],
    ['the physical F key of another layout', {}, 'а', 'KeyF', 'toggleFullscreen', true, ['fullscreen']],
    ['Ctrl+S focuses the search on the guide', {}, 's', 'KeyS', 'focusSearch', true, ['controls shown', 'view guide', 'search focused']],
    ['number pad 1 is the main layout, which is not there: nothing', {}, '1', 'Numpad1', null, false, []],
    ['"j" with no subtitle picker passes on (the legacy cycle is never dispatched)', {}, 'j', 'KeyJ', null, false, []],
    ['right arrow seeks 10 s', {}, 'ArrowRight', 'ArrowRight', 'seekForward', true, ['seek 10']],
    ['"/" opens the overlay', {}, '/', 'Slash', 'toggleShortcutsOverlay', true, ['overlay true']],
  ])('%s', async (_name, bindings, key, code, action, prevent, calls) => {
    const fake = fakeContext({ bindings });
    expect(await press(fake.context, key, code)).toEqual({ action, prevent });
    expect(fake.calls).toEqual(calls);
  });

  it('on the guide the arrows are the guide\'s (its cursor and hours), elsewhere they seek and step', async () => {
    const guide = fakeContext({ nav: { ...INITIAL_NAV_STATE, activeView: 'guide' } });
    for (const key of ['ArrowLeft', 'ArrowUp']) expect(await press(guide.context, key, key)).toEqual({ action: null, prevent: false });
    const video = fakeContext();
    await press(video.context, 'ArrowLeft', 'ArrowLeft');
    await press(video.context, 'ArrowUp', 'ArrowUp');
    expect(video.calls).toEqual(['seek -10', 'step -1']);
  });

  it('Escape closes the overlay first, then leaves full screen, then the settings, then the panel', async () => {
    const fake = fakeContext({ nav: { ...INITIAL_NAV_STATE, activeView: 'dvr', showSettingsPopup: true }, overlayOpen: true }, true);
    for (let i = 0; i < 4; i++) await press(fake.context, 'Escape', 'Escape');
    expect(fake.calls).toEqual(['overlay false', 'leave fullscreen', 'view dvr', 'view none', 'controls hidden']);
  });

  it('channel up on the first channel of the list plays the last; down on the last plays the first', async () => {
    const list = ['a', 'b', 'c'].map((id) => ({ stream_id: id }) as Channel);
    let playing = 'a';
    const fake = fakeContext();
    fake.context.player.channelStep = (direction) => (playing = neighbourChannel(list, playing, direction)?.stream_id ?? playing);
    await press(fake.context, 'ArrowUp', 'ArrowUp');
    expect(playing).toBe('c');
    await press(fake.context, 'ArrowDown', 'ArrowDown');
    expect(playing).toBe('a');
  });

  it('the transparent-guide key leaves an opaque guide as it is and closes a transparent one', async () => {
    const opaque = fakeContext({ nav: { ...INITIAL_NAV_STATE, activeView: 'guide' } });
    await press(opaque.context, 'z', 'KeyZ');
    expect(opaque.calls).toEqual(['controls shown']);
    const transparent = fakeContext({ nav: { ...INITIAL_NAV_STATE, activeView: 'guide', guideTransparent: true, categoriesOpen: true } });
    await press(transparent.context, 'z', 'KeyZ');
    expect(transparent.nav()).toMatchObject({ activeView: 'none', categoriesOpen: false, guideTransparent: false });
  });
});

describe('useGlobalShortcuts', () => {
  it('"g" typed in a text field is a letter; on a list it toggles the guide', () => {
    const fake = fakeContext();
    renderHook(() => useGlobalShortcuts(fake.context));
    const input = document.createElement('input');
    const list = document.createElement('ul');
    list.tabIndex = 0;
    document.body.append(input, list);
    const typed = new KeyboardEvent('keydown', { key: 'g', code: 'KeyG', bubbles: true, cancelable: true });
    input.dispatchEvent(typed);
    expect(typed.defaultPrevented).toBe(false);
    expect(fake.calls).toEqual([]);
    const onList = new KeyboardEvent('keydown', { key: 'g', code: 'KeyG', bubbles: true, cancelable: true });
    list.dispatchEvent(onList);
    expect(onList.defaultPrevented).toBe(true);
    expect(fake.calls).toEqual(['controls shown', 'view guide']);
    input.remove();
    list.remove();
  });

  it('Escape waits for the screens that hear it after the shell: one that takes it closes only its own layer', async () => {
    const fake = fakeContext({ nav: { ...INITIAL_NAV_STATE, activeView: 'movies' } });
    renderHook(() => useGlobalShortcuts(fake.context));
    const detail = (event: KeyboardEvent) => event.preventDefault();
    window.addEventListener('keydown', detail);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', code: 'Escape', bubbles: true, cancelable: true }));
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(fake.calls).toEqual([]);
    window.removeEventListener('keydown', detail);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', code: 'Escape', bubbles: true, cancelable: true }));
    await vi.waitFor(() => expect(fake.calls).toEqual(['view none', 'controls hidden']));
  });

  it('a view opened while Escape waits for the full-screen answer stays open: the later key wins', async () => {
    let answer: (fullscreen: boolean) => void = () => undefined;
    const fake = fakeContext();
    fake.context.player.isFullscreen = () => new Promise((resolve) => (answer = resolve));
    const { rerender } = renderHook((context: ShortcutContext) => useGlobalShortcuts(context), { initialProps: fake.context });
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', code: 'Escape', bubbles: true, cancelable: true }));
    await new Promise((resolve) => setTimeout(resolve, 10));
    // U opens Sports before the desktop has answered; the shell renders with it.
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'u', code: 'KeyU', bubbles: true, cancelable: true }));
    expect(fake.calls).toEqual(['view sports']);
    rerender({ ...fake.context, nav: fake.nav() });
    answer(false);
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(fake.calls).toEqual(['view sports']);
    expect(fake.nav().activeView).toBe('sports');
  });

  it('Escape on its own still closes the open view once the desktop has answered', async () => {
    let answer: (fullscreen: boolean) => void = () => undefined;
    const fake = fakeContext({ nav: { ...INITIAL_NAV_STATE, activeView: 'sports' } });
    fake.context.player.isFullscreen = () => new Promise((resolve) => (answer = resolve));
    renderHook(() => useGlobalShortcuts(fake.context));
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', code: 'Escape', bubbles: true, cancelable: true }));
    await new Promise((resolve) => setTimeout(resolve, 10));
    answer(false);
    await vi.waitFor(() => expect(fake.calls).toEqual(['view none', 'controls hidden']));
  });

  it('Space on a focused button presses the button; on the page it plays or pauses', () => {
    const fake = fakeContext();
    renderHook(() => useGlobalShortcuts(fake.context));
    const button = document.createElement('button');
    document.body.append(button);
    const onButton = new KeyboardEvent('keydown', { key: ' ', code: 'Space', bubbles: true, cancelable: true });
    button.dispatchEvent(onButton);
    expect(onButton.defaultPrevented).toBe(false);
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: ' ', code: 'Space', bubbles: true, cancelable: true }));
    expect(fake.calls).toEqual(['play']);
    button.remove();
  });

  it('a key a dialog or list already used is left to it', () => {
    const fake = fakeContext();
    renderHook(() => useGlobalShortcuts(fake.context));
    const used = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
    used.preventDefault();
    window.dispatchEvent(used);
    expect(fake.calls).toEqual([]);
  });
});
