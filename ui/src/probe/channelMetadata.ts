// A channel's quality facts (one `channelMetadata` row per channel): read
// through two caches that any announcement of the table empties, and written
// by the player once a live channel has shown its picture.
import { desktopCommands } from '../bridge/windowObjects/desktopCommands';
import { db } from '../data/database';
import { dbEvents } from '../data/events';
import { logWarn } from '../common/logger';
import { formatAudioChannels, getQualityLabel } from './qualityLabels';

// A type, not an interface: the table accessor takes it as a plain row.
export type ChannelMetadataRow = {
  stream_id: string;
  source_id: string;
  resolution_width: number | null;
  resolution_height: number | null;
  fps: number | null;
  audio_channels: string | null;
  quality_label: string | null;
  video_bitrate_kbps: number | null;
  audio_bitrate_kbps: number | null;
  bitrate_kbps: number | null;
  last_updated: string | null;
};

/** What the player tells of the picture and sound it plays. */
export interface VideoMetadata {
  width: number;
  height: number;
  fps: number;
  audioChannels: number;
}

// Rows by stream id; null remembers a channel that has none, so that a guide
// row scrolled back into view does not ask again.
const byChannel = new Map<string, ChannelMetadataRow | null>();
const bySource = new Map<string, Map<string, ChannelMetadataRow>>();

// Counts the announcements, so that a read begun before one does not fill
// the emptied cache with what it found.
let generation = 0;

dbEvents.subscribe('channelMetadata', () => {
  generation++;
  byChannel.clear();
  bySource.clear();
});

/** Forgets one channel's cached row, or every channel's. */
export function clearMetadataCache(streamId?: string): void {
  if (streamId === undefined) byChannel.clear();
  else byChannel.delete(streamId);
}

// The reads asked for in one turn of the page go out as one statement: a
// guide page mounts dozens of badges at once.
let pending: Map<string, ((row: ChannelMetadataRow | null) => void)[]> | null = null;

async function readPending(asked: Map<string, ((row: ChannelMetadataRow | null) => void)[]>): Promise<void> {
  const begun = generation;
  let rows: ChannelMetadataRow[] = [];
  try {
    rows = (await db.channelMetadata.where('stream_id').anyOf([...asked.keys()]).toArray()) as unknown as ChannelMetadataRow[];
  } catch (error) {
    logWarn('[Metadata] Reading channel metadata failed:', String(error));
    for (const waiting of asked.values()) waiting.forEach((answer) => answer(null));
    return;
  }
  const found = new Map(rows.map((row) => [row.stream_id, row]));
  for (const [streamId, waiting] of asked) {
    const row = found.get(streamId) ?? null;
    if (generation === begun) byChannel.set(streamId, row);
    waiting.forEach((answer) => answer(row));
  }
}

/** The channel's row, or null when it has none or it cannot be read. */
export function getChannelMetadata(streamId: string, bypassCache = false): Promise<ChannelMetadataRow | null> {
  if (!bypassCache && byChannel.has(streamId)) return Promise.resolve(byChannel.get(streamId) ?? null);
  return new Promise((resolve) => {
    if (pending === null) {
      const asked = new Map<string, ((row: ChannelMetadataRow | null) => void)[]>();
      pending = asked;
      queueMicrotask(() => {
        pending = null;
        void readPending(asked);
      });
    }
    const waiting = pending.get(streamId) ?? [];
    waiting.push(resolve);
    pending.set(streamId, waiting);
  });
}

/** Every row of the given sources, by stream id. */
export async function getChannelMetadataBySource(sourceIds: readonly string[]): Promise<Map<string, ChannelMetadataRow>> {
  const begun = generation;
  const missing = [...new Set(sourceIds)].filter((id) => !bySource.has(id));
  const read = await Promise.all(
    missing.map(async (sourceId) => {
      const rows = (await db.channelMetadata.where('source_id').equals(sourceId).toArray()) as unknown as ChannelMetadataRow[];
      return [sourceId, new Map(rows.map((row) => [row.stream_id, row]))] as const;
    }),
  );
  const fresh = new Map(read);
  if (generation === begun) for (const [sourceId, rows] of read) bySource.set(sourceId, rows);
  const merged = new Map<string, ChannelMetadataRow>();
  for (const sourceId of sourceIds) {
    for (const [streamId, row] of fresh.get(sourceId) ?? bySource.get(sourceId) ?? []) merged.set(streamId, row);
  }
  return merged;
}

