// The backup's records and the table columns they come from. Each list pairs
// the document's field name with its column, in the document's order, so the
// export and the restore read one table of names.

export type FieldMap = readonly (readonly [field: string, column: string])[];

type Row = Record<string, unknown>;

/** The row's columns under the document's field names; a column the row lacks gives null. */
export function fieldsOf(row: Row, map: FieldMap): Row {
  const record: Row = {};
  for (const [field, column] of map) record[field] = row[column] ?? null;
  return record;
}

const pairs = (...names: string[]): FieldMap =>
  names.map((field) => [field, field.replace(/[A-Z]/g, (letter) => `_${letter.toLowerCase()}`)] as const);

export const WATCHLIST_FIELDS = pairs(
  'id', 'programId', 'channelId', 'channelName', 'programTitle', 'description', 'startTime', 'endTime', 'sourceId',
  'addedAt', 'reminderEnabled', 'reminderMinutes', 'autoswitchEnabled', 'autoswitchSecondsBefore', 'reminderShown',
  'autoswitchTriggered',
);

export const EPG_CHANNEL_OVERRIDE_FIELDS = pairs(
  'streamId', 'epgChannelId', 'streamIcon', 'logoBackground', 'logoPadding', 'timeshiftHours', 'epgSourceId',
  'matchByAlias', 'logoLocked',
);

export const EPG_PROGRAM_OVERRIDE_FIELDS = pairs(
  'id', 'streamId', 'title', 'subtitle', 'description', 'start', 'end', 'isDeleted', 'isCustom',
);

export const DVR_SCHEDULE_FIELDS = pairs(
  'id', 'sourceId', 'channelId', 'channelName', 'programTitle', 'scheduledStart', 'scheduledEnd', 'startPaddingSec',
  'endPaddingSec', 'status', 'seriesMatchTitle', 'recurrence', 'createdAt', 'startedAt', 'streamUrl',
);

export const DVR_RECORDING_FIELDS = pairs(
  'id', 'scheduleId', 'filePath', 'filename', 'sizeBytes', 'channelName', 'programTitle', 'scheduledStart',
  'scheduledEnd', 'actualStart', 'actualEnd', 'durationSec', 'status', 'errorMessage', 'keepUntil', 'autoDeletePolicy',
  'createdAt', 'thumbnailPath', 'progressSeconds', 'lastWatchedAt',
);

export const VOD_METADATA_OVERRIDE_FIELDS = pairs(
  'overrideKey', 'mediaId', 'mediaType', 'title', 'year', 'poster', 'plot', 'tmdbId', 'updatedAt',
);

export const VOD_HISTORY_FIELDS = pairs(
  'id', 'mediaId', 'mediaType', 'sourceId', 'title', 'watchedAt', 'progressSeconds', 'totalDuration', 'posterUrl',
  'seasonNum', 'episodeNum', 'episodeTitle',
);

export const EPISODE_HISTORY_FIELDS = pairs(
  'id', 'episodeId', 'seriesId', 'sourceId', 'seasonNum', 'episodeNum', 'title', 'watchedAt', 'progressSeconds',
  'totalDuration', 'completed',
);

export const VOD_CATEGORY_FIELDS = pairs('categoryId', 'sourceId', 'name', 'type', 'enabled', 'displayOrder');

export const CATEGORY_FOLDER_FIELDS = pairs('folderId', 'playlistId', 'name', 'displayOrder', 'createdAt');

export const TEAM_CHANNEL_LINK_FIELDS = pairs(
  'id', 'leagueId', 'teamId', 'streamId', 'channelName', 'sourceId', 'priority', 'auto', 'confidence', 'updatedAt',
);
