// The fixed tables of the player's settings pages and the rules that turn
// what the user types into a value the player accepts. Nothing typed reaches
// the settings file unchecked: a number is read from its leading digits and
// held inside its range, a cache size outside its range is refused.

/** Picture profiles in display order. */
export const MPV_QUALITY_PROFILES = [{ id: 'performance' }, { id: 'balanced' }, { id: 'quality' }] as const;

export type MpvQuality = (typeof MPV_QUALITY_PROFILES)[number]['id'];

/** What a profile sets, shown to the user; the options the player receives are built by the desktop. */
export const MPV_QUALITY_PARAMS: Readonly<Partial<Record<MpvQuality, readonly string[]>>> = {
  performance: [
    'scale=bilinear',
    'cscale=bilinear',
    'dscale=bilinear',
    'dither=no',
    'deband=no',
    'vd-lavc-fast=yes',
    'interpolation=no',
    'hdr-compute-peak=no',
  ],
  quality: ['profile=gpu-hq', 'deband-iterations=2', 'hdr-compute-peak=yes'],
};

/** What "Reset to Defaults" stores; the desktop merges the three lavf lines into one option. */
export const DEFAULT_MPV_PARAMS = [
  '--hwdec=auto',
  '--vo=gpu',
  '--cache=yes',
  '--demuxer-max-bytes=50MiB',
  '--network-timeout=10',
  '--video-sync=display-resample',
  '--audio-stream-silence=yes',
  '--stream-lavf-o=reconnect=1',
  '--stream-lavf-o=reconnect_streamed=1',
  '--stream-lavf-o=reconnect_delay_max=5',
].join('\n');

const MIB = 1048576;
const GIB = 1073741824;

export const TIMESHIFT_CACHE_PRESETS = [
  { label: '256 MB', bytes: 256 * MIB },
  { label: '512 MB', bytes: 512 * MIB },
  { label: '1 GB', bytes: GIB },
  { label: '2 GB', bytes: 2 * GIB },
  { label: '4 GB', bytes: 4 * GIB },
] as const;

export const DEFAULT_TIMESHIFT_CACHE_BYTES = 256 * MIB;
export const CUSTOM_CACHE_MIN_MIB = 16;
export const CUSTOM_CACHE_MAX_MIB = 16384;

/** Stream rates of the rewind table, in Mbit/s. */
export const REWIND_RATES = [
  { key: 'sd', mbps: 4 },
  { key: 'hd', mbps: 8 },
  { key: 'uhd', mbps: 20 },
] as const;

/** The options the hardware switch passes, named in its hint. */
export const HWDEC_OPTIONS = ['--hwdec=auto', '--vo=gpu'] as const;

/** The parameter editor's example, one option a line. */
export const MPV_PARAMS_PLACEHOLDER = ['--hwdec=auto', '--cache=yes', '--network-timeout=10'].join('\n');

/** Where a player program usually is on this system. */
export const EXTERNAL_PLAYER_PLACEHOLDER = '/usr/bin/mpv';

/** Whether the parameter text names an option ("-hwdec=", "--HWDEC auto"): it then overrides the matching switch. */
export function namesOption(text: string, option: 'hwdec' | 'tone-mapping'): boolean {
  return new RegExp(`--?${option}(=|\\s)`, 'i').test(text);
}

/**
 * A typed number: its leading whole number (sign and digits, as parseInt
 * reads it), `fallback` when there is none or it is 0, held in low..high.
 */
export function typedWholeNumber(text: string, fallback: number, low: number, high: number): number {
  const read = Number.parseInt(text, 10);
  const value = Number.isNaN(read) || read === 0 ? fallback : read;
  return Math.min(high, Math.max(low, value));
}

/** A custom cache size in MiB, or null when the text is not a whole number from 16 to 16384. */
export function customCacheMiB(text: string): number | null {
  const trimmed = text.trim();
  if (!/^\d+$/.test(trimmed)) return null;
  const mib = Number(trimmed);
  return mib >= CUSTOM_CACHE_MIN_MIB && mib <= CUSTOM_CACHE_MAX_MIB ? mib : null;
}

/**
 * The size the cache tab shows and stores: one below 16 MiB (0 from an old
 * file) is the 256 MiB default, so that the page and the desktop agree.
 */
export function usableCacheBytes(bytes: unknown): number {
  return typeof bytes === 'number' && Number.isFinite(bytes) && bytes >= CUSTOM_CACHE_MIN_MIB * MIB
    ? bytes
    : DEFAULT_TIMESHIFT_CACHE_BYTES;
}

export function bytesToMiB(bytes: number): number {
  return Math.round(bytes / MIB);
}

export function mibToBytes(mib: number): number {
  return mib * MIB;
}

/** Minutes of a stream at `mbps` that `bytes` of cache hold, to the nearest minute. */
export function estimateRewindMinutes(bytes: number, mbps: number): number {
  return Math.round((bytes * 8) / (mbps * 1_000_000) / 60);
}

/** A diagnostic command's answer as the page shows it. */
export function diagnosticText(answer: unknown): string {
  return JSON.stringify(answer, null, 2) ?? String(answer);
}
