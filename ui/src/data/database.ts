// `db`: the page's one handle on the library database. Every accessor waits for
// the opening (load, pragmas, schema), so nothing runs against an old layout.
import { invoke } from '../bridge';
import { Database, type SqlConnection, type SqlValue } from '../bridge/sql';
import { dbEvents, type DbEventBus } from './events';
import { initSchema, type SchemaReport } from './schema';
import { inTransaction, SqliteTable, type BulkInsertRequest, type TableContext } from './table';
import { backfillChannelCategoryLinks } from './tableRules';
import { errorText, Mutex } from './writeQueue';
import type { Row } from './encoding';

export const DATABASE_PATH = 'sqlite:zelmo.db';


const CHECKPOINT_MODES = new Set(['PASSIVE', 'FULL', 'RESTART', 'TRUNCATE']);

export interface OpenOptions {
  /** Sends a chunk to the desktop's bulk_insert command. */
  bulkInsert?: (request: BulkInsertRequest) => Promise<unknown>;
  events?: DbEventBus;
}

// Every handle of the page on the library shares the desktop's one connection,
// so two schema runs at once (a handle opening again after a failure, or a
// second handle of the same page) would interleave their statements inside
// each other's savepoints. The queue lives on the page's global object so that
// it holds across separately bundled copies of this module.
const SCHEMA_QUEUE = '__zelmoLibrarySchemaQueue';
function oneSchemaRunAtATime<T>(run: () => Promise<T>): Promise<T> {
  const holder = globalThis as unknown as Record<string, Promise<unknown> | undefined>;
  const turn = (holder[SCHEMA_QUEUE] ?? Promise.resolve()).then(run, run);
  holder[SCHEMA_QUEUE] = turn.catch(() => undefined);
  return turn;
}

export class SqliteDatabase {
  readonly writeQueue = new Mutex();
  events: DbEventBus = dbEvents;
  dbPromise: Promise<SqlConnection> | null = null;
  protected bulkInsertCall: (request: BulkInsertRequest) => Promise<unknown> = (request) =>
    invoke('bulk_insert', { request });

  /** The open connection; the first caller starts the opening. */
  connection(): Promise<SqlConnection> {
    this.dbPromise ??= this.opening(this.openConnection());
    return this.dbPromise;
  }

  /**
   * A failed opening is not kept: its callers get its error, and the next
   * operation opens again. At start the desktop (and, in tests, a second page
   * handle) creates tables beside ours, and a schema step that met such a write
   * half-way succeeds when run again; one bad moment must not leave the library
   * closed until the program restarts.
   */
  protected opening(attempt: Promise<SqlConnection>): Promise<SqlConnection> {
    attempt.catch(() => {
      if (this.dbPromise === attempt) this.dbPromise = null;
    });
    return attempt;
  }

  protected openConnection(): Promise<SqlConnection> {
    return Database.load(DATABASE_PATH);
  }

  async execute(sql: string, values: readonly SqlValue[] = []): Promise<void> {
    await (await this.connection()).execute(sql, values);
  }

  async query<T = Row>(sql: string, values: readonly SqlValue[] = []): Promise<T[]> {
    return (await this.connection()).select<T>(sql, values);
  }

  /**
   * Runs `fn` as one transaction (BEGIN IMMEDIATE ... COMMIT, ROLLBACK on failure)
   * with the write queue held, so no other write of the page lands inside it.
   * `fn` works on the connection it is given; table accessors would wait for
   * the queue and must not be used inside.
   */
  transaction<T>(fn: (connection: SqlConnection) => Promise<T>): Promise<T> {
    return this.writeQueue.run(async () => {
      const connection = await this.connection();
      return inTransaction(connection, () => fn(connection));
    });
  }

  /** Holds the write queue for statements that cannot run in a transaction (VACUUM). */
  exclusive<T>(fn: (connection: SqlConnection) => Promise<T>): Promise<T> {
    return this.writeQueue.run(async () => fn(await this.connection()));
  }

  async checkpoint(mode = 'PASSIVE'): Promise<void> {
    if (!CHECKPOINT_MODES.has(mode)) throw new Error(`unknown checkpoint mode: ${mode}`);
    await this.execute(`PRAGMA wal_checkpoint(${mode})`);
  }

  protected tableContext(): TableContext {
    // Read through the database at each use, so that open() can swap the bus or the command.
    const database = this;
    return {
      connection: () => database.connection(),
      writeQueue: database.writeQueue,
      get events() {
        return database.events;
      },
      bulkInsert: (request) => database.bulkInsertCall(request),
      warn: (message) => console.warn(message),
    };
  }
}

