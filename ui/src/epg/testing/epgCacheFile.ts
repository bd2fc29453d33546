// A second database file standing in for a global link's whole-feed cache:
// the tables the desktop's cache job creates, and the SQL bridge's load of
// "sqlite:epg_cache_<id>.db" answered with it (other names fail, as a cache
// that was never written does).
import { onTestFinished, vi } from 'vitest';
import { Database } from '../../bridge/sql';
import { openTestConnection, type TestConnection } from '../../data/testing/sqliteConnection';
import { globalEpgCachePath } from '../reset';

export interface EpgCacheFile {
  connection: TestConnection;
  channel(id: string, displayName: string, iconUrl?: string): void;
  program(streamId: string, start: string, title: string, end?: string): void;
}

/** Opens a cache file for the link and routes its loads to it until the test ends; call it inside a test. */
export function openEpgCacheFile(linkId: string): EpgCacheFile {
  const connection = openTestConnection();
  connection.raw.exec(`CREATE TABLE epg_channels (id TEXT PRIMARY KEY, display_name TEXT, icon_url TEXT);
CREATE TABLE programs (id TEXT PRIMARY KEY, stream_id TEXT, title TEXT, subtitle TEXT, description TEXT, start TEXT, "end" TEXT);`);
  const load = vi.spyOn(Database, 'load').mockImplementation(async (path: string) => {
    if (path === globalEpgCachePath(linkId)) return connection as unknown as Database;
    throw new Error(`unable to open database file: ${path}`);
  });
  onTestFinished(() => {
    load.mockRestore();
    connection.dispose();
  });
  return {
    connection,
    channel: (id, displayName, iconUrl) =>
      connection.raw.prepare('INSERT INTO epg_channels (id, display_name, icon_url) VALUES (?, ?, ?)').run(id, displayName, iconUrl ?? null),
    program: (streamId, start, title, end = start) =>
      connection.raw
        .prepare('INSERT INTO programs (id, stream_id, title, start, "end") VALUES (?, ?, ?, ?, ?)')
        .run(`${streamId}_${start}`, streamId, title, start, end),
  };
}
