// The page's capability probe answers "probably" for what our player plays,
// so the web client chooses direct playback instead of a transcode.

const VIDEO = ['x-matroska', 'mkv', 'mp4', 'webm', 'avi', 'quicktime', 'x-msvideo', 'x-ms-wmv', 'mpeg', 'mp2t'];
const AUDIO = ['x-matroska', 'mkv', 'mp4', 'webm', 'aac', 'mp3', 'opus', 'ogg', 'flac', 'wav', 'vnd.dlna.adts', 'ac3', 'eac3', 'dts', 'truehd'];
const CODECS = ['hevc', 'hvc1', 'hev1', 'av01', 'vp9', 'vp8', 'h264', 'avc1', 'dts', 'truehd', 'ac-3', 'ec-3', 'opus', 'flac'];

export function playsDirectly(type: unknown): boolean {
  if (typeof type !== 'string') return false;
  const text = type.toLowerCase().trim();
  const [essence, ...parameters] = text.split(';');
  const [kind, subtype] = essence.trim().split('/');
  if (kind === 'video' && VIDEO.includes(subtype)) return true;
  if (kind === 'audio' && AUDIO.includes(subtype)) return true;
  const codecs = parameters.map((part) => part.trim()).find((part) => part.startsWith('codecs='));
  if (!codecs) return false;
  const names = codecs.slice('codecs='.length).replace(/["']/g, '').split(',');
  return names.some((name) => CODECS.includes(name.trim().split('.')[0]));
}

type CanPlayType = ((this: HTMLMediaElement, type: string) => CanPlayTypeResult) & { __zelmoPatched?: boolean };

export function patchCanPlayType(): void {
  const proto = HTMLMediaElement.prototype as unknown as { canPlayType: CanPlayType };
  const original = proto.canPlayType;
  if (original.__zelmoPatched) return;
  const replacement: CanPlayType = function (this: HTMLMediaElement, type: string) {
    try {
      if (playsDirectly(type)) return 'probably';
    } catch {
      // fall back to the engine's own answer
    }
    return original.call(this, type);
  };
  replacement.__zelmoPatched = true;
  proto.canPlayType = replacement;
}
