// The cast panel over a recording fake desktop: switching casting on, the
// receiver list as discovery fills it, connecting (one attempt at a time, its
// failure text), and the connected receiver's controls and volume.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../i18n/setup';
import { installFakeDesktop, removeFakeDesktop, type FakeDesktop } from '../epg/testing/fakeDesktop';
import { CastPanel as PanelAlone, type CastPanelProps } from './CastPanel';
import { DISCONNECTED_STATUS } from './castState';
import { useCastFeed, useCastStore } from './castStore';

// The panel with what the shell mounts beside it: the feed of the desktop's reports.
function CastPanel(props: CastPanelProps) {
  useCastFeed(props.castEnabled);
  return <PanelAlone {...props} />;
}

const LIVING_ROOM = { id: 'A._googlecast._tcp.local.', name: 'Living Room', ip: '1.2.3.4', port: 8009 };
const DEN = { id: 'B._googlecast._tcp.local.', name: 'Den', ip: '1.2.3.5', port: 8009 };
const connectedStatus = (extra: Record<string, unknown> = {}) => ({
  connected: true, deviceName: 'Living Room', playerState: 'IDLE', currentTime: 0, duration: 0, volume: 0.5, muted: false, ...extra,
});

let desktop: FakeDesktop;
let answers: Record<string, (args: Record<string, unknown>) => unknown>;
const sent = (cmd: string) => desktop.calls.filter((call) => call.cmd === cmd).map((call) => call.args);

beforeEach(() => {
  useCastStore.setState({ devices: [], status: DISCONNECTED_STATUS, connectingId: null, error: null, statusCount: 0 });
  answers = {};
  desktop = installFakeDesktop((cmd, args) => (answers[cmd] ? answers[cmd](args) : null));
});
afterEach(() => {
  cleanup();
  removeFakeDesktop();
});

async function openEnabledPanel() {
  render(<CastPanel castEnabled onCastEnabledChange={() => undefined} onCastCurrentStream={() => undefined} />);
  await vi.waitFor(() => expect(desktop.listening()).toBe(2));
  fireEvent.click(screen.getByRole('button', { name: 'Google Cast' }));
}

const emit = (event: string, payload: unknown) => act(() => desktop.emit(event, payload));

