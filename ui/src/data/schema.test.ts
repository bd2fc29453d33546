// @vitest-environment node
import { afterEach, describe, expect, it } from 'vitest';
import { initSchema } from './schema';
import { openTestConnection, type TestConnection } from './testing/sqliteConnection';

const opened: TestConnection[] = [];
function connect(file?: string) {
  const connection = openTestConnection(file);
  opened.push(connection);
  return connection;
}
afterEach(() => {
  for (const connection of opened.splice(0).reverse()) connection.dispose();
});

const names = (c: TestConnection, type: string) =>
  (c.raw.prepare("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY name").all(type) as { name: string }[]).map((r) => r.name);
const columns = (c: TestConnection, table: string) =>
  (c.raw.prepare('SELECT name FROM pragma_table_info(?)').all(table) as { name: string }[]).map((r) => r.name);
const version = (c: TestConnection) => c.raw.pragma('user_version', { simple: true });
const schemaText = (c: TestConnection) =>
  c.raw.prepare("SELECT type, name, sql FROM sqlite_master ORDER BY type, name").all();

describe('a new database', () => {
  it('ends at version 32 with every table, index and view, in WAL mode', async () => {
    const c = connect();
    await initSchema(c);
    expect(version(c)).toBe(32);
    expect(c.raw.pragma('journal_mode', { simple: true })).toBe('wal');
    const tables = names(c, 'table');
    // 32 tables, and the programme search index with its four tables of its own.
    expect(tables).toHaveLength(37);
    expect(tables).toEqual(expect.arrayContaining(['channels', 'channel_categories', 'vod_history', 'episode_history', 'app_kv', 'programs_search']));
    expect(names(c, 'trigger')).toEqual(['programs_search_delete', 'programs_search_insert', 'programs_search_update']);
    expect(names(c, 'view')).toEqual(['channels_effective', 'programs_effective']);
    const indexes = names(c, 'index').filter((n) => n.startsWith('idx_'));
    expect(indexes).toHaveLength(58);
    expect(indexes).toContain('idx_vod_history_unique_media');
    expect(indexes).not.toContain('idx_vod_history_media');

    const channelColumns = columns(c, 'channels');
    expect(channelColumns).toHaveLength(29);
    expect(channelColumns.slice(-2)).toEqual(['fav_order', 'display_order']);
    const tails: [string, string[]][] = [
      ['categories', ['folder_id']],
      ['vodCategories', ['enabled', 'display_order']],
      ['local_entries', ['unavailable']],
      ['team_channel_links', ['priority']],
      ['playlist_category_links', ['folder_id']],
    ];
    for (const [table, tail] of tails) expect(columns(c, table).slice(-tail.length), table).toEqual(tail);
  });

  it('changes nothing when started a second time', async () => {
    const first = connect();
    await initSchema(first);
    const before = schemaText(first);
    first.raw.close();
    const second = connect(first.file);
    await initSchema(second);
    expect(schemaText(second)).toEqual(before);
    expect(second.log).not.toContain('PRAGMA user_version = 32');
  });

  it('is completed at a later start by one batch, after one read', async () => {
    const first = connect();
    await initSchema(first);
    first.raw.close();
    const second = connect(first.file);
    await initSchema(second);
    expect(second.log.map((sql) => sql.split(/\s+/).slice(0, 3).join(' '))).toEqual([
      'PRAGMA journal_mode =',
      "SELECT 'version' AS",
      'CREATE TABLE IF',
    ]);
    expect(second.log[2]).not.toContain('ALTER TABLE');
  });
});

