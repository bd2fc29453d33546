// Where a channel or an item plays: the request's own mode, the item's, then
// the user's live and on-demand modes; "popout" goes to the pop-out.
import { renderHook } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { usePlaybackCoordination, type PlayMode } from '../playbackCoordination';
import type { Playback } from '../usePlayback';

const external = vi.hoisted(() => vi.fn(async () => undefined));
vi.mock('../externalPlayer', () => ({ launchExternalPlayer: external }));
vi.mock('../../live', async (original) => ({ ...(await original<typeof import('../../live')>()), addToRecentChannels: () => undefined }));

const CHANNEL = { stream_id: '1', name: 'News', source_id: 's', direct_url: 'http://127.0.0.1:9/1.ts' };
const ITEM = { url: 'http://127.0.0.1:9/movie/7.mp4', title: 'Heat', source_id: 's' };

let played: string[];
function coordination() {
  played = [];
  external.mockClear();
  const playback = {
    handlePlayChannel: async () => void played.push('main'),
    handlePlayVod: async () => void played.push('main'),
  } as unknown as Playback;
  const popout = {
    swapChannel: async () => void played.push('popout'),
    swapVod: async () => void played.push('popout'),
  };
  return renderHook(() => usePlaybackCoordination(playback, popout)).result.current;
}
const where = () => (external.mock.calls.length > 0 ? 'external' : played[0]);

beforeEach(() => useSettingsStore.setState({ failoverAlwaysPlayPrimary: false, popoutMode: 'off', vodPlayerMode: 'embedded' }));

describe('routing', () => {
  it.each([
    ['off', undefined, 'main'],
    ['popout', undefined, 'popout'],
    ['off', 'popout', 'popout'],
    ['popout', 'external', 'external'],
    ['external', 'popout', 'popout'],
  ] as const)('plays a live channel with popoutMode %s and request mode %s in %s', async (stored, mode, expected) => {
    useSettingsStore.setState({ popoutMode: stored });
    const { routeChannelPlay } = coordination();
    await routeChannelPlay(CHANNEL, mode === undefined ? undefined : { mode }, true);
    expect(where()).toBe(expected);
  });

  it.each([
    ['embedded', undefined, undefined, 'main'],
    ['popout', undefined, undefined, 'popout'],
    ['external', undefined, undefined, 'external'],
    ['embedded', 'popout', undefined, 'popout'],
    // A request naming "external" wins over the stored pop-out mode.
    ['popout', undefined, 'external', 'external'],
    ['popout', undefined, 'embedded', 'main'],
    ['embedded', 'external', 'popout', 'popout'],
  ] as const)('plays an item with vodPlayerMode %s, item mode %s and request mode %s in %s', async (stored, preferred, mode, expected) => {
    useSettingsStore.setState({ vodPlayerMode: stored });
    const { routeVodPlay } = coordination();
    await routeVodPlay({ ...ITEM, preferredMode: preferred as PlayMode | undefined }, undefined, mode);
    expect(where()).toBe(expected);
  });
});
