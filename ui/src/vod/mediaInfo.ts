// What a title's file is: quality, codecs, audio, bitrate, container and size,
// from the provider's media data, else from the address and the title text.
// Providers send this data in many shapes (objects, JSON text, arrays), so
// every reading is defensive.

export interface MediaInfo {
  qualityLabel?: '4K' | '1080p' | '720p' | 'SD';
  resolution?: string;
  width?: number;
  height?: number;
  videoCodec?: string;
  videoBitrate?: string;
  audioCodec?: string;
  audioChannels?: string;
  container?: string;
  fileSizeBytes?: number;
  fileSize?: string;
}

type Fields = Record<string, unknown>;

function asObject(value: unknown): Fields | undefined {
  if (Array.isArray(value)) return asObject(value[0]);
  if (typeof value === 'string') {
    const text = value.trim();
    if (text === '' || text.startsWith('[object')) return undefined;
    try {
      return asObject(JSON.parse(text));
    } catch {
      return undefined;
    }
  }
  return typeof value === 'object' && value !== null ? (value as Fields) : undefined;
}

const positive = (value: unknown): number | undefined => {
  const n = Number(value);
  return Number.isFinite(n) && n > 0 ? n : undefined;
};

const VIDEO_CODECS: [readonly string[], string][] = [
  [['hevc', 'h265', 'x265'], 'HEVC'],
  [['h264', 'avc', 'x264', 'avc1'], 'H.264'],
  [['av1', 'av01'], 'AV1'],
  [['mpeg4', 'mp4v', 'xvid', 'divx'], 'MPEG-4'],
  [['vp9'], 'VP9'],
  [['vp8'], 'VP8'],
  [['vc1'], 'VC-1'],
  [['mpeg2video', 'mpeg2'], 'MPEG-2'],
];

const AUDIO_CODECS: [readonly string[], string][] = [
  [['eac3', 'ec3'], 'E-AC-3'],
  [['ac3'], 'AC-3'],
  [['dts'], 'DTS'],
  [['dtshd', 'dtshdma'], 'DTS-HD'],
  [['truehd'], 'TrueHD'],
  [['aac', 'mp4a'], 'AAC'],
  [['mp3'], 'MP3'],
  [['flac'], 'FLAC'],
  [['opus'], 'Opus'],
  [['vorbis'], 'Vorbis'],
];

function codecName(value: unknown, table: [readonly string[], string][]): string | undefined {
  if (typeof value !== 'string' || value.trim() === '') return undefined;
  const key = value.toLowerCase().replace(/[^a-z0-9]/g, '');
  return table.find(([names]) => names.includes(key))?.[1] ?? value.trim().toUpperCase();
}

export function qualityOf(width: number, height: number): MediaInfo['qualityLabel'] {
  if (width >= 3840 || height >= 2160) return '4K';
  if (width >= 1920 || height >= 1080) return '1080p';
  if (width >= 1280 || height >= 720) return '720p';
  return 'SD';
}

function channelsOf(audio: Fields): string | undefined {
  const byCount: Record<number, string> = { 6: '5.1', 8: '7.1', 2: 'Stereo', 1: 'Mono' };
  const count = Number(audio.channels);
  if (byCount[count] !== undefined) return byCount[count];
  const layout = String(audio.channel_layout ?? '').toLowerCase();
  if (layout.includes('5.1') || layout.includes('6ch')) return '5.1';
  if (layout.includes('7.1') || layout.includes('8ch')) return '7.1';
  if (layout.includes('stereo') || layout.includes('2ch')) return 'Stereo';
  if (layout.includes('mono') || layout.includes('1ch')) return 'Mono';
  return undefined;
}

/** A bitrate as shown; above 100 000 it is bits per second. */
export function formatBitrate(value: unknown): string | undefined {
  let kbps = positive(value);
  if (kbps === undefined) return undefined;
  if (kbps > 100_000) kbps /= 1000;
  if (kbps >= 1000) return `${(kbps / 1000).toFixed(1).replace(/\.0$/, '')} Mbps`;
  return `${Math.round(kbps)} kbps`;
}

export function formatFileSize(bytes: number): string {
  if (bytes >= 1024 ** 3) return `${(bytes / 1024 ** 3).toFixed(2)} GB`;
  if (bytes >= 1024 ** 2) return `${Math.round(bytes / 1024 ** 2)} MB`;
  return `${Math.round(bytes / 1024)} KB`;
}

const TITLE_QUALITY: [RegExp, MediaInfo['qualityLabel']][] = [
  [/\b(4k|uhd|2160p)\b/i, '4K'],
  [/\b(1080p|fhd|1920x1080)\b/i, '1080p'],
  [/\b(720p|hd|1280x720)\b/i, '720p'],
  [/\b(sd|480p|576p)\b/i, 'SD'],
];

const TITLE_CODEC: [RegExp, string][] = [
  [/\b(h[. ]?265|hevc|x265)\b/i, 'HEVC'],
  [/\b(h[. ]?264|x264|avc)\b/i, 'H.264'],
  [/\bav1\b/i, 'AV1'],
  [/\b(mpeg[- ]?4|xvid|divx)\b/i, 'MPEG-4'],
];

function urlExtension(url: string | undefined): string | undefined {
  if (!url) return undefined;
  let path = url;
  try {
    path = new URL(url).pathname;
  } catch {
    path = url.split(/[?#]/)[0] ?? '';
  }
  return /\.([a-z0-9]{2,4})$/i.exec(path)?.[1];
}

/** The media information of a title from its provider data, extension, known size, address and title text. */
export function buildMediaInfo(info: unknown, containerExtension?: unknown, fileSizeBytes?: number, url?: string, titleText?: string): MediaInfo {
  const data = asObject(info) ?? {};
  const video = asObject(data.video) ?? {};
  const audio = asObject(data.audio) ?? {};
  const result: MediaInfo = {};

  const width = positive(video.width);
  const height = positive(video.height);
  if (width !== undefined && height !== undefined) {
    result.width = width;
    result.height = height;
    result.resolution = `${width}×${height}`;
    result.qualityLabel = qualityOf(width, height);
  }
  result.videoCodec = codecName(video.codec_name, VIDEO_CODECS);
  result.videoBitrate = formatBitrate(video.bit_rate) ?? formatBitrate(data.bitrate);
  result.audioCodec = codecName(audio.codec_name, AUDIO_CODECS);
  result.audioChannels = channelsOf(audio);

  const size =
    positive(fileSizeBytes) ??
    [data.size, data.filesize, data.file_size].map((v) => Number.parseInt(String(v ?? ''), 10)).find((n) => Number.isInteger(n) && n > 0);
  if (size !== undefined) {
    result.fileSizeBytes = size;
    result.fileSize = formatFileSize(size);
  }

  const extension = typeof containerExtension === 'string' ? containerExtension.trim().replace(/^\./, '') : '';
  const container = extension !== '' ? extension : urlExtension(url);
  if (container) result.container = container.toUpperCase();

  const title = titleText ?? '';
  result.qualityLabel ??= TITLE_QUALITY.find(([pattern]) => pattern.test(title))?.[1];
  result.videoCodec ??= TITLE_CODEC.find(([pattern]) => pattern.test(title))?.[1];

  for (const key of Object.keys(result) as (keyof MediaInfo)[]) if (result[key] === undefined) delete result[key];
  return result;
}

/** Whether the card has anything to show. */
export function hasMediaInfo(info: MediaInfo | null | undefined): info is MediaInfo {
  return !!info && !!(info.qualityLabel || info.videoCodec || info.audioCodec || info.fileSize || info.container);
}
