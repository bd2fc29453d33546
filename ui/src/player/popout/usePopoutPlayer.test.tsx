// The pop-out hook against a recording shell: an open, a swap, the desktop's
// close, the parameters it passes, and a failed open.
import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { installFakeShell, type FakeShell } from './__fixtures__/fakeShell';
import { INTENTIONAL_STOP_EVENT, POPOUT_CLOSED_EVENT, usePopoutPlayer } from './usePopoutPlayer';

vi.mock('../../sources', async (original) => ({
  ...(await original<typeof import('../../sources')>()),
  resolvePlayUrl: async (sourceId: string, url: string) => (sourceId === 'ua' ? { url: `${url}?resolved`, userAgent: 'Zelmo/UA' } : { url }),
}));

const NEWS = { stream_id: '1', name: 'News 24', source_id: 'ua', direct_url: 'http://127.0.0.1:9/live/u/p/1.ts' };
const SPORT = { stream_id: '2', name: 'Sport', source_id: 'plain', direct_url: 'http://127.0.0.1:9/live/u/p/2.ts' };

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell([INTENTIONAL_STOP_EVENT, POPOUT_CLOSED_EVENT]);
  useSettingsStore.setState({ popoutAlwaysOnTop: true, popoutStopMain: true, popoutMpvParamsEnabled: false, popoutMpvParams: '--mute=yes' });
});
afterEach(() => shell.remove());

async function mounted() {
  const hook = renderHook(() => usePopoutPlayer());
  // Both listeners are registered before the desktop can answer.
  await act(async () => undefined);
  return hook;
}

describe('usePopoutPlayer', () => {
  it('opens with the stored settings, sets the user agent, then stops the main player after an intentional stop', async () => {
    const { result } = await mounted();
    await act(() => result.current.swapChannel(NEWS));
    expect(shell.log).toEqual([
      ['popout_open', { url: `${NEWS.direct_url}?resolved`, alwaysOnTop: true, customParams: '' }],
      ['popout_set_property', { property: 'user-agent', value: 'Zelmo/UA' }],
      ['event', INTENTIONAL_STOP_EVENT],
      ['mpv_stop', {}],
    ]);
    expect(result.current.isOpen).toBe(true);
    expect(result.current.content).toEqual({ type: 'channel', channel: NEWS });
    expect(result.current.isLoading).toBe(false);
  });

  it('passes the parameter text only while it is enabled, and keeps the main player when told', async () => {
    useSettingsStore.setState({ popoutMpvParamsEnabled: true, popoutStopMain: false });
    const { result } = await mounted();
    await act(() => result.current.openPopout({ type: 'channel', channel: SPORT }));
    expect(shell.log).toEqual([['popout_open', { url: SPORT.direct_url, alwaysOnTop: true, customParams: '--mute=yes' }]]);
  });

  it('swaps an open pop-out with popout_load alone', async () => {
    const { result } = await mounted();
    await act(() => result.current.swapChannel(SPORT));
    shell.log.length = 0;
    await act(() => result.current.swapChannel(NEWS));
    expect(shell.commands()).toEqual(['popout_load', 'popout_set_property']);
    expect(shell.log[0]).toEqual(['popout_load', { url: `${NEWS.direct_url}?resolved` }]);
    expect(result.current.content).toEqual({ type: 'channel', channel: NEWS });
  });

  it('forgets the pop-out when the desktop closes it, and tells the page', async () => {
    const { result } = await mounted();
    await act(() => result.current.swapVod({ url: 'http://127.0.0.1:9/movie/u/p/7.mp4', title: 'Heat', source_id: 'plain' }));
    expect(result.current.content?.type).toBe('vod');
    shell.log.length = 0;
    act(() => shell.emit('popout-closed'));
    expect(result.current.isOpen).toBe(false);
    expect(result.current.content).toBeNull();
    expect(shell.log).toEqual([['event', POPOUT_CLOSED_EVENT]]);
    // The next channel opens a new pop-out rather than loading into the gone one.
    await act(() => result.current.swapChannel(SPORT));
    expect(shell.commands()[1]).toBe('popout_open');
  });

  it('hears popout-opened', async () => {
    const { result } = await mounted();
    act(() => shell.emit('popout-opened'));
    await waitFor(() => expect(result.current.isOpen).toBe(true));
  });

  it('leaves everything as it was when the open fails', async () => {
    shell.answers.set('popout_open', new Error('Sidecar error: mpv was not found on the search path'));
    const { result } = await mounted();
    await act(() => result.current.swapChannel(NEWS));
    expect(shell.commands()).toEqual(['popout_open']);
    expect(result.current.isOpen).toBe(false);
    expect(result.current.content).toBeNull();
    expect(result.current.isLoading).toBe(false);
  });

  it('sends the controls and ignores their failures', async () => {
    shell.answers.set('popout_toggle_pause', new Error('Popout not running'));
    const { result } = await mounted();
    await act(async () => {
      await result.current.togglePause();
      await result.current.setPopoutVolume(35);
      await result.current.setPopoutMuted(true);
      await result.current.seekPopout(90);
      await result.current.closePopout();
    });
    expect(shell.log).toEqual([
      ['popout_toggle_pause', {}],
      ['popout_set_property', { property: 'volume', value: 35 }],
      ['popout_set_property', { property: 'mute', value: true }],
      ['popout_seek', { seconds: 90 }],
      ['popout_close', {}],
    ]);
  });
});