export class AppDatabase extends SqliteDatabase {
  /** The channel category links backfill started by the last opening. */
  backfill: Promise<void> = Promise.resolve();
  /** What the last opening could not do to the layout. */
  schemaReport: SchemaReport = { failedSteps: [] };

  private loader: () => Promise<SqlConnection> = () => Database.load(DATABASE_PATH);

  /**
   * Opens the database through `loader` (the desktop's SQL plugin unless given)
   * and points every accessor at it. Rejects when the load, a pragma or the
   * schema fails; the next operation then opens again.
   */
  open(loader?: () => Promise<SqlConnection>, options: OpenOptions = {}): Promise<SqlConnection> {
    if (loader !== undefined) this.loader = loader;
    if (options.bulkInsert !== undefined) this.bulkInsertCall = options.bulkInsert;
    if (options.events !== undefined) this.events = options.events;
    this.dbPromise = this.opening(this.openConnection());
    return this.dbPromise;
  }

  protected override async openConnection(): Promise<SqlConnection> {
    const connection = await this.loader();
    this.schemaReport = await oneSchemaRunAtATime(() => initSchema(connection));
    this.backfill = backfillChannelCategoryLinks(connection, this.events).catch((error: unknown) =>
      console.warn(`[db] channel category backfill failed: ${errorText(error)}`),
    );
    return connection;
  }

  private readonly ctx = this.tableContext();
  readonly channels = new SqliteTable('channels', 'stream_id', this.ctx);
  readonly categories = new SqliteTable('categories', 'category_id', this.ctx);
  readonly sourcesMeta = new SqliteTable('sourcesMeta', 'source_id', this.ctx);
  readonly prefs = new SqliteTable('prefs', 'key', this.ctx);
  readonly programs = new SqliteTable('programs', 'id', this.ctx);
  readonly epgChannels = new SqliteTable('epg_channels', ['source_id', 'id'], this.ctx);
  readonly vodMovies = new SqliteTable('vodMovies', 'stream_id', this.ctx);
  readonly vodSeries = new SqliteTable('vodSeries', 'series_id', this.ctx);
  readonly vodEpisodes = new SqliteTable('vodEpisodes', 'id', this.ctx);
  readonly vodCategories = new SqliteTable('vodCategories', 'category_id', this.ctx);
  readonly vodMetadataOverrides = new SqliteTable('vod_metadata_overrides', 'override_key', this.ctx);
  readonly channelMetadata = new SqliteTable('channelMetadata', 'stream_id', this.ctx);
  readonly dvrSchedules = new SqliteTable('dvr_schedules', 'id', this.ctx);
  readonly dvrRecordings = new SqliteTable('dvr_recordings', 'id', this.ctx);
  readonly dvrSettings = new SqliteTable('dvr_settings', 'key', this.ctx);
  readonly watchlist = new SqliteTable('watchlist', 'id', this.ctx);
  readonly customGroups = new SqliteTable('custom_groups', 'group_id', this.ctx);
  readonly customGroupChannels = new SqliteTable('custom_group_channels', 'id', this.ctx);
  readonly epgChannelOverrides = new SqliteTable('epg_channel_overrides', 'stream_id', this.ctx);
  readonly epgProgramOverrides = new SqliteTable('epg_program_overrides', 'id', this.ctx);
  readonly vodHistory = new SqliteTable('vod_history', 'id', this.ctx);
  readonly episodeHistory = new SqliteTable('episode_history', 'id', this.ctx);
  readonly failoverGroups = new SqliteTable('failover_groups', 'group_id', this.ctx);
  readonly failoverGroupMembers = new SqliteTable('failover_group_members', 'id', this.ctx);
  readonly customPlaylists = new SqliteTable('custom_playlists', 'playlist_id', this.ctx);
  readonly playlistCategoryLinks = new SqliteTable('playlist_category_links', 'id', this.ctx);
  readonly playlistIndividualChannels = new SqliteTable('playlist_individual_channels', 'id', this.ctx);
  readonly categoryFolders = new SqliteTable('category_folders', 'folder_id', this.ctx);
  readonly appKv = new SqliteTable('app_kv', 'key', this.ctx);
  readonly teamChannelLinks = new SqliteTable('team_channel_links', 'id', this.ctx);
  readonly localEntries = new SqliteTable('local_entries', 'id', this.ctx);
}

/** The page's library database. */
export const db = new AppDatabase();

/** Opens the library database through the desktop; called once at start. */
export async function initDatabase(): Promise<SchemaReport> {
  await db.connection();
  return db.schemaReport;
}
