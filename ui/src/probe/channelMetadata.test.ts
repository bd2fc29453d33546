// The player's facts saved as a channel's badge (the waits between its
// attempts under fake timers) and the reads through the caches.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { db } from '../data/database';
import { useTestDatabase } from '../data/testing/testDatabase';
import { installFakeDesktop, removeFakeDesktop, type FakeDesktop } from '../epg/testing/fakeDesktop';
import {
  audioChannelCount,
  captureAndSaveMetadata,
  captureDelayMs,
  clearMetadataCache,
  getChannelMetadata,
  getChannelMetadataBySource,
  type ChannelMetadataRow,
} from './channelMetadata';

const handle = useTestDatabase();
let desktop: FakeDesktop;
// The player's properties as they are now; a missing one is refused.
let properties: Record<string, unknown>;

beforeEach(() => {
  clearMetadataCache();
  properties = {};
  desktop = installFakeDesktop((cmd, args) => {
    if (cmd !== 'mpv_get_property') return null;
    const name = String(args.name);
    if (!(name in properties)) throw `property unavailable: ${name}`;
    return properties[name];
  });
});
afterEach(() => {
  vi.useRealTimers();
  removeFakeDesktop();
});

const row = (fields: Partial<ChannelMetadataRow>): ChannelMetadataRow => ({
  stream_id: 'src_1', source_id: 'src', resolution_width: null, resolution_height: null, fps: null, audio_channels: null,
  quality_label: null, video_bitrate_kbps: null, audio_bitrate_kbps: null, bitrate_kbps: null, last_updated: null, ...fields,
});
const stored = async (id: string) => (await db.channelMetadata.get(id)) as unknown as ChannelMetadataRow | undefined;
const attempts = () => desktop.calls.filter((c) => c.cmd === 'mpv_get_property' && c.args.name === 'width').length;

describe('captureAndSaveMetadata', () => {
  it('waits 1.5 s, then 1000 × 1.5^i ms between attempts', () => {
    expect([0, 1, 2, 3, 9].map(captureDelayMs)).toEqual([1500, 1500, 2250, 3375, 1000 * 1.5 ** 9]);
  });

  it('asks until the picture has a width, then saves it over the stored bitrates', async () => {
    vi.useFakeTimers();
    await db.channelMetadata.put(row({ quality_label: '1080p', video_bitrate_kbps: 5000, audio_bitrate_kbps: 160, bitrate_kbps: 5200 }));
    properties = { width: 0, height: 0 };
    const done = captureAndSaveMetadata('src_1', 'src');
    await vi.advanceTimersByTimeAsync(1499);
    expect(attempts()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(attempts()).toBe(1);
    await vi.advanceTimersByTimeAsync(1500);
    expect(attempts()).toBe(2);
    properties = { width: 1280, height: 720, 'estimated-vf-fps': 50, 'audio-params': { channels: 6 } };
    await vi.advanceTimersByTimeAsync(2249);
    expect(attempts()).toBe(2);
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(attempts()).toBe(3);
    expect(await stored('src_1')).toMatchObject({
      resolution_width: 1280, resolution_height: 720, fps: 50, audio_channels: '5.1', quality_label: '720p',
      video_bitrate_kbps: 5000, audio_bitrate_kbps: 160, bitrate_kbps: 5200,
    });
    expect(handle.heard).toContainEqual({ tableName: 'channelMetadata', type: 'update' });
  });

  it('gives up after ten misses without writing or rejecting', async () => {
    vi.useFakeTimers();
    const done = captureAndSaveMetadata('src_1', 'src');
    await vi.advanceTimersByTimeAsync(120_000);
    await expect(done).resolves.toBeUndefined();
    expect(attempts()).toBe(10);
    expect(await stored('src_1')).toBeUndefined();
  });

  it('stops once another channel plays, so its picture is not saved under this one', async () => {
    vi.useFakeTimers();
    properties = { width: 1920, height: 1080 };
    let current = true;
    const done = captureAndSaveMetadata('src_1', 'src', () => current);
    current = false;
    await vi.advanceTimersByTimeAsync(2000);
    await done;
    expect(attempts()).toBe(0);
    expect(await stored('src_1')).toBeUndefined();
  });

  it('counts an unknown frame rate as none and two sound channels when the player names none', async () => {
    vi.useFakeTimers();
    properties = { width: 720, height: 576, 'estimated-vf-fps': null, 'audio-params': {} };
    const done = captureAndSaveMetadata('src_1', 'src');
    await vi.advanceTimersByTimeAsync(1500);
    await done;
    expect(await stored('src_1')).toMatchObject({ resolution_width: 720, fps: null, audio_channels: 'Stereo', quality_label: 'SD' });
  });
});

describe('audioChannelCount', () => {
  it.each([
    [{ channels: 'mono', 'channel-count': 1 }, 1],
    [{ channels: 'mono' }, 1],
    [{ channels: 'stereo' }, 2],
    [{ channels: '5.1(side)' }, 6],
    [{ channels: '7.1' }, 8],
    [{ channels: 6 }, 6],
    [{ channels: 'unknown' }, 2],
    [{}, 2],
    [null, 2],
  ])('%j has %s channels', (params, count) => expect(audioChannelCount(params)).toBe(count));
});

describe('the readers', () => {
  it('answer a channel from the cache until the table is announced', async () => {
    await db.channelMetadata.put(row({ quality_label: '720p' }));
    expect((await getChannelMetadata('src_1'))?.quality_label).toBe('720p');
    // Written past the table's accessor: nothing announced, the cache answers.
    await handle.t.connection.execute("UPDATE channelMetadata SET quality_label = '4K'");
    expect((await getChannelMetadata('src_1'))?.quality_label).toBe('720p');
    expect((await getChannelMetadata('src_1', true))?.quality_label).toBe('4K');
    db.events.notify('channelMetadata', 'update');
    await handle.t.connection.execute("UPDATE channelMetadata SET quality_label = 'SD'");
    expect((await getChannelMetadata('src_1'))?.quality_label).toBe('SD');
    expect(await getChannelMetadata('src_none')).toBeNull();
  });

  it('read whole sources into one map', async () => {
    await db.channelMetadata.bulkPut([
      row({ stream_id: 'a_1', source_id: 'a', quality_label: '4K' }),
      row({ stream_id: 'a_2', source_id: 'a', quality_label: 'SD' }),
      row({ stream_id: 'b_1', source_id: 'b', quality_label: '720p' }),
      row({ stream_id: 'c_1', source_id: 'c', quality_label: '1080p' }),
    ]);
    const found = await getChannelMetadataBySource(['a', 'b', 'missing']);
    expect([...found.keys()].sort()).toEqual(['a_1', 'a_2', 'b_1']);
    expect(found.get('b_1')?.quality_label).toBe('720p');
  });
});
