// The sound and the picture the user chose (audio filters and device, HDR
// tone mapping, the aspect ratio), turned into player property writes.
import { invoke } from '../bridge';
import { setPropertyQuietly } from '../bridge/windowObjects/desktopCommands';

const AUDIO_PROFILE_FILTERS: Record<string, string> = {
  bass: 'lavfi=[bass=g=7:f=110:w=0.6]',
  voice: 'lavfi=[equalizer=f=300:t=q:w=1:g=-3,equalizer=f=2800:t=q:w=1:g=5]',
  'bass-reduce': 'lavfi=[bass=g=-8:f=110:w=0.6]',
  night: 'lavfi=[acompressor=ratio=3:threshold=-20dB:attack=20:release=300:makeup=4dB]',
};

export interface AudioSettings {
  audioNormalize?: boolean;
  audioProfile?: string;
  audioDownmixStereo?: boolean;
  audioMaxVolume?: number;
  audioDevice?: string;
}

export function buildAudioFilterString(s: AudioSettings): string {
  const filters: string[] = [];
  if (s.audioNormalize === true) filters.push('dynaudnorm=f=500:g=31:p=0.9:m=4');
  if (s.audioProfile !== undefined && Object.hasOwn(AUDIO_PROFILE_FILTERS, s.audioProfile)) {
    filters.push(AUDIO_PROFILE_FILTERS[s.audioProfile]);
  }
  if (filters.length > 0) filters.push('lavfi=[alimiter=limit=0.97]');
  return filters.join(',');
}

export async function applyAudioSettings(s: AudioSettings): Promise<void> {
  await setPropertyQuietly('af', buildAudioFilterString(s));
  if (s.audioDownmixStereo !== undefined) {
    await setPropertyQuietly('audio-channels', s.audioDownmixStereo === true ? 'stereo' : 'auto');
  }
  if (s.audioMaxVolume !== undefined) await setPropertyQuietly('volume-max', s.audioMaxVolume);
  if (s.audioDevice !== undefined) await setPropertyQuietly('audio-device', s.audioDevice);
}

const HDR_PROPERTIES: [string, string, string][] = [
  ['tone-mapping', 'spline', 'auto'],
  ['gamut-mapping-mode', 'perceptual', 'auto'],
  ['hdr-compute-peak', 'yes', 'auto'],
  ['hdr-contrast-recovery', '0.30', '0'],
  ['hdr-peak-percentile', '99.995', '0'],
  ['dither-depth', 'auto', 'auto'],
  ['target-trc', 'bt.1886', 'auto'],
  ['target-prim', 'bt.709', 'auto'],
  ['target-colorspace-hint', 'yes', 'yes'],
];

export async function applyHdrSettings(on: boolean): Promise<void> {
  for (const [name, whenOn, whenOff] of HDR_PROPERTIES) await setPropertyQuietly(name, on ? whenOn : whenOff);
}

const ASPECT_MODES: Record<string, [number | string, number, boolean]> = {
  fit: [-1, 0, true],
  fill: [-1, 1, true],
  stretch: [-1, 0, false],
  '4:3': ['4:3', 0, true],
  '16:9': ['16:9', 0, true],
};

export async function applyAspectRatio(mode: string): Promise<void> {
  if (!Object.hasOwn(ASPECT_MODES, mode)) return;
  const [aspect, panscan, keepaspect] = ASPECT_MODES[mode];
  await invoke('mpv_set_properties', {
    properties: [
      ['video-aspect-override', aspect],
      ['panscan', panscan],
      ['keepaspect', keepaspect],
    ],
  });
}

export function getAspectRatioLabel(mode: string): string {
  if (mode === '4:3' || mode === '16:9') return mode;
  return mode.charAt(0).toUpperCase() + mode.slice(1);
}
