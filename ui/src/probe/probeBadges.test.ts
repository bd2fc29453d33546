// Probe results saved as badge rows on the real schema, through the bulk
// command when the desktop takes it and row by row when it does not.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { db } from '../data/database';
import { useTestDatabase } from '../data/testing/testDatabase';
import { installFakeDesktop, removeFakeDesktop, type FakeDesktop } from '../epg/testing/fakeDesktop';
import type { ChannelMetadataRow } from './channelMetadata';
import { saveProbeBadges, type ProbeResult } from './probeBadges';

const handle = useTestDatabase();
let desktop: FakeDesktop;
let refuseBulk = false;

const COLUMNS = [
  'stream_id', 'source_id', 'resolution_width', 'resolution_height', 'fps', 'audio_channels', 'quality_label',
  'video_bitrate_kbps', 'audio_bitrate_kbps', 'bitrate_kbps', 'last_updated',
] as const;

// The desktop's upsert: a stored value stays where the new row has null,
// except for the source and the time.
function desktopUpsert(items: ChannelMetadataRow[]) {
  const kept = (c: string) => (c === 'source_id' || c === 'last_updated' ? `excluded.${c}` : `COALESCE(excluded.${c}, channelMetadata.${c})`);
  const statement = handle.t.connection.raw.prepare(
    `INSERT INTO channelMetadata (${COLUMNS.join(', ')}) VALUES (${COLUMNS.map(() => '?').join(', ')})
     ON CONFLICT(stream_id) DO UPDATE SET ${COLUMNS.slice(1).map((c) => `${c} = ${kept(c)}`).join(', ')}`,
  );
  for (const item of items) statement.run(...COLUMNS.map((c) => item[c]));
}

beforeEach(() => {
  refuseBulk = false;
  desktop = installFakeDesktop((cmd, args) => {
    if (cmd !== 'bulk_upsert_channel_metadata') return null;
    if (refuseBulk) throw 'Bulk upsert channel metadata failed: database is locked';
    desktopUpsert(args.items as ChannelMetadataRow[]);
    return JSON.stringify({ inserted: 1, updated: 0, deleted: 0, duration_ms: 0 });
  });
});
afterEach(() => removeFakeDesktop());

const alive = (id: string, fields: Partial<ProbeResult>): ProbeResult => ({
  stream_id: id, source_id: 'src', name: id, url: `http://127.0.0.1/${id}.ts`, status: 'alive', latency_ms: 40, ...fields,
});
const stored = async (id: string) => (await db.channelMetadata.get(id)) as unknown as ChannelMetadataRow | undefined;

describe('saveProbeBadges', () => {
  it('writes a row per alive result with a fact, filling what the probe left out', async () => {
    const written = await saveProbeBadges([
      alive('src_720', { resolution: '720p' }),
      alive('src_fps', { fps: 25 }),
      alive('src_sized', { width: 1920, height: 800, audio_channels: '5.1', video_bitrate_kbps: 4499.6, audio_bitrate_kbps: 128 }),
      alive('src_latency', {}),
      { ...alive('src_dead', { quality_label: '1080p' }), status: 'dead' },
    ]);
    expect(written).toBe(3);
    expect(desktop.calls.filter((c) => c.cmd === 'bulk_upsert_channel_metadata')).toHaveLength(1);
    expect(await stored('src_720')).toMatchObject({ resolution_width: 1280, resolution_height: 720, quality_label: '720p', audio_channels: 'Stereo' });
    expect(await stored('src_fps')).toMatchObject({ resolution_width: null, resolution_height: null, fps: 25, quality_label: 'SD', audio_channels: 'Stereo', bitrate_kbps: null });
    expect(await stored('src_sized')).toMatchObject({ quality_label: '1080p', video_bitrate_kbps: 4500, audio_bitrate_kbps: 128, bitrate_kbps: 4628 });
    expect(await stored('src_latency')).toBeUndefined();
    expect(await stored('src_dead')).toBeUndefined();
    expect(handle.heard).toContainEqual({ tableName: 'channelMetadata', type: 'update' });
  });

  it('writes nothing and sends nothing without a fact', async () => {
    expect(await saveProbeBadges([alive('src_1', {}), { ...alive('src_2', { fps: 50 }), status: 'geoblocked' }])).toBe(0);
    expect(desktop.calls).toHaveLength(0);
  });

  it.each([
    ['the bulk command', false],
    ['the row-by-row writes after a refused bulk command', true],
  ])('keeps the bitrates of an earlier measured probe through %s', async (_, refuse) => {
    await saveProbeBadges([alive('src_1', { quality_label: '1080p', video_bitrate_kbps: 5200, audio_bitrate_kbps: 192, bitrate_kbps: 5400 })]);
    refuseBulk = refuse;
    expect(await saveProbeBadges([alive('src_1', { quality_label: '720p', fps: 50, audio_channels: '5.1' })])).toBe(1);
    expect(await stored('src_1')).toMatchObject({
      quality_label: '720p', fps: 50, audio_channels: '5.1', video_bitrate_kbps: 5200, audio_bitrate_kbps: 192, bitrate_kbps: 5400,
    });
  });
});
