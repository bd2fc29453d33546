// The hub over a recording desktop: a stored World Cup tab gives way to the
// live tab once the preferences hide it, and turning the preview off gives
// the video the whole window.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { installFakeDesktop, removeFakeDesktop, type FakeDesktop } from '../../epg/testing/fakeDesktop';
import { SportsPreview } from '../../sportsPreview';
import { useSportsPrefsStore } from '../preferences/sportsPrefsStore';
import { useSportsUI } from '../uiSlice';
import { SportsHub } from './SportsHub';

let desktop: FakeDesktop;
beforeEach(() => {
  desktop = installFakeDesktop(() => null);
  window.localStorage.clear();
});
afterEach(() => {
  cleanup();
  removeFakeDesktop();
  useSportsUI.setState({ sportsSelectedTab: 'live' });
});

function Hub() {
  const [preview, setPreview] = useState(true);
  // As the shell composes them: the hub with the preview the shell keeps.
  return (
    <SportsHub
      visible
      onClose={vi.fn()}
      onSearchChannels={vi.fn()}
      onPlayChannel={vi.fn()}
      onPlayStream={vi.fn()}
      previewEnabled={preview}
      onTogglePreview={() => setPreview(!preview)}
      preview={<SportsPreview visible enabled={preview} />}
    />
  );
}

describe('the sports hub', () => {
  it('shows the live tab in place of a World Cup tab the preferences hide', async () => {
    useSportsUI.setState({ sportsSelectedTab: 'worldcup' });
    useSportsPrefsStore.setState({ loaded: false, showWorldCupTab: false });
    render(<Hub />);
    expect(useSportsUI.getState().sportsSelectedTab).toBe('worldcup');
    act(() => useSportsPrefsStore.setState({ loaded: true }));
    expect(useSportsUI.getState().sportsSelectedTab).toBe('live');
  });

  it('gives the video the whole window when the preview is turned off', async () => {
    render(<Hub />);
    fireEvent.click(screen.getByRole('button', { name: 'Hide Video Preview' }));
    await act(async () => undefined);
    const geometry = desktop.calls.filter((call) => call.cmd === 'mpv_set_geometry').map((call) => call.args);
    expect(geometry.at(-1)).toEqual({ x: 0, y: 0, width: 0, height: 0 });
    expect(document.querySelector('.sports-preview-pane')).toBeNull();
    expect(screen.getByRole('button', { name: 'Show Video Preview' })).toBeTruthy();
  });
});
