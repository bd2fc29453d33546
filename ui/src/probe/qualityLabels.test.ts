// @vitest-environment node
// The badge words: size classes, sound layouts, bitrates and the quick
// probe's one-line summary.
import { describe, expect, it } from 'vitest';
import { formatProbeBadge, type ProbeResult } from './probeBadges';
import {
  formatAudioChannels,
  formatKbps,
  getQualityLabel,
  normalizeAudioLabel,
  normalizeQualityLabel,
  qualityLabelMatchesFilter,
} from './qualityLabels';

describe('formatKbps', () => {
  it.each([
    [999.6, '1000K'],
    [1000, '1M'],
    [12345, '12.3M'],
    [4500, '4.5M'],
    [128.4, '128K'],
    [0, undefined],
    [-5, undefined],
    [null, undefined],
    [undefined, undefined],
  ])('%s gives %s', (kbps, text) => expect(formatKbps(kbps)).toBe(text));
});

describe('normalizeAudioLabel', () => {
  it.each([
    ['5.1(side)', '5.1'],
    [' stereo ', 'Stereo'],
    ['2.0', 'Stereo'],
    ['mono', 'Mono'],
    ['6', '6'],
    ['6CH', '6'],
    ['7.1 [DTS]', '7.1'],
    ['Dolby Atmos', 'Dolby Atmos'],
  ])('%s shows %s', (stored, shown) => expect(normalizeAudioLabel(stored)).toBe(shown));
});

describe('quality classes', () => {
  it.each([
    [3840, 0, '4K'],
    [0, 2160, '4K'],
    [1920, 800, '1080p'],
    [1440, 1080, '1080p'],
    [1280, 0, '720p'],
    [960, 720, '720p'],
    [720, 576, 'SD'],
  ])('%s x %s is %s', (width, height, label) => expect(getQualityLabel(width, height)).toBe(label));

  it.each([
    [' uhd ', '4K'],
    ['fhd', '1080p'],
    ['1920x1080', '1080p'],
    ['1080', '1080p'],
    ['HD', '720p'],
    ['1280X720', '720p'],
    ['sd', 'SD'],
    [' 8K ', '8K'],
  ])('%s normalises to %s', (label, normal) => expect(normalizeQualityLabel(label)).toBe(normal));

  it.each([
    ['UHD', '4k', true],
    ['1920X1080', 'fhd', true],
    ['720p', 'hd', true],
    ['SD', 'sd', true],
    ['720p', 'fhd', false],
    ['4K', 'uhd', false],
  ])('%s in the filter %s: %s', (label, key, matches) => expect(qualityLabelMatchesFilter(label, key)).toBe(matches));

  it.each([
    [8, '5.1'],
    [6, '5.1'],
    [2, 'Stereo'],
    [1, 'Mono'],
    [4, '4CH'],
  ])('%s channels are %s', (count, label) => expect(formatAudioChannels(count)).toBe(label));
});

describe('formatProbeBadge', () => {
  const alive = (fields: Partial<ProbeResult>): ProbeResult => ({
    stream_id: 's_1', source_id: 's', name: 'One', url: 'http://127.0.0.1/1.ts', status: 'alive', ...fields,
  });
  it.each([
    [{ quality_label: '1080p', fps: 50, audio_channels: '5.1', video_bitrate_kbps: 4500, audio_bitrate_kbps: 128 }, '1080p · 50fps · 5.1 · V: 4.5M · A: 128K'],
    [{ resolution: '720p', fps: 29.97, audio_channels: 'Stereo' }, '720p · 30fps'],
    [{ height: 576, video_bitrate_kbps: 0 }, '576p'],
    [{}, 'alive'],
    [{ status: 'dead' }, 'dead'],
  ])('%j reads %s', (fields, text) => expect(formatProbeBadge(alive(fields))).toBe(text));
});
