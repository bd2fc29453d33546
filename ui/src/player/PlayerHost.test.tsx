// What the main player tells the shell about playing, over an in-memory
// desktop that answers every command with nothing: the shell hides the
// controls and the title bar while something plays full-window, so an idle
// engine that reports itself unpaused must not count as playing.
import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../i18n/setup';
import { installFakeDesktop, type FakeDesktop } from '../epg/testing/fakeDesktop';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { PlayerHost } from './PlayerHost';

let desktop: FakeDesktop;

beforeEach(() => {
  desktop = installFakeDesktop(() => null);
  useSettingsStore.setState({ layoutSettingsLoaded: true, timeshiftEnabled: true });
});
afterEach(() => {
  cleanup();
  delete window.__SHELL_INTERNALS__;
  delete window.__SHELL_EVENT_PLUGIN_INTERNALS__;
});

describe('PlayerHost', () => {
  it('reports not playing while nothing is current, however the idle engine reports itself', async () => {
    const reports: boolean[] = [];
    render(<PlayerHost onPlayingChange={(playing) => reports.push(playing)} />);
    await vi.waitFor(() => expect(desktop.calls.map((call) => call.cmd)).toContain('init_mpv'));
    act(() => {
      desktop.emit('mpv-ready', true);
      desktop.emit('mpv-status', { playing: true, paused: false, coreIdle: true, position: 0 });
    });
    await act(async () => undefined);
    expect(reports).not.toContain(true);
    expect(reports.at(-1)).toBe(false);
  });
});
