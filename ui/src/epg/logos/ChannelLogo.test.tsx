import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { ChannelLogo } from './ChannelLogo';
import { clearLogoCache } from './logoCache';

const invoke = vi.fn();

beforeEach(async () => {
  invoke.mockReset();
  window.__SHELL_INTERNALS__ = { invoke, transformCallback: () => 0 } as never;
  invoke.mockResolvedValue(null);
  await clearLogoCache();
  invoke.mockReset();
  useSettingsStore.setState({ logoCacheEnabled: false, logoLightBackgroundDetection: true, logoDefaultBackground: 'auto', channelLogoPadding: 'padded' });
});
afterEach(() => {
  cleanup();
  delete window.__SHELL_INTERNALS__;
});

describe('ChannelLogo', () => {
  it('shows the first letter without a logo, "?" without a name, and falls back to it when the image fails', () => {
    expect(render(<ChannelLogo name="news" />).container.textContent).toBe('N');
    expect(render(<ChannelLogo name="" src="" />).container.textContent).toBe('?');
    const view = render(<ChannelLogo name="Sport" src="http://x/s.png" />);
    fireEvent.error(view.container.querySelector('img')!);
    expect(view.container.textContent).toBe('S');
  });

  it('shows the first letter while the picture loads, then the picture alone', () => {
    const view = render(<ChannelLogo name="Sport" src="http://x/s.png" />);
    const img = view.container.querySelector('img')!;
    expect(view.container.textContent).toBe('S');
    expect(img.style.opacity).toBe('0');
    fireEvent.load(img);
    expect(view.container.textContent).toBe('');
    expect(img.style.opacity).toBe('');
    // A new address loads afresh: the letter again until it is there.
    view.rerender(<ChannelLogo name="Sport" src="http://x/s2.png" />);
    expect(view.container.textContent).toBe('S');
  });

  it('shows the plain address until the desktop cache answers, only when the cache is on', async () => {
    const plain = render(<ChannelLogo name="A" src="http://x/a.png" />);
    expect(plain.container.querySelector('img')!.getAttribute('src')).toBe('http://x/a.png');
    expect(invoke).not.toHaveBeenCalled();
    plain.unmount();

    useSettingsStore.setState({ logoCacheEnabled: true });
    let answer: (value: string) => void = () => undefined;
    invoke.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    const cached = render(<ChannelLogo name="A" src="http://x/a.png" />);
    expect(cached.container.querySelector('img')!.getAttribute('src')).toBe('http://x/a.png');
    await act(async () => answer('data:image/png;base64,AA=='));
    expect(cached.container.querySelector('img')!.getAttribute('src')).toBe('data:image/png;base64,AA==');
  });

  it.each([
    [{ background: 'light' }, 'guide-channel-logo logo-on-light logo-padded'],
    [{ background: 'auto', defaultBackground: 'light', padding: 'none', shape: 'rectangle' }, 'guide-channel-logo logo-on-light no-padding logo-shape-rectangle'],
    [{ background: 'dark', shape: 'square' }, 'guide-channel-logo logo-padded logo-shape-square'],
  ])('tile classes for %j', (props, classes) => {
    const view = render(<ChannelLogo name="A" src="http://x/a.png" {...props} />);
    expect(view.container.firstElementChild!.className).toBe(classes);
  });
});
