// How the interface's values are stored: booleans as 1/0 and structured values
// as JSON text, read back into their own types.

export const BOOLEAN_COLUMNS: Readonly<Record<string, readonly string[]>> = {
  channels: ['is_favorite', 'enabled', 'is_adult'],
  categories: ['enabled'],
  vodCategories: ['enabled'],
  watchlist: ['reminder_enabled', 'autoswitch_enabled', 'reminder_shown', 'autoswitch_triggered'],
  epg_channel_overrides: ['match_by_alias', 'logo_locked'],
  local_entries: ['needsReview', 'metadataLocked', 'reviewSkipped'],
};

export const JSON_COLUMNS: Readonly<Record<string, readonly string[]>> = {
  channels: ['category_ids'],
  categories: ['filter_words'],
  local_entries: ['localArt'],
  vodMovies: ['category_ids'],
  vodSeries: ['category_ids'],
  vodEpisodes: ['info'],
};

export const DATE_COLUMNS: Readonly<Record<string, readonly string[]>> = {
  programs: ['start', 'end'],
  channelMetadata: ['last_updated'],
};

export type Row = Record<string, unknown>;

function isRow(value: unknown): value is Row {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** A stored row as the interface works with it; the given row is never changed. */
export function normalizeRow<T = Row>(row: unknown, tableName: string): T {
  if (!isRow(row)) return row as T;
  const out: Row = { ...row };
  for (const column of BOOLEAN_COLUMNS[tableName] ?? []) {
    if (!(column in out)) continue;
    const value = out[column];
    if (typeof value === 'string') out[column] = value === '1' || value === 'true';
    else if (typeof value === 'number') out[column] = value === 1;
  }
  for (const column of JSON_COLUMNS[tableName] ?? []) {
    const value = out[column];
    if (typeof value !== 'string') continue;
    try {
      out[column] = JSON.parse(value);
    } catch {
      // Text that is not JSON is shown as it is.
    }
  }
  for (const column of DATE_COLUMNS[tableName] ?? []) {
    const value = out[column];
    if (typeof value !== 'string') continue;
    const date = new Date(value);
    if (!Number.isNaN(date.getTime())) out[column] = date;
  }
  return out as T;
}

/**
 * The values to write: JSON columns holding an array or object become text,
 * boolean columns holding true/false become 1/0, and keys whose value is
 * undefined are left out, since an absent value means "keep what is stored".
 */
export function encodeRow(row: Row, tableName: string): Row {
  const booleans = BOOLEAN_COLUMNS[tableName] ?? [];
  const jsons = JSON_COLUMNS[tableName] ?? [];
  const out: Row = {};
  for (const [column, value] of Object.entries(row)) {
    if (value === undefined) continue;
    if (jsons.includes(column) && typeof value === 'object' && value !== null) out[column] = JSON.stringify(value);
    else if (booleans.includes(column) && typeof value === 'boolean') out[column] = value ? 1 : 0;
    else out[column] = value;
  }
  return out;
}