describe('the programme search index', () => {
  const matches = (c: TestConnection, query: string) =>
    (c.raw.prepare('SELECT p.id FROM programs_search s JOIN programs p ON p.rowid = s.rowid WHERE programs_search MATCH ? ORDER BY p.id').all(query) as { id: string }[]).map((r) => r.id);
  const addProgram = (c: TestConnection, id: string, title: string, subtitle: string | null = null) =>
    c.raw.prepare('INSERT INTO programs (id, stream_id, title, subtitle, source_id) VALUES (?, ?, ?, ?, ?)').run(id, 'ch', title, subtitle, 's1');

  it('is built at the first start of a library that has programmes and no index, and follows the writes after', async () => {
    const first = connect();
    await initSchema(first);
    // As a library of an earlier release: no triggers, no index.
    first.raw.exec('DROP TRIGGER programs_search_insert; DROP TRIGGER programs_search_delete; DROP TRIGGER programs_search_update; DROP TABLE programs_search');
    addProgram(first, 'a', 'Вечерние новости');
    addProgram(first, 'b', 'Football', 'Премьер-лига');
    first.raw.close();

    const second = connect(first.file);
    await initSchema(second);
    expect(matches(second, '"новост"')).toEqual(['a']);
    expect(matches(second, '"ПРЕМЬЕР"')).toEqual(['b']);
    second.raw.prepare("UPDATE programs SET title = 'Утренние новости' WHERE id = 'b'").run();
    expect(matches(second, '"новост"')).toEqual(['a', 'b']);
    expect(matches(second, '"football"')).toEqual([]);
    second.raw.prepare("DELETE FROM programs WHERE id = 'a'").run();
    expect(matches(second, '"новост"')).toEqual(['b']);
    expect(second.raw.prepare("INSERT INTO programs_search (programs_search, rank) VALUES ('integrity-check', 1)").run()).toBeTruthy();
  });

  it('is built again at a start after a bulk write set its triggers aside and stopped', async () => {
    const first = connect();
    await initSchema(first);
    first.raw.exec('DROP TRIGGER programs_search_insert; DROP TRIGGER programs_search_delete; DROP TRIGGER programs_search_update');
    addProgram(first, 'late', 'Late Night Show');
    first.raw.close();
    const second = connect(first.file);
    await initSchema(second);
    expect(matches(second, '"night"')).toEqual(['late']);
    expect(names(second, 'trigger')).toHaveLength(3);
  });
});

describe('programs_effective', () => {
  function guide(sourceShift: number, channelShift: number | null) {
    const c = connect();
    return initSchema(c).then(() => {
      c.raw.prepare('INSERT INTO sourcesMeta (source_id, epg_timeshift_hours) VALUES (?, ?)').run('s1', sourceShift);
      if (channelShift !== null) c.raw.prepare('INSERT INTO epg_channel_overrides (stream_id, timeshift_hours) VALUES (?, ?)').run('s1_1', channelShift);
      c.raw.prepare('INSERT INTO programs (id, stream_id, title, start, "end", source_id) VALUES (?, ?, ?, ?, ?, ?)')
        .run('p1', 's1_1', 'News', '2024-03-01T10:00:00.000Z', '2024-03-01T11:00:00.000Z', 's1');
      return c;
    });
  }

  it.each([
    // source shift, channel shift, start, end
    [2, -0.5, '2024-03-01T11:30:00Z', '2024-03-01T12:30:00Z'],
    [-1.5, null, '2024-03-01T08:30:00Z', '2024-03-01T09:30:00Z'],
    [0.01, null, '2024-03-01T10:00:00Z', '2024-03-01T11:00:00Z'],
    [0, null, '2024-03-01T10:00:00.000Z', '2024-03-01T11:00:00.000Z'],
    [1, -1, '2024-03-01T10:00:00.000Z', '2024-03-01T11:00:00.000Z'],
  ])('source shift %s and channel shift %s give %s', async (source, channel, start, end) => {
    const c = await guide(source, channel);
    expect(c.raw.prepare('SELECT start, "end", raw_start FROM programs_effective').get()).toEqual({
      start,
      end,
      raw_start: '2024-03-01T10:00:00.000Z',
    });
  });

  it('hides deleted programmes and deleted custom ones, and shows custom ones unshifted', async () => {
    const c = await guide(2, null);
    const override = c.raw.prepare('INSERT INTO epg_program_overrides (id, stream_id, title, start, "end", is_deleted, is_custom) VALUES (?, ?, ?, ?, ?, ?, ?)');
    override.run('p1', 's1_1', null, null, null, 1, 0);
    override.run('c1', 's1_1', 'Mine', '2024-03-01T12:00:00Z', '2024-03-01T13:00:00Z', 0, 1);
    override.run('c2', 's1_1', 'Gone', '2024-03-01T14:00:00Z', '2024-03-01T15:00:00Z', 1, 1);
    expect(c.raw.prepare('SELECT id, title, start, raw_start, source_id, is_custom FROM programs_effective').all()).toEqual([
      { id: 'c1', title: 'Mine', start: '2024-03-01T12:00:00Z', raw_start: null, source_id: '', is_custom: 1 },
    ]);
  });
});

