// The device profile the embedded client sends with PlaybackInfo: our player
// plays every container and codec directly, so the server never transcodes
// for the web view's limits.
import { diag } from './diagnostics';
import type { Dto } from './types';

const MAX_BITRATE = 1_000_000_000;

const SUBTITLE_PROFILES: Array<[string, string]> = [
  ['srt', 'External'], ['srt', 'Embed'], ['ass', 'External'], ['ass', 'Embed'], ['sub', 'Embed'],
  ['sub', 'External'], ['ssa', 'Embed'], ['ssa', 'External'], ['smi', 'Embed'], ['smi', 'External'],
  ['pgssub', 'Embed'], ['dvdsub', 'Embed'], ['dvbsub', 'Embed'], ['pgs', 'Embed'], ['vtt', 'Embed'],
  ['vtt', 'External'], ['subrip', 'Embed'], ['subrip', 'External'],
];

export function getMpvDeviceProfile(existing: unknown): Dto {
  const profile: Dto = existing && typeof existing === 'object' ? (existing as Dto) : {};
  Object.assign(profile, {
    Name: 'Zelmo (MPV)',
    MaxStreamingBitrate: MAX_BITRATE,
    MaxStaticBitrate: MAX_BITRATE,
    MusicStreamingTranscodingBitrate: 1_280_000,
    TimelineOffsetSeconds: 5,
    DirectPlayProfiles: [{ Type: 'Audio' }, { Type: 'Photo' }, { Type: 'Video' }],
    TranscodingProfiles: [
      { Type: 'Audio' },
      {
        Container: 'ts',
        Type: 'Video',
        Protocol: 'hls',
        AudioCodec: 'aac,mp3,ac3,opus,vorbis',
        VideoCodec: 'h264,h265,hevc,mpeg4,mpeg2video',
        MaxAudioChannels: '6',
      },
      { Container: 'jpeg', Type: 'Photo' },
    ],
    ResponseProfiles: [],
    ContainerProfiles: [],
    CodecProfiles: [],
    SubtitleProfiles: SUBTITLE_PROFILES.map(([Format, Method]) => ({ Format, Method })),
  });
  return profile;
}

/** The PlaybackInfo body with our profile, in the form it came (text or object); unreadable bodies pass unchanged. */
export function injectMpvDeviceProfile<T>(body: T): T {
  try {
    const parsed: Dto = typeof body === 'string' ? JSON.parse(body) : (body as Dto);
    if (!parsed || typeof parsed !== 'object') throw new Error('not an object');
    parsed.DeviceProfile = getMpvDeviceProfile(parsed.DeviceProfile);
    if (typeof parsed.MaxStreamingBitrate !== 'number' || parsed.MaxStreamingBitrate < MAX_BITRATE) {
      parsed.MaxStreamingBitrate = MAX_BITRATE;
    }
    if ('EnableDirectPlay' in parsed) parsed.EnableDirectPlay = true;
    if ('EnableDirectStream' in parsed) parsed.EnableDirectStream = true;
    return (typeof body === 'string' ? JSON.stringify(parsed) : parsed) as T;
  } catch (error) {
    diag('inject-mpv-profile-error', String(error));
    return body;
  }
}