describe('CastPanel', () => {
  it('switched off, the dimmed button opens the enable dialog, whose Enable switches casting on', async () => {
    const changes: boolean[] = [];
    render(<CastPanel castEnabled={false} onCastEnabledChange={(on) => changes.push(on)} />);
    const button = screen.getByRole('button', { name: 'Google Cast (disabled)' });
    expect(button.className).toContain('disabled');
    fireEvent.click(button);
    expect(screen.getByRole('dialog').textContent).toContain('Google Cast Disabled');
    // Closing it (Escape, as the backdrop and Cancel do) switches nothing.
    fireEvent.keyDown(screen.getByRole('dialog'), { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    fireEvent.click(button);
    expect(screen.getByRole('dialog', { name: 'Google Cast Disabled' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Enable' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(changes).toEqual([true]);
    expect(desktop.calls).toEqual([]);
  });

  it('searches until discovery lists receivers, and connects to one at a time', async () => {
    let refuse: (reason: string) => void = () => undefined;
    answers.cast_connect = () => new Promise((_, reject) => (refuse = reject));
    await openEnabledPanel();
    expect(sent('cast_get_devices')).toHaveLength(1);
    expect(screen.getByText('Searching for devices...')).toBeTruthy();

    emit('cast-devices', [LIVING_ROOM, DEN]);
    fireEvent.click(screen.getByRole('button', { name: 'Living Room' }));
    expect(sent('cast_connect')).toEqual([{ ip: '1.2.3.4', port: 8009, name: 'Living Room' }]);
    const buttons = [screen.getByRole('button', { name: 'Living Room' }), screen.getByRole('button', { name: 'Den' })];
    expect(buttons.map((b) => (b as HTMLButtonElement).disabled)).toEqual([true, true]);
    expect(buttons[0].className).toContain('connecting');
    expect(buttons[0].querySelector('.cast-connecting-spinner')).not.toBeNull();
    fireEvent.click(buttons[1]);
    expect(sent('cast_connect')).toHaveLength(1);

    // A reconnect failure reads as the translated text; the list is usable again.
    await act(async () => refuse('Reconnect to 1.2.3.4:8009 failed: x'));
    expect(screen.getByRole('alert').textContent).toBe('Failed to connect');
    expect((screen.getByRole('button', { name: 'Den' }) as HTMLButtonElement).disabled).toBe(false);

    // Other desktop texts are shown as they are; the next attempt clears the line first.
    answers.cast_connect = () => Promise.reject('Failed to connect to Den: connection refused');
    fireEvent.click(screen.getByRole('button', { name: 'Den' }));
    expect(screen.queryByRole('alert')).toBeNull();
    await act(async () => undefined);
    expect(screen.getByRole('alert').textContent).toBe('Failed to connect to Den: connection refused');
  });

  it('connected, it shows the receiver with its controls and follows its volume but never undoes a drag', async () => {
    const castCurrent = vi.fn();
    render(<CastPanel castEnabled onCastEnabledChange={() => undefined} onCastCurrentStream={castCurrent} />);
    await vi.waitFor(() => expect(desktop.listening()).toBe(2));
    emit('cast-status', connectedStatus({ playerState: 'PLAYING' }));
    const castButton = screen.getByRole('button', { name: 'Casting to Living Room' });
    expect(castButton.querySelector('.cast-indicator-dot')).not.toBeNull();
    fireEvent.click(castButton);
    expect(screen.getByText('Playing')).toBeTruthy();

    const slider = screen.getByRole('slider', { name: 'Volume' }) as HTMLInputElement;
    expect(slider.value).toBe('50');
    fireEvent.pointerDown(slider);
    fireEvent.change(slider, { target: { value: '73' } });
    expect(sent('cast_set_volume')).toEqual([{ level: 0.73 }]);
    emit('cast-status', connectedStatus({ playerState: 'PLAYING', volume: 0.5 }));
    expect(slider.value).toBe('73');
    fireEvent.pointerUp(slider);
    emit('cast-status', connectedStatus({ playerState: 'PAUSED', volume: 0.73 }));
    expect(slider.value).toBe('73');
    expect(screen.getByText('Paused')).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Play' }));
    fireEvent.click(screen.getByRole('button', { name: 'Mute (M)' }));
    fireEvent.click(screen.getByRole('button', { name: 'Cast Current Video' }));
    expect(desktop.calls.map((call) => call.cmd)).toEqual(expect.arrayContaining(['cast_play', 'cast_toggle_mute']));
    expect(castCurrent).toHaveBeenCalledTimes(1);

    // The receiver going away (the desktop's own disconnected report) brings the list back.
    emit('cast-devices', [LIVING_ROOM]);
    emit('cast-status', { ...connectedStatus(), connected: false, deviceName: '' });
    expect(screen.getByRole('button', { name: 'Living Room' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Google Cast' })).toBeTruthy();
  });

  it('a panel shown again (the title bar comes back) starts from the receiver it was casting to', async () => {
    const { unmount } = render(<CastPanel castEnabled onCastEnabledChange={() => undefined} />);
    await vi.waitFor(() => expect(desktop.listening()).toBe(2));
    emit('cast-status', connectedStatus());
    unmount();
    render(<PanelAlone castEnabled onCastEnabledChange={() => undefined} />);
    expect(screen.getByRole('button', { name: 'Casting to Living Room' })).toBeTruthy();
  });

  it('Disconnect ends the session and shows the list at once', async () => {
    await openEnabledPanel();
    emit('cast-devices', [LIVING_ROOM]);
    emit('cast-status', connectedStatus());
    expect(screen.getByText('Connected')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Disconnect' }));
    await act(async () => undefined);
    expect(sent('cast_disconnect')).toHaveLength(1);
    expect(screen.getByRole('button', { name: 'Living Room' })).toBeTruthy();
  });

  it('switched off, it stops listening and forgets the receivers', async () => {
    const { rerender } = render(<CastPanel castEnabled onCastEnabledChange={() => undefined} />);
    await vi.waitFor(() => expect(desktop.listening()).toBe(2));
    emit('cast-status', connectedStatus());
    rerender(<CastPanel castEnabled={false} onCastEnabledChange={() => undefined} />);
    expect(desktop.listening()).toBe(0);
    rerender(<CastPanel castEnabled onCastEnabledChange={() => undefined} />);
    fireEvent.click(screen.getByRole('button', { name: 'Google Cast' }));
    expect(screen.getByText('Searching for devices...')).toBeTruthy();
  });
});
