// The words of a quality badge: picture size classes, sound layouts and
// bitrates as the badges, the quick probe's message and the resolution
// filter show them.

/** "4K", "1080p", "720p" or "SD" for a picture size; width or height alone decides. */
export function getQualityLabel(width: number, height: number): string {
  if (width >= 3840 || height >= 2160) return '4K';
  if (width >= 1920 || height >= 1080) return '1080p';
  if (width >= 1280 || height >= 720) return '720p';
  return 'SD';
}

const QUALITY_WORDS: Readonly<Record<string, string>> = {
  '4K': '4K',
  UHD: '4K',
  FHD: '1080p',
  '1080P': '1080p',
  '1080': '1080p',
  '1920X1080': '1080p',
  HD: '720p',
  '720P': '720p',
  '720': '720p',
  '1280X720': '720p',
  SD: 'SD',
};

/** A stored or provider's label as one of the four classes; anything else trimmed, as it is. */
export function normalizeQualityLabel(label: string): string {
  const trimmed = label.trim();
  return QUALITY_WORDS[trimmed.toUpperCase()] ?? trimmed;
}

const FILTER_CLASSES: Readonly<Record<string, string>> = { '4k': '4K', fhd: '1080p', hd: '720p', sd: 'SD' };

/** Whether a label falls in the resolution filter's class ("4k", "fhd", "hd", "sd"). */
export function qualityLabelMatchesFilter(label: string, filterKey: string): boolean {
  const wanted = Object.hasOwn(FILTER_CLASSES, filterKey) ? FILTER_CLASSES[filterKey] : undefined;
  return wanted !== undefined && normalizeQualityLabel(label) === wanted;
}

/** The player's audio channel count as a layout word. */
export function formatAudioChannels(count: number): string {
  if (count >= 6) return '5.1';
  if (count === 2) return 'Stereo';
  if (count === 1) return 'Mono';
  return `${count}CH`;
}

/**
 * A stored layout as a badge shows it: the bracketed detail and a trailing
 * "CH" dropped ("5.1(side)" is "5.1", "6CH" is "6"), stereo and mono as words;
 * a layout without a leading number ("Dolby Atmos") stays as stored.
 */
export function normalizeAudioLabel(label: string): string {
  const trimmed = label.trim();
  const bare = trimmed.toUpperCase().replace(/\([^)]*\)|\[[^\]]*\]/g, '').trim().replace(/CH$/, '').trim();
  if (bare === 'STEREO' || bare === '2.0') return 'Stereo';
  if (bare === 'MONO' || bare === '1.0') return 'Mono';
  const number = /^\d+(?:\.\d+)?/.exec(bare);
  return number !== null ? number[0] : trimmed;
}

/** A bitrate in kbit/s as "128K" or "4.5M"; nothing for an absent or non-positive one. */
export function formatKbps(kbps: number | null | undefined): string | undefined {
  if (kbps === null || kbps === undefined || !Number.isFinite(kbps) || kbps <= 0) return undefined;
  // The unit follows the measured value, so 999.6 is "1000K", not "1M".
  if (kbps >= 1000) return `${(kbps / 1000).toFixed(1).replace(/\.0$/, '')}M`;
  return `${Math.round(kbps)}K`;
}
