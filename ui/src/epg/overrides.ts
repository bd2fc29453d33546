// The user's per-channel guide settings: another EPG id, another logo and its
// styling, a time shift, a feed pin, matching by alias and the logo lock, one
// `epg_channel_overrides` row per channel. The EPG editor, the logo editor and
// the automatic matcher read and write them here.
import type { SqlConnection } from '../bridge/sql';
import { db } from '../data/database';
import { dbEvents } from '../data/events';

export interface EpgOverrideRecord {
  stream_id: string;
  epg_channel_id?: string | null;
  stream_icon?: string | null;
  logo_background?: string | null;
  logo_padding?: string | null;
  timeshift_hours?: number | null;
  epg_source_id?: string | null;
  match_by_alias?: boolean | null;
  logo_locked?: boolean | null;
}

/** The fields of an override other than its EPG id, as a match found them (so that the match can be undone). */
export interface OverrideFields {
  streamIcon: string | null;
  timeshiftHours: number | null;
  logoBackground: string | null;
  logoPadding: string | null;
  feedSourceId: string | null;
  matchByAlias: true | null;
  logoLocked: true | null;
}

export interface LogoStyleChange {
  streamId: string;
  /** "auto" means the default; absent keeps the stored style. */
  logoBackground?: string | null;
  /** Absent keeps the stored padding. */
  logoPadding?: string | null;
}

export interface OverrideListEntry {
  streamId: string;
  channelName: string;
  sourceId: string;
  epgChannelId: string | null;
  feedRef: string | null;
  matchByAlias: boolean;
}

const COLUMNS = [
  'stream_id', 'epg_channel_id', 'stream_icon', 'logo_background', 'logo_padding', 'timeshift_hours', 'epg_source_id',
  'match_by_alias', 'logo_locked',
] as const;

const filledText = (value: unknown): string | null => (typeof value === 'string' && value.trim() !== '' ? value : null);
const isTrue = (value: unknown) => value === true || value === 1 || value === '1' || value === 'true';
const shiftOf = (value: unknown): number | null => {
  const hours = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(hours) && hours !== 0 ? hours : null;
};

/** The prior fields of a row that joins the override with the override_… column names. */
export function readOverrideFields(row: Record<string, unknown> | null | undefined): OverrideFields {
  return {
    streamIcon: filledText(row?.override_stream_icon),
    timeshiftHours: shiftOf(row?.override_timeshift_hours),
    logoBackground: filledText(row?.override_logo_background),
    logoPadding: filledText(row?.override_logo_padding),
    feedSourceId: filledText(row?.override_epg_source_id),
    matchByAlias: isTrue(row?.match_by_alias) ? true : null,
    logoLocked: isTrue(row?.override_logo_locked) ? true : null,
  };
}

function fromRow(row: Record<string, unknown>): EpgOverrideRecord {
  return {
    stream_id: String(row.stream_id),
    epg_channel_id: (row.epg_channel_id as string | null | undefined) ?? null,
    stream_icon: (row.stream_icon as string | null | undefined) ?? null,
    logo_background: (row.logo_background as string | null | undefined) ?? null,
    logo_padding: (row.logo_padding as string | null | undefined) ?? null,
    timeshift_hours: typeof row.timeshift_hours === 'number' ? row.timeshift_hours : null,
    epg_source_id: (row.epg_source_id as string | null | undefined) ?? null,
    match_by_alias: row.match_by_alias === null || row.match_by_alias === undefined ? null : isTrue(row.match_by_alias),
    logo_locked: row.logo_locked === null || row.logo_locked === undefined ? null : isTrue(row.logo_locked),
  };
}

/** Every column of the record, absent ones as null, so that an INSERT OR REPLACE writes the whole row. */
function fullRow(record: EpgOverrideRecord): Record<(typeof COLUMNS)[number], unknown> {
  const row = {} as Record<(typeof COLUMNS)[number], unknown>;
  for (const column of COLUMNS) row[column] = record[column] ?? null;
  return row;
}

/** The stored record of a channel, or null. */
export async function getEpgOverride(streamId: string): Promise<EpgOverrideRecord | null> {
  const row = await db.epgChannelOverrides.get(streamId);
  return row === undefined ? null : fromRow(row as Record<string, unknown>);
}

/** The stored records of the channels, by stream id, read on the given connection or the library's. */
export async function readOverrideRecords(streamIds: readonly string[], connection?: SqlConnection): Promise<Map<string, EpgOverrideRecord>> {
  if (streamIds.length === 0) return new Map();
  const sql = 'SELECT o.* FROM json_each($1) AS i JOIN epg_channel_overrides o ON o.stream_id = i.value';
  const rows = connection ? await connection.select<Record<string, unknown>>(sql, [JSON.stringify(streamIds)]) : await db.query(sql, [JSON.stringify(streamIds)]);
  return new Map(rows.map((row) => [String(row.stream_id), fromRow(row)]));
}

/**
 * Overlays the given fields on the stored record and writes the whole row;
 * a field given as absent clears its column, a field not given keeps it.
 */
export async function saveEpgOverride(record: EpgOverrideRecord): Promise<void> {
  const stored = (await getEpgOverride(record.stream_id)) ?? { stream_id: record.stream_id };
  const merged: EpgOverrideRecord = { ...stored };
  for (const column of COLUMNS) if (column in record) (merged as unknown as Record<string, unknown>)[column] = record[column] ?? null;
  await db.epgChannelOverrides.put(fullRow(merged));
  dbEvents.notify('programs', 'update');
  dbEvents.notify('channels', 'update');
}

