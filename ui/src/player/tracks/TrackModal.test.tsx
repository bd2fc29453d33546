// The track dialog over a fake player: what it lists (closed captions apart,
// by codec or by title), the delay steps and the channel's kept delay, the
// output devices with the system default first, and what a choice writes.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { formatDelay, steppedDelay } from './trackDialogRules';
import { TrackModal } from './TrackModal';

const player = vi.hoisted(() => ({
  tracks: [] as unknown[],
  properties: {} as Record<string, unknown>,
  writes: [] as [string, unknown][],
  audioTrack: vi.fn(async (_id: number) => undefined),
  subtitleTrack: vi.fn(async (_id: number, _options?: unknown) => undefined),
}));
vi.mock('../Bridge', () => ({
  Bridge: {
    getTrackList: async () => player.tracks,
    getProperty: async (name: string) => player.properties[name],
    setProperty: async (name: string, value: unknown) => void player.writes.push([name, value]),
    setSubtitleDelay: async (value: number) => void player.writes.push(['sub-delay', value]),
    setAudioTrack: player.audioTrack,
    setSubtitleTrack: player.subtitleTrack,
  },
}));

const channel = { source_id: 'src', stream_id: '42' };

beforeEach(() => {
  player.tracks = [];
  player.properties = {};
  player.writes = [];
  player.audioTrack.mockClear();
  player.subtitleTrack.mockClear();
  useSettingsStore.setState({ channelAudioDelays: { 'other_7': 1.5 } });
});
afterEach(cleanup);

const rows = (list: string) => [...screen.getByRole('listbox', { name: list }).querySelectorAll('[role="option"]')].map((o) => o.textContent);

describe('the track dialog', () => {
  it('lists closed captions apart, found by codec or by title, and the subtitle list starts with Disabled', async () => {
    player.tracks = [
      { id: 1, type: 'sub', codec: 'eia_608' },
      { id: 2, type: 'sub', title: 'CC2', codec: 'subrip' },
      { id: 3, type: 'sub', title: 'English', lang: 'eng', codec: 'subrip', selected: true },
      { id: 1, type: 'audio', title: 'Stereo' },
    ];
    render(<TrackModal isOpen type="subtitle" onClose={() => undefined} channel={channel} />);
    await screen.findByRole('listbox', { name: 'Closed captioning' });
    expect(rows('Closed captioning')).toEqual(['CC1 - Closed CaptionsCC', 'CC2 - Closed CaptionsCC']);
    expect(rows('Subtitles')).toEqual(['Disabled', '✓EnglishENGSUBRIP']);
  });

  it('names an untitled track by its id and says when there is none', async () => {
    player.tracks = [{ id: 4, type: 'audio', lang: 'de', default: true }];
    const view = render(<TrackModal isOpen type="audio" onClose={() => undefined} channel={channel} />);
    await screen.findByRole('option');
    expect(rows('Audio Tracks')).toEqual(['Audio 4DefaultDE']);
    view.unmount();
    player.tracks = [];
    render(<TrackModal isOpen type="subtitle" onClose={() => undefined} channel={channel} />);
    expect(await screen.findByText('No subtitle tracks available')).toBeTruthy();
  });

  it.each([
    ['audio', 2, [2, {}]],
    ['subtitle', 3, [3, { userInitiated: true }]],
    ['subtitle', 0, [0, { userInitiated: true }]],
  ] as const)('choosing a %s track (%i) writes it and closes', async (type, id, call) => {
    player.tracks = [{ id: 2, type: 'audio', title: 'Two' }, { id: 3, type: 'sub', title: 'Three', selected: true }];
    const onClose = vi.fn();
    render(<TrackModal isOpen type={type} onClose={onClose} channel={channel} />);
    await screen.findAllByRole('option');
    const option = id === 0 ? screen.getByText('Disabled') : screen.getByText(id === 2 ? 'Two' : 'Three');
    fireEvent.keyDown(option.closest('[role="option"]')!, { key: 'Enter' });
    if (type === 'audio') expect(player.audioTrack).toHaveBeenCalledWith(call[0]);
    else expect(player.subtitleTrack).toHaveBeenCalledWith(...call);
    expect(onClose).toHaveBeenCalled();
  });

  it('steps the audio delay by tenths, keeps it for the channel, and Reset removes the entry', async () => {
    player.properties['audio-delay'] = 0;
    render(<TrackModal isOpen type="audio" onClose={() => undefined} channel={channel} />);
    const up = await screen.findByRole('button', { name: 'Increase delay by 0.1s' });
    expect(screen.queryByRole('button', { name: 'Reset' })).toBeNull();
    fireEvent.click(up);
    await screen.findByText('+0.1s');
    fireEvent.click(up);
    await screen.findByText('+0.2s');
    expect(player.writes).toEqual([['audio-delay', 0.1], ['audio-delay', 0.2]]);
    expect(useSettingsStore.getState().channelAudioDelays).toEqual({ other_7: 1.5, src_42: 0.2 });
    fireEvent.click(screen.getByRole('button', { name: 'Reset' }));
    await screen.findByText('0.0s');
    expect(useSettingsStore.getState().channelAudioDelays).toEqual({ other_7: 1.5 });
  });

  it('steps the subtitle delay without keeping anything for the channel', async () => {
    player.properties['sub-delay'] = -0.5;
    render(<TrackModal isOpen type="subtitle" onClose={() => undefined} channel={channel} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Decrease delay by 1s (subtitles earlier)' }));
    await screen.findByText('-1.5s');
    expect(player.writes).toEqual([['sub-delay', -1.5]]);
    expect(useSettingsStore.getState().channelAudioDelays).toEqual({ other_7: 1.5 });
  });

  it('lists the output devices with the default first, marks the stored one and stores a choice', async () => {
    player.properties['audio-device-list'] = [
      { name: 'pulse/hdmi', description: 'HDMI Output' },
      { name: 'auto', description: 'Autoselect device' },
      { name: 'alsa/hw:0', description: '' },
    ];
    useSettingsStore.setState({ subtitleSettings: { ...useSettingsStore.getState().subtitleSettings, audioDevice: 'pulse/hdmi' } });
    render(<TrackModal isOpen type="audio" onClose={() => undefined} channel={channel} />);
    await screen.findByText('No audio tracks available');
    fireEvent.click(screen.getByRole('tab', { name: 'Audio Devices' }));
    expect(rows('Audio Devices')).toEqual(['Default (Autoselect)Default', '✓HDMI Output', 'alsa/hw:0']);
    fireEvent.click(screen.getByText('alsa/hw:0'));
    await waitFor(() => expect(useSettingsStore.getState().subtitleSettings.audioDevice).toBe('alsa/hw:0'));
    expect(player.writes).toEqual([['audio-device', 'alsa/hw:0']]);
    expect(rows('Audio Devices')[2]).toBe('✓alsa/hw:0');
  });
});

describe('delay steps and their label', () => {
  it.each([
    [0, 0.1, 0.1, '+0.1s'],
    [0.1, 0.1, 0.2, '+0.2s'],
    [0.2, -1, -0.8, '-0.8s'],
    [-0.1, 0.1, 0, '0.0s'],
    [0.5, 1, 1.5, '+1.5s'],
  ])('%d stepped by %d gives %d, shown %s', (from, step, value, label) => {
    expect(steppedDelay(from, step)).toBe(value);
    expect(formatDelay(steppedDelay(from, step))).toBe(label);
  });
});
