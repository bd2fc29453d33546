// Rows of the library for the tests of the EPG editors' operations, written
// straight into the test database's file.
import type { TestDatabase } from '../../data/testing/testDatabase';

export interface OverrideColumns {
  epg?: string | null;
  icon?: string | null;
  background?: string | null;
  padding?: string | null;
  shift?: number | null;
  pin?: string | null;
  byAlias?: number | null;
  locked?: number;
}

export function guideRows(database: () => TestDatabase) {
  const run = (sql: string, ...values: unknown[]) => database().connection.raw.prepare(sql).run(...values);
  const all = <T>(sql: string, ...values: unknown[]) => database().connection.raw.prepare(sql).all(...values) as T[];
  return {
    run,
    all,
    channel: (streamId: string, source: string, epgId: string | null = null, name = streamId) =>
      run('INSERT INTO channels (stream_id, source_id, name, epg_channel_id) VALUES (?, ?, ?, ?)', streamId, source, name, epgId),
    override: (streamId: string, o: OverrideColumns) =>
      run(
        `INSERT INTO epg_channel_overrides (stream_id, epg_channel_id, stream_icon, logo_background, logo_padding, timeshift_hours,
           epg_source_id, match_by_alias, logo_locked) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)`,
        streamId, o.epg ?? null, o.icon ?? null, o.background ?? null, o.padding ?? null, o.shift ?? null, o.pin ?? null,
        o.byAlias ?? null, o.locked ?? 0,
      ),
    program: (streamId: string, start: string, title = `${streamId} at ${start}`, source = 's1', end = start) =>
      run('INSERT INTO programs (id, stream_id, title, start, "end", source_id) VALUES (?, ?, ?, ?, ?, ?)', `${streamId}_${start}`, streamId, title, start, end, source),
    /** stream_id → titles of its programmes, by start. */
    titles: (streamId: string) => all<{ title: string }>('SELECT title FROM programs WHERE stream_id = ? ORDER BY start', streamId).map((r) => r.title),
    overrideRow: (streamId: string) => all<Record<string, unknown>>('SELECT * FROM epg_channel_overrides WHERE stream_id = ?', streamId)[0] ?? null,
  };
}
