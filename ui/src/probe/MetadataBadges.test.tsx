// The badge as each place draws it, from a stored row and the badge settings.
import { act, cleanup, render, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { db } from '../data/database';
import { useTestDatabase } from '../data/testing/testDatabase';
import { i18nSetup } from '../i18n';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { clearMetadataCache } from './channelMetadata';
import { MetadataBadges, type MetadataBadgesProps } from './MetadataBadges';

useTestDatabase();
beforeAll(() => i18nSetup());
const settingsAtStart = useSettingsStore.getState();
beforeEach(() => clearMetadataCache());
afterEach(() => {
  cleanup();
  useSettingsStore.setState(settingsAtStart, true);
});

const ROW = {
  stream_id: 'src_1', source_id: 'src', resolution_width: 1920, resolution_height: 1080, fps: 49.9, audio_channels: '5.1(side)',
  quality_label: '1920X1080', video_bitrate_kbps: 4500, audio_bitrate_kbps: 128, bitrate_kbps: 4700, last_updated: '2026-12-19T10:00:00.000Z',
};

async function shown(props: Partial<MetadataBadgesProps>, settings: Record<string, unknown> = {}) {
  useSettingsStore.setState(settings);
  const view = render(<MetadataBadges streamId="src_1" {...props} />);
  await waitFor(() => expect(view.container.querySelector('.metadata-badge')).not.toBeNull());
  const badge = view.container.querySelector('.metadata-badge')!;
  const rows = [...badge.querySelectorAll('.metadata-badge-row')].map((row) => row.textContent);
  return { className: badge.className, text: badge.textContent, rows, badge };
}

describe('MetadataBadges', () => {
  beforeEach(async () => {
    await db.channelMetadata.put(ROW);
  });

  it.each([
    ['compact by default', {}, {}, 'metadata-badge compact', []],
    ['detailed, bitrates off', { variant: 'detailed' }, {}, 'metadata-badge detailed', ['1080p50fps5.1']],
    ['detailed with the guide bitrate switches', { variant: 'detailed' }, { epgMetadataBadgeBitrate: true, epgMetadataBadgeAudioBitrate: true },
      'metadata-badge detailed two-line', ['1080p50fps5.1', 'V: 4.5M·A: 128K']],
    ['in search, which has switches of its own', { variant: 'detailed', location: 'search' }, { epgMetadataBadgeBitrate: true, epgMetadataBadgeAudioBitrateSearch: true },
      'metadata-badge detailed two-line', ['1080p50fps5.1', 'A: 128K']],
    ['in sports, on one line', { variant: 'detailed', location: 'sports' }, { epgMetadataBadgeBitrateSports: true },
      'metadata-badge detailed', ['1080p50fps5.1·V: 4.5M']],
    ['in sports when told two lines', { variant: 'detailed', location: 'sports', singleLine: false }, { epgMetadataBadgeBitrateSports: true },
      'metadata-badge detailed two-line', ['1080p50fps5.1', 'V: 4.5M']],
    ['with FHD labels and no fps suffix', { variant: 'detailed', showSound: false }, { epgMetadataBadgeFhdLabels: true, epgMetadataBadgeFpsSuffix: false },
      'metadata-badge detailed', ['FHD50']],
    ['with props over the settings', { variant: 'detailed', showFps: false, showBitrate: true }, { epgMetadataBadgeFps: true },
      'metadata-badge detailed two-line', ['1080p5.1', 'V: 4.5M·A: 128K']],
  ] as const)('draws %s', async (_, props, settings, className, rows) => {
    const badge = await shown(props, settings);
    expect(badge.className).toBe(className);
    if (className.includes('compact')) expect(badge.text).toBe('1080p');
    else expect(badge.rows).toEqual(rows);
  });

  it('titles each bitrate with its value in kbps', async () => {
    const { badge } = await shown({ variant: 'detailed', showBitrate: true });
    expect(badge.querySelector('.metadata-badge-video-bitrate')?.getAttribute('title')).toBe('4500 kbps');
    expect(badge.querySelector('.metadata-badge-audio-bitrate')?.getAttribute('title')).toBe('128 kbps');
  });

  it('falls back to the total bitrate for the video part', async () => {
    await db.channelMetadata.put({ ...ROW, video_bitrate_kbps: null, audio_bitrate_kbps: null, bitrate_kbps: 999.6 });
    clearMetadataCache();
    const { rows } = await shown({ variant: 'detailed', showBitrate: true });
    expect(rows).toEqual(['1080p50fps5.1', 'V: 1000K']);
  });

  it('draws nothing without a row, and the row once it is written', async () => {
    const view = render(<MetadataBadges streamId="src_2" variant="detailed" />);
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 20));
    });
    expect(view.container.innerHTML).toBe('');
    await act(async () => {
      await db.channelMetadata.put({ ...ROW, stream_id: 'src_2', quality_label: '720p', fps: 25, audio_channels: 'stereo' });
    });
    await waitFor(() => expect(view.container.textContent).toBe('720p25fpsStereo'));
  });

  it('draws nothing when every part is switched off', async () => {
    useSettingsStore.setState({ epgMetadataBadgeResolution: false, epgMetadataBadgeFps: false, epgMetadataBadgeSound: false });
    const view = render(<MetadataBadges streamId="src_1" variant="detailed" />);
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 20));
    });
    expect(view.container.innerHTML).toBe('');
  });
});