const numberOr = (value: unknown, fallback: number): number =>
  typeof value === 'number' && Number.isFinite(value) ? value : fallback;

/**
 * The sound channel count of the player's `audio-params`. mpv names the
 * layout in `channels` ("mono", "stereo", "5.1(side)") and counts it in
 * `channel-count`; reading the name as a number would call every stream
 * stereo. Two when the player says nothing.
 */
export function audioChannelCount(params: unknown): number {
  const fields = (params ?? {}) as { channels?: unknown; 'channel-count'?: unknown };
  if (typeof fields['channel-count'] === 'number' && fields['channel-count'] > 0) return fields['channel-count'];
  const channels = fields.channels;
  if (typeof channels === 'number' && channels > 0) return channels;
  if (typeof channels !== 'string') return 2;
  const name = channels.trim().toLowerCase();
  if (name === 'mono') return 1;
  if (name === 'stereo') return 2;
  const layout = /^(\d+)(?:\.(\d+))?/.exec(name);
  return layout === null ? 2 : Number(layout[1]) + Number(layout[2] ?? 0);
}

/** The playing picture's size, frame rate and channel count, or null when the player cannot say. */
export async function captureVideoMetadata(): Promise<VideoMetadata | null> {
  try {
    const [width, height, fps, audio] = await Promise.all(
      ['width', 'height', 'estimated-vf-fps', 'audio-params'].map((name) => desktopCommands.getProperty(name)),
    );
    return {
      width: numberOr(width, 0),
      height: numberOr(height, 0),
      fps: numberOr(fps, 0),
      audioChannels: audioChannelCount(audio),
    };
  } catch {
    return null;
  }
}

/** Writes what the player saw, keeping the bitrates a measured probe stored. */
export async function saveChannelMetadata(streamId: string, sourceId: string, facts: VideoMetadata): Promise<void> {
  const stored = await getChannelMetadata(streamId, true);
  const row: ChannelMetadataRow = {
    stream_id: streamId,
    source_id: sourceId,
    resolution_width: facts.width,
    resolution_height: facts.height,
    fps: facts.fps > 0 ? facts.fps : null,
    audio_channels: formatAudioChannels(facts.audioChannels),
    quality_label: getQualityLabel(facts.width, facts.height),
    video_bitrate_kbps: stored?.video_bitrate_kbps ?? null,
    audio_bitrate_kbps: stored?.audio_bitrate_kbps ?? null,
    bitrate_kbps: stored?.bitrate_kbps ?? null,
    last_updated: new Date().toISOString(),
  };
  await db.channelMetadata.put(row);
  byChannel.set(streamId, row);
}

export const CAPTURE_ATTEMPTS = 10;

/** The wait before attempt `i` (from 0): 1.5 s, then 1000 × 1.5^i ms. */
export function captureDelayMs(attempt: number): number {
  return attempt === 0 ? 1500 : 1000 * 1.5 ** attempt;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * Asks the player for the picture until it has one (a stream may take a
 * while to show its first frame), then saves it. `stillPlaying` tells whether
 * the channel is still the one in the player: once another has started, the
 * player's facts are no longer this channel's and the asking stops. Never
 * rejects: a failure is only logged.
 */
export async function captureAndSaveMetadata(
  streamId: string,
  sourceId: string,
  stillPlaying: () => boolean = () => true,
): Promise<void> {
  try {
    for (let attempt = 0; attempt < CAPTURE_ATTEMPTS; attempt++) {
      await sleep(captureDelayMs(attempt));
      if (!stillPlaying()) return;
      const facts = await captureVideoMetadata();
      if (!stillPlaying()) return;
      if (facts !== null && facts.width > 0) {
        await saveChannelMetadata(streamId, sourceId, facts);
        return;
      }
    }
  } catch (error) {
    logWarn(`[Metadata] Saving the stream facts of ${streamId} failed:`, String(error));
  }
}