/** Whether the record holds anything but its logo styling. */
function holdsMoreThanStyle(record: EpgOverrideRecord | undefined): boolean {
  if (record === undefined) return false;
  return (
    filledText(record.epg_channel_id) !== null ||
    filledText(record.stream_icon) !== null ||
    filledText(record.epg_source_id) !== null ||
    record.match_by_alias === true ||
    record.logo_locked === true ||
    shiftOf(record.timeshift_hours) !== null
  );
}

/**
 * Sets the logo background and padding of channels; a channel left with no
 * styling and nothing else in its row loses the row.
 */
export async function saveLogoStyleOverrides(changes: readonly LogoStyleChange[]): Promise<void> {
  if (changes.length === 0) return;
  const stored = await readOverrideRecords(changes.map((change) => change.streamId));
  const deletions: string[] = [];
  const writes: Record<string, unknown>[] = [];
  for (const change of changes) {
    const record = stored.get(change.streamId);
    const background =
      change.logoBackground === undefined ? filledText(record?.logo_background) : change.logoBackground === 'auto' ? null : filledText(change.logoBackground);
    const padding = change.logoPadding === undefined ? filledText(record?.logo_padding) : filledText(change.logoPadding);
    if (background === null && padding === null && !holdsMoreThanStyle(record)) {
      if (record !== undefined) deletions.push(change.streamId);
      continue;
    }
    writes.push(
      fullRow({
        ...(record ?? { stream_id: change.streamId }),
        timeshift_hours: record?.timeshift_hours ?? 0,
        logo_background: background,
        logo_padding: padding,
      }),
    );
  }
  await db.epgChannelOverrides.bulkDelete(deletions);
  await db.epgChannelOverrides.bulkPut(writes);
  dbEvents.notify('channels', 'update');
}

/** The record that gives a channel back its prior fields without an EPG id, or null when the row is to go. */
export function restoreOverrideRecord(streamId: string, prior: Partial<OverrideFields> | null | undefined): EpgOverrideRecord | null {
  const fields = prior ?? {};
  const kept = {
    stream_icon: filledText(fields.streamIcon),
    logo_background: filledText(fields.logoBackground),
    logo_padding: filledText(fields.logoPadding),
    epg_source_id: filledText(fields.feedSourceId),
    match_by_alias: fields.matchByAlias === true ? true : null,
    logo_locked: fields.logoLocked === true ? true : null,
    timeshift_hours: shiftOf(fields.timeshiftHours),
  };
  if (Object.values(kept).every((value) => value === null)) return null;
  return { stream_id: streamId, epg_channel_id: null, ...kept };
}

/** Writes (or, given null, deletes) one channel's row on a connection inside a transaction. */
export async function writeOverrideRow(connection: SqlConnection, streamId: string, record: EpgOverrideRecord | null): Promise<void> {
  if (record === null) {
    await connection.execute('DELETE FROM epg_channel_overrides WHERE stream_id = $1', [streamId]);
    return;
  }
  const row = fullRow(record);
  await connection.execute(
    `INSERT OR REPLACE INTO epg_channel_overrides (${COLUMNS.join(', ')}) VALUES (${COLUMNS.map((_, i) => `$${i + 1}`).join(', ')})`,
    COLUMNS.map((column) => row[column] as string | number | boolean | null),
  );
}

const LIST_SQL = (aliasColumn: string) => `SELECT o.stream_id AS stream_id, c.name AS channel_name, c.source_id AS source_id,
  o.epg_channel_id AS epg_channel_id, o.epg_source_id AS feed_ref, ${aliasColumn} AS match_by_alias
FROM epg_channel_overrides o LEFT JOIN channels c ON c.stream_id = o.stream_id
ORDER BY c.name COLLATE NOCASE, o.stream_id`;

/** Every channel's override with its channel's name and source. */
export async function listEpgOverrides(): Promise<OverrideListEntry[]> {
  let rows: Record<string, unknown>[];
  try {
    rows = await db.query(LIST_SQL('o.match_by_alias'));
  } catch {
    // A library from before matching by alias existed.
    rows = await db.query(LIST_SQL('0'));
  }
  return rows.map((row) => ({
    streamId: String(row.stream_id),
    channelName: typeof row.channel_name === 'string' ? row.channel_name : '',
    sourceId: typeof row.source_id === 'string' ? row.source_id : '',
    epgChannelId: filledText(row.epg_channel_id),
    feedRef: filledText(row.feed_ref),
    matchByAlias: isTrue(row.match_by_alias),
  }));
}

/** Stream id → the sorted category labels (alias, else name) of every channel that has an override. */
export async function overrideChannelCategories(): Promise<Map<string, string[]>> {
  const rows = await db.query<{ stream_id: string; label: string | null }>(
    `SELECT DISTINCT cc.stream_id AS stream_id, COALESCE(NULLIF(TRIM(cat.alias), ''), cat.category_name) AS label
FROM epg_channel_overrides o
JOIN channel_categories cc ON cc.stream_id = o.stream_id
JOIN categories cat ON cat.category_id = cc.category_id AND cat.source_id = cc.source_id`,
  );
  const labels = new Map<string, string[]>();
  for (const row of rows) {
    if (typeof row.label !== 'string' || row.label.trim() === '') continue;
    const list = labels.get(row.stream_id) ?? [];
    if (!list.includes(row.label)) list.push(row.label);
    labels.set(row.stream_id, list);
  }
  for (const list of labels.values()) list.sort((a, b) => a.localeCompare(b));
  return labels;
}
