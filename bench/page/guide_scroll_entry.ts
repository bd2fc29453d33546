// What the guide scroll benchmark writes inside the interface's page: 10,000
// channels of one enabled source and 48 half-hour programmes a day for each,
// from 12 hours before the current hour to 12 hours after it. With a logo
// address, every channel's logo is a picture of that server on this machine.
import { replacePrograms, upsertCategories, upsertChannels, type BulkProgramRow } from '../../ui/src/data/nativeBulkOps';
import { makeCategories, makeChannels } from './page_entry';

const SOURCE = 'src1';
const SLOT_MS = 30 * 60_000;
const HOUR_MS = 3_600_000;

export async function fill(channelCount: number, perDay: number, logoBase?: string): Promise<{ channels: number; programs: number }> {
  await window.storage!.saveSource({ id: SOURCE, name: 'Bench', type: 'm3u', url: 'http://127.0.0.1:9/none.m3u', enabled: true } as never);
  const channels = makeChannels(channelCount).map((c) => (logoBase === undefined ? c : { ...c, stream_icon: `${logoBase}/${c.stream_id}.png` }));
  await upsertCategories(makeCategories());
  const written = await upsertChannels(channels);
  const first = Math.floor(Date.now() / HOUR_MS) * HOUR_MS - 12 * HOUR_MS;
  const slot = (24 * HOUR_MS) / perDay || SLOT_MS;
  const rows: BulkProgramRow[] = [];
  for (const channel of channels) {
    for (let p = 0; p < perDay; p++) {
      const start = first + p * slot;
      rows.push({
        id: `${channel.stream_id}_${p}`,
        stream_id: channel.stream_id,
        title: `${channel.name} programme ${p}`,
        description: `Programme ${p} of ${channel.name}, a description of the usual length for a guide entry.`,
        start: new Date(start).toISOString(),
        end: new Date(start + slot).toISOString(),
        source_id: SOURCE,
      });
    }
  }
  const programs = (await replacePrograms(SOURCE, rows)).inserted;
  return { channels: written.inserted, programs };
}
