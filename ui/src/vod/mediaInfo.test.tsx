import { cleanup, render, renderHook, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../i18n/setup';
import type { VodItem } from './browse';
import { clearMediaInfoCache, MediaInfoCard, seriesMediaInfo, useMovieMediaInfo } from './MediaInfoCard';
import { buildMediaInfo, formatBitrate, formatFileSize } from './mediaInfo';
import type { EpisodeRow } from '../data/watchHistory';

afterEach(cleanup);

describe('buildMediaInfo', () => {
  it('reads provider data given as text, objects or arrays', () => {
    const info = JSON.stringify({
      video: [{ width: 3840, height: 1600, codec_name: 'hevc', bit_rate: '5000000' }],
      audio: JSON.stringify({ codec_name: 'eac3', channels: 6 }),
      size: '2147483648',
    });
    expect(buildMediaInfo(info, '.mkv')).toEqual({
      width: 3840,
      height: 1600,
      resolution: '3840×1600',
      qualityLabel: '4K',
      videoCodec: 'HEVC',
      videoBitrate: '5 Mbps',
      audioCodec: 'E-AC-3',
      audioChannels: '5.1',
      fileSizeBytes: 2147483648,
      fileSize: '2.00 GB',
      container: 'MKV',
    });
  });

  it.each([
    [{ width: 1280, height: 536 }, '720p'],
    [{ width: 1440, height: 1080 }, '1080p'],
    [{ width: 720, height: 576 }, 'SD'],
    [{ width: 0, height: 1080 }, undefined],
  ])('video %j is %s', (video, quality) => expect(buildMediaInfo({ video }).qualityLabel).toBe(quality));

  it.each([
    ['H.264', 'H.264'],
    ['avc1', 'H.264'],
    ['mpeg2video', 'MPEG-2'],
    ['prores', 'PRORES'],
  ])('video codec %s is %s', (codec, name) => expect(buildMediaInfo({ video: { codec_name: codec } }).videoCodec).toBe(name));

  it.each([
    [{ codec_name: 'dts-hd ma' }, 'DTS-HD', undefined],
    [{ codec_name: 'mp4a', channels: 2 }, 'AAC', 'Stereo'],
    [{ codec_name: 'ac3', channel_layout: '5.1(side)' }, 'AC-3', '5.1'],
    [{ codec_name: 'opus', channels: 3, channel_layout: '8ch' }, 'Opus', '7.1'],
    [{ codec_name: 'pcm_s16le', channel_layout: 'mono' }, 'PCM_S16LE', 'Mono'],
  ])('audio %j is %s %s', (audio, codec, channels) => {
    const result = buildMediaInfo({ audio });
    expect([result.audioCodec, result.audioChannels]).toEqual([codec, channels]);
  });

  it.each([
    [5_000_000, '5 Mbps'],
    [850, '850 kbps'],
    [1500, '1.5 Mbps'],
    [100_000, '100 Mbps'],
    [0, undefined],
    ['x', undefined],
  ])('bitrate %j shows %s', (value, shown) => expect(formatBitrate(value)).toBe(shown));

  it.each([
    [5 * 1024 ** 3 + 1024 ** 3 / 4, '5.25 GB'],
    [700 * 1024 ** 2, '700 MB'],
    [2048, '2 KB'],
  ])('%d bytes show %s', (bytes, shown) => expect(formatFileSize(bytes)).toBe(shown));

  it('falls back to the top-level bitrate, the address and the title text', () => {
    const result = buildMediaInfo({ bitrate: 4200, filesize: 'n/a', file_size: 1048576 }, '', undefined, 'http://h/movie/u/p/1.mp4?token=a.b', 'Heat 1995 1080p x265');
    expect(result).toMatchObject({ videoBitrate: '4.2 Mbps', fileSize: '1 MB', container: 'MP4', qualityLabel: '1080p', videoCodec: 'HEVC' });
    expect(buildMediaInfo(undefined, undefined, undefined, 'http://h/play', 'Thousand (2001)')).toEqual({});
    expect(buildMediaInfo('[object Object]', undefined, undefined, undefined, 'Show H.264 UHD')).toEqual({ qualityLabel: '4K', videoCodec: 'H.264' });
  });

  it('keeps words whole in the title text', () => {
    expect(buildMediaInfo(undefined, undefined, undefined, undefined, 'Shd Thd avcx')).toEqual({});
  });
});

describe('seriesMediaInfo', () => {
  const episode = (id: string, width: number): EpisodeRow =>
    ({ id, series_id: 's', season_num: 1, episode_num: 1, title: null, info: { video: { width, height: 10 } } }) as EpisodeRow;
  const row = { series_id: 's', name: 'Show' } as VodItem;

  it('takes the shown season, else season 1, else any; without episodes the series name', () => {
    const seasons = new Map([
      [1, [episode('a', 1280)]],
      [2, [episode('b', 1920)]],
      [3, []],
    ]);
    expect(seriesMediaInfo(seasons, 2, row)?.qualityLabel).toBe('1080p');
    expect(seriesMediaInfo(seasons, 3, row)?.qualityLabel).toBe('720p');
    expect(seriesMediaInfo(new Map([[4, [episode('c', 3840)]]]), 3, row)?.qualityLabel).toBe('4K');
    expect(seriesMediaInfo(new Map(), 1, row)).toBeNull();
    expect(seriesMediaInfo(new Map(), 1, { ...row, name: 'Show 4K' } as VodItem)?.qualityLabel).toBe('4K');
  });
});

describe('useMovieMediaInfo', () => {
  const source = { id: 'src', type: 'xtream', name: 'X', url: 'http://127.0.0.1:9', username: 'u', password: 'p' };
  beforeEach(() => {
    clearMediaInfoCache();
    window.storage = { getSource: async () => ({ success: true, data: source }) } as unknown as Window['storage'];
  });
  const movie = (id: string) => ({ stream_id: `src_${id}`, source_id: 'src', name: 'Heat', direct_url: 'http://h/1.mkv' }) as VodItem;

  it("asks the provider once per movie with its own id, and remembers a movie without data", async () => {
    const provider = vi.fn(async (_source: unknown, id: string) =>
      id === '7' ? { info: { video: { width: 1920, height: 800, codec_name: 'h264' } }, containerExtension: 'mp4' } : { info: {} },
    );
    const first = renderHook(() => useMovieMediaInfo(movie('7'), provider));
    await waitFor(() => expect(first.result.current.loading).toBe(false));
    expect(first.result.current.mediaInfo).toMatchObject({ qualityLabel: '1080p', videoCodec: 'H.264', container: 'MP4' });
    expect(provider).toHaveBeenCalledWith(source, '7');

    const again = renderHook(() => useMovieMediaInfo(movie('7'), provider));
    expect(again.result.current.mediaInfo?.qualityLabel).toBe('1080p');
    const empty = renderHook(() => useMovieMediaInfo(movie('8'), provider));
    await waitFor(() => expect(empty.result.current.loading).toBe(false));
    // Nothing from the provider: the row's own address still names the container.
    expect(empty.result.current.mediaInfo).toEqual({ container: 'MKV' });
    renderHook(() => useMovieMediaInfo(movie('8'), provider));
    expect(provider).toHaveBeenCalledTimes(2);
  });

  it('asks again after a failure', async () => {
    const provider = vi.fn(async () => {
      throw new Error('down');
    });
    const first = renderHook(() => useMovieMediaInfo(movie('9'), provider));
    await waitFor(() => expect(first.result.current.loading).toBe(false));
    const second = renderHook(() => useMovieMediaInfo(movie('9'), provider));
    await waitFor(() => expect(second.result.current.loading).toBe(false));
    expect(provider).toHaveBeenCalledTimes(2);
  });
});

describe('MediaInfoCard', () => {
  it('shows nothing without quality, codec, audio, size or container, and titles the size', () => {
    const { container } = render(<MediaInfoCard mediaInfo={{ videoBitrate: '5 Mbps' }} />);
    expect(container.innerHTML).toBe('');
    render(<MediaInfoCard mediaInfo={buildMediaInfo({ size: 1048576, audio: { codec_name: 'aac', channels: 2 } })} />);
    expect(screen.getByText('1 MB').getAttribute('title')).toBe('Estimated File Size');
    expect(screen.getByText('AAC Stereo')).toBeTruthy();
  });
});

describe('useMovieMediaInfo without a known size', () => {
  beforeEach(() => {
    clearMediaInfoCache();
    window.storage = { getSource: async () => ({ success: true, data: { id: 'm3u', type: 'm3u', name: 'M' } }) } as unknown as Window['storage'];
  });

  it('probes the address once and shows the estimated size', async () => {
    const sizeOf = vi.fn(async () => 1536 * 1024 ** 2);
    const none = vi.fn(async () => null);
    const row = { stream_id: 'm3u_1', source_id: 'm3u', name: 'Film', direct_url: 'http://h/f.mp4' } as VodItem;
    const first = renderHook(() => useMovieMediaInfo(row, none, sizeOf));
    await waitFor(() => expect(first.result.current.loading).toBe(false));
    expect(first.result.current.mediaInfo).toEqual({ container: 'MP4', fileSizeBytes: 1536 * 1024 ** 2, fileSize: '1.50 GB' });
    expect(sizeOf).toHaveBeenCalledWith('m3u', 'http://h/f.mp4');
    renderHook(() => useMovieMediaInfo(row, none, sizeOf));
    expect(sizeOf).toHaveBeenCalledTimes(1);
  });
});
