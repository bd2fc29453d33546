// A library on the real schema for the phone remote's tests and benchmark:
// sources with categories, channels (some favourites, a run of look-alike
// names for the search limits and LIKE escapes) and two programmes a channel.
import { db } from '../../data/database';
import type { TestDatabase } from '../../data/testing/testDatabase';

export const MINUTE = 60_000;

export interface LibraryShape {
  sources: number;
  categoriesPerSource: number;
  channels: number;
  /** Programmes per channel (the current one and those after it). */
  programmesPerChannel: number;
}

export const SOURCES = ['s1', 's2', 's3'];

export function installSources(ids: readonly string[]) {
  const data = ids.map((id, index) => ({ id, name: `Source ${index + 1}`, display_order: index }));
  window.storage = { getSources: async () => ({ success: true, data }), updateSettings: async () => ({ success: true }) } as unknown as typeof window.storage;
}

export const categoryId = (source: string, index: number) => `${source}_cat${index}`;

/**
 * Channel n of source s is `${s}_${n}`, in category n mod categoriesPerSource.
 * Its current programme started 35 minutes before `now` and has 125 minutes
 * left; each next one follows it for an hour.
 */
export async function fillLibrary(t: TestDatabase, shape: LibraryShape, now: number, named: readonly { stream_id: string; name: string; source_id?: string; [column: string]: unknown }[] = []) {
  const sources = Array.from({ length: shape.sources }, (_, i) => `s${i + 1}`);
  installSources(sources);
  await db.categories.bulkPut(
    sources.flatMap((source) =>
      Array.from({ length: shape.categoriesPerSource }, (_, i) => ({
        category_id: categoryId(source, i), category_name: `Category ${i}`, source_id: source, display_order: shape.categoriesPerSource - i,
      }))),
  );
  const perSource = Math.ceil((shape.channels - named.length) / shape.sources);
  const channels: Record<string, unknown>[] = [];
  for (let n = 0; channels.length < shape.channels - named.length; n++) {
    const source = sources[Math.floor(n / perSource) % sources.length];
    channels.push({
      stream_id: `${source}_${n}`, source_id: source, name: `Channel ${String(n).padStart(5, '0')}`,
      category_ids: [categoryId(source, n % shape.categoriesPerSource)], direct_url: `http://127.0.0.1:9/${n}`, channel_num: n + 1,
    });
  }
  await db.channels.bulkPut([...channels, ...named.map((c) => ({ source_id: 's1', category_ids: [categoryId('s1', 0)], ...c }))]);
  const all = [...channels.map((c) => c.stream_id as string), ...named.map((c) => c.stream_id)];
  const insert = t.connection.raw.prepare('INSERT INTO programs (id, stream_id, title, start, "end", description, source_id) VALUES (?, ?, ?, ?, ?, ?, ?)');
  const iso = (ms: number) => new Date(ms).toISOString();
  t.connection.raw.transaction(() => {
    for (const streamId of all) {
      let start = now - 35 * MINUTE;
      let end = now + 125 * MINUTE;
      for (let p = 0; p < shape.programmesPerChannel; p++) {
        insert.run(`${streamId}_p${p}`, streamId, p === 0 ? `Now on ${streamId}` : `Later ${p} on ${streamId}`, iso(start), iso(end), 'About it', streamId.split('_')[0]);
        start = end;
        end = start + 60 * MINUTE;
      }
    }
  })();
}