describe('migrations', () => {
  // The channel columns that every earlier release had.
  const OLD_CHANNELS = `CREATE TABLE channels (stream_id TEXT PRIMARY KEY, source_id TEXT, category_ids TEXT, name TEXT,
    epg_channel_id TEXT, direct_url TEXT, tv_archive INTEGER, tv_archive_duration INTEGER)`;

  async function at(versionNumber: number, setup: string[]) {
    const c = connect();
    c.raw.pragma('foreign_keys = OFF');
    for (const sql of setup) c.raw.exec(sql);
    c.raw.pragma(`user_version = ${versionNumber}`);
    c.raw.pragma('foreign_keys = ON');
    await initSchema(c);
    return c;
  }

  it('carries playlist channels of version 16 into the layout without the cascade', async () => {
    const c = await at(15, [
      OLD_CHANNELS,
      "INSERT INTO channels (stream_id, source_id) VALUES ('s1_1', 's1')",
      `CREATE TABLE playlist_individual_channels (id INTEGER PRIMARY KEY AUTOINCREMENT, playlist_id TEXT NOT NULL,
        stream_id TEXT NOT NULL, display_order INTEGER DEFAULT 0, added_at INTEGER NOT NULL, parent_category_id TEXT,
        FOREIGN KEY (stream_id) REFERENCES channels(stream_id) ON DELETE CASCADE)`,
      "INSERT INTO playlist_individual_channels (playlist_id, stream_id, display_order, added_at, parent_category_id) VALUES ('pl', 's1_1', 3, 100, 'cat9')",
    ]);
    expect(version(c)).toBe(32);
    expect(columns(c, 'playlist_individual_channels')).toEqual(['id', 'playlist_id', 'stream_id', 'parent_category_id', 'display_order', 'added_at']);
    c.raw.exec("DELETE FROM channels WHERE stream_id = 's1_1'");
    expect(c.raw.prepare('SELECT playlist_id, stream_id, parent_category_id, display_order, added_at FROM playlist_individual_channels').all()).toEqual([
      { playlist_id: 'pl', stream_id: 's1_1', parent_category_id: 'cat9', display_order: 3, added_at: 100 },
    ]);
  });

  it('keeps one history row per movie at version 30: the furthest watched, with the newest known poster', async () => {
    const c = await at(30, [
      `CREATE TABLE vod_history (id INTEGER PRIMARY KEY AUTOINCREMENT, media_id TEXT NOT NULL, media_type TEXT NOT NULL,
        source_id TEXT NOT NULL, title TEXT NOT NULL, watched_at INTEGER NOT NULL, progress_seconds INTEGER,
        total_duration INTEGER, poster_url TEXT, season_num INTEGER, episode_num INTEGER, episode_title TEXT)`,
      'CREATE INDEX idx_vod_history_media ON vod_history(media_id)',
      `INSERT INTO vod_history (media_id, media_type, source_id, title, watched_at, progress_seconds, poster_url) VALUES
        ('m1', 'movie', 's1', 'Film', 30, 0, 'old.jpg'), ('m1', 'movie', 's1', 'Film', 10, 120, 'new.jpg'),
        ('m1', 'movie', 's1', 'Film', 20, 120, NULL), ('m2', 'movie', 's1', 'Other', 5, 1, NULL)`,
    ]);
    expect(c.raw.prepare('SELECT media_id, watched_at, progress_seconds, poster_url FROM vod_history ORDER BY media_id').all()).toEqual([
      { media_id: 'm1', watched_at: 20, progress_seconds: 120, poster_url: 'old.jpg' },
      { media_id: 'm2', watched_at: 5, progress_seconds: 1, poster_url: null },
    ]);
    expect(names(c, 'index')).not.toContain('idx_vod_history_media');
  });

  it('adds the columns a database at version 31 lacks, and only those', async () => {
    const c = await at(31, [OLD_CHANNELS, `CREATE TABLE vodSeries (series_id TEXT PRIMARY KEY, source_id TEXT, name TEXT, category_ids TEXT, tmdb_id TEXT,
        popularity REAL, category_id TEXT, year TEXT)`]);
    expect(columns(c, 'channels')).toEqual(expect.arrayContaining(['alias', 'xtream_stream_id']));
    expect(columns(c, 'vodSeries').slice(7)).toEqual(['year', 'stream_icon', 'direct_url', 'rating_5based', '_stalker_raw_id']);
    const batch = c.log.find((sql) => sql.includes('CREATE TABLE IF NOT EXISTS categories')) ?? '';
    expect(batch).toContain('ALTER TABLE vodSeries ADD COLUMN stream_icon TEXT');
    expect(batch).not.toContain('ADD COLUMN year');
  });

  it('switches catch-up off for portal channels at version 20 only', async () => {
    const c = await at(20, [
      OLD_CHANNELS,
      `INSERT INTO channels (stream_id, source_id, direct_url, tv_archive, tv_archive_duration) VALUES
        ('a', 's', 'stalker_ch:1', 1, 3), ('b', 's', 'stalkerXch:1', 1, 3), ('c', 's', 'http://x/stalker_ch:', 1, 3)`,
    ]);
    expect(c.raw.prepare('SELECT stream_id, tv_archive, tv_archive_duration FROM channels ORDER BY stream_id').all()).toEqual([
      { stream_id: 'a', tv_archive: 0, tv_archive_duration: null },
      { stream_id: 'b', tv_archive: 1, tv_archive_duration: 3 },
      { stream_id: 'c', tv_archive: 1, tv_archive_duration: 3 },
    ]);
  });

  it('rebuilds the desktop-made DVR tables of a new database with their rows and defaults', async () => {
    const c = await at(0, [
      `CREATE TABLE dvr_schedules (id INTEGER PRIMARY KEY AUTOINCREMENT, source_id TEXT NOT NULL, channel_id TEXT NOT NULL,
        channel_name TEXT NOT NULL, program_title TEXT NOT NULL, scheduled_start INTEGER NOT NULL, scheduled_end INTEGER NOT NULL,
        start_padding_sec INTEGER DEFAULT 60, end_padding_sec INTEGER DEFAULT 300, status TEXT NOT NULL DEFAULT 'scheduled',
        series_match_title TEXT, recurrence TEXT, created_at INTEGER NOT NULL, started_at INTEGER, stream_url TEXT,
        FOREIGN KEY (source_id) REFERENCES dvr_schedules(id))`,
      `CREATE TABLE dvr_recordings (id INTEGER PRIMARY KEY AUTOINCREMENT, schedule_id INTEGER, file_path TEXT NOT NULL UNIQUE,
        filename TEXT NOT NULL, size_bytes INTEGER, channel_name TEXT NOT NULL, program_title TEXT NOT NULL,
        scheduled_start INTEGER, scheduled_end INTEGER, actual_start INTEGER NOT NULL, actual_end INTEGER,
        status TEXT NOT NULL DEFAULT 'recording', error_message TEXT, auto_delete_policy TEXT DEFAULT 'space_needed',
        created_at INTEGER NOT NULL, thumbnail_path TEXT, stream_type TEXT, reconnect_strategy TEXT, stop_reason TEXT,
        FOREIGN KEY (schedule_id) REFERENCES dvr_schedules(id) ON DELETE CASCADE)`,
      `INSERT INTO dvr_schedules (source_id, channel_id, channel_name, program_title, scheduled_start, scheduled_end, created_at, stream_url)
        VALUES ('s1', 'c1', 'One', 'Show', 100, 200, 50, 'http://x')`,
      `INSERT INTO dvr_recordings (schedule_id, file_path, filename, channel_name, program_title, actual_start, created_at, stream_type)
        VALUES (1, '/r/a.ts', 'a.ts', 'One', 'Show', 100, 50, 'hls')`,
    ]);
    expect(version(c)).toBe(32);
    expect(c.raw.prepare('SELECT id, status, start_padding_sec, stream_url FROM dvr_schedules').all()).toEqual([
      { id: 1, status: 'scheduled', start_padding_sec: 60, stream_url: null },
    ]);
    expect(columns(c, 'dvr_recordings')).toEqual(expect.arrayContaining(['duration_sec', 'keep_until', 'progress_seconds', 'last_watched_at']));
    expect(c.raw.prepare('SELECT schedule_id, file_path, progress_seconds, stream_type FROM dvr_recordings').all()).toEqual([
      { schedule_id: 1, file_path: '/r/a.ts', progress_seconds: 0, stream_type: 'hls' },
    ]);
    // The desktop's recorder writes these; a rebuild without them fails every stop it stores.
    expect(columns(c, 'dvr_recordings')).toEqual(expect.arrayContaining(['stream_type', 'reconnect_strategy', 'stop_reason']));
    expect(c.raw.prepare("SELECT COUNT(*) AS n FROM pragma_foreign_key_list('dvr_recordings')").get()).toEqual({ n: 0 });
    expect(c.raw.pragma('foreign_keys', { simple: true })).toBe(1);
  });

  it('gives up a rebuild whose rows do not fit, leaving the table and the version for the next start', async () => {
    const c = connect();
    c.raw.exec(`CREATE TABLE failover_group_members (id INTEGER PRIMARY KEY, group_id TEXT, stream_id TEXT, priority INTEGER);
      INSERT INTO failover_group_members VALUES (1, NULL, 's1_1', 0)`);
    c.raw.pragma('user_version = 16');
    const report = await initSchema(c);
    expect(report.failedSteps).toEqual([
      { version: 17, table: 'failover_group_members', error: expect.stringContaining('NOT NULL constraint failed') },
    ]);
    expect(version(c)).toBe(16);
    expect(columns(c, 'failover_group_members')).toEqual(['id', 'group_id', 'stream_id', 'priority']);
    expect(names(c, 'table')).not.toContain('failover_group_members__rebuilt');
  });

  it('starts a rebuild over when another connection wrote first, instead of giving it up', async () => {
    const c = connect();
    c.raw.exec(`CREATE TABLE failover_group_members (id INTEGER PRIMARY KEY, group_id TEXT, stream_id TEXT, priority INTEGER);
      INSERT INTO failover_group_members VALUES (1, 'g', 's1_1', 0)`);
    c.raw.pragma('user_version = 16');
    // The desktop's write lands between the rebuild's first read and its first write.
    let raced = false;
    const execute = c.execute.bind(c);
    c.execute = async (query, values) => {
      if (!raced && query.startsWith('DROP TABLE IF EXISTS "failover_group_members__rebuilt"')) {
        raced = true;
        throw new Error('database is locked');
      }
      return execute(query, values);
    };
    const report = await initSchema(c);
    expect(raced).toBe(true);
    expect(report.failedSteps).toEqual([]);
    expect(version(c)).toBe(32);
    const table = c.raw.prepare("SELECT sql FROM sqlite_master WHERE name = 'failover_group_members'").get() as { sql: string };
    expect(table.sql).toContain('stream_id TEXT NOT NULL UNIQUE');
  });

  it('keys feed channels by source at version 32, so sources sharing a feed keep a row each', async () => {
    const c = await at(31, [
      OLD_CHANNELS,
      'CREATE TABLE epg_channels (id TEXT PRIMARY KEY, display_name TEXT, icon_url TEXT, source_id TEXT)',
      "INSERT INTO epg_channels VALUES ('bbc.uk', 'BBC', '', 'a'), ('itv.uk', 'ITV', 'http://logo', 'a')",
    ]);
    expect(version(c)).toBe(32);
    c.raw.exec("INSERT INTO epg_channels (id, display_name, icon_url, source_id) VALUES ('bbc.uk', 'BBC One', '', 'b')");
    expect(c.raw.prepare('SELECT source_id, id, display_name, icon_url FROM epg_channels ORDER BY source_id, id').all()).toEqual([
      { source_id: 'a', id: 'bbc.uk', display_name: 'BBC', icon_url: '' },
      { source_id: 'a', id: 'itv.uk', display_name: 'ITV', icon_url: 'http://logo' },
      { source_id: 'b', id: 'bbc.uk', display_name: 'BBC One', icon_url: '' },
    ]);
    expect(names(c, 'index')).toEqual(expect.arrayContaining(['idx_epg_channels_source', 'idx_epg_channels_name']));
  });

  it('merges the rows of a table an earlier release left half-way, on the columns both share', async () => {
    const c = await at(31, [
      `CREATE TABLE _old_custom_group_channels_v17 (id INTEGER PRIMARY KEY, group_id TEXT NOT NULL, stream_id TEXT NOT NULL,
        display_order INTEGER, legacy TEXT)`,
      "INSERT INTO _old_custom_group_channels_v17 VALUES (7, 'g1', 's1_1', 2, 'x')",
      OLD_CHANNELS,
      "INSERT INTO channels (stream_id, source_id) VALUES ('s1_1', 's1')",
      'CREATE TABLE custom_groups (group_id TEXT PRIMARY KEY, name TEXT NOT NULL, display_order INTEGER, created_at INTEGER)',
      "INSERT INTO custom_groups VALUES ('g1', 'Group', 0, 0)",
      // A leftover that cannot be merged (no place for its NOT NULL-less rows) stays untouched.
      'CREATE TABLE old_playlist_category_links (id INTEGER PRIMARY KEY, playlist_id TEXT, source_id TEXT)',
      "INSERT INTO old_playlist_category_links VALUES (1, 'pl', 's1')",
    ]);
    expect(c.raw.prepare('SELECT id, group_id, stream_id, display_order, added_at FROM custom_group_channels').all()).toEqual([
      { id: 7, group_id: 'g1', stream_id: 's1_1', display_order: 2, added_at: null },
    ]);
    const tables = names(c, 'table');
    expect(tables).not.toContain('_old_custom_group_channels_v17');
    expect(tables).toContain('old_playlist_category_links');
  });

  it('removes orphan and duplicate group members at start', async () => {
    const c = connect();
    await initSchema(c);
    c.raw.exec(`INSERT INTO channels (stream_id, source_id) VALUES ('a', 's');
      INSERT INTO custom_groups (group_id, name) VALUES ('g', 'G');
      INSERT INTO custom_group_channels (id, group_id, stream_id) VALUES (1, 'g', 'a'), (2, 'g', 'a'), (3, 'g', 'gone'), (4, 'nogroup', 'a');`);
    await initSchema(c);
    expect(c.raw.prepare('SELECT id FROM custom_group_channels').all()).toEqual([{ id: 1 }]);
  });
});

describe('a library opening that fails', () => {
  it('is tried again by the next operation instead of closing the library for the run', async () => {
    const { db } = await import('./database');
    const connection = openTestConnection();
    let attempts = 0;
    // The first opening meets a column another creator added half-way, as at a start beside the desktop.
    const opened = db.open(async () => {
      attempts += 1;
      if (attempts === 1) throw new Error('duplicate column name: unavailable');
      return connection;
    });
    await expect(opened).rejects.toThrow('duplicate column name');
    await expect(db.query('SELECT count(*) AS n FROM channels')).resolves.toEqual([{ n: 0 }]);
    expect(attempts).toBe(2);
    connection.close();
  });
});
