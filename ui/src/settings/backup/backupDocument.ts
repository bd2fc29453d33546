// The backup document: what the user made and chose (sources, settings, marks
// on channels, lists, histories, page state), never what a sync fetches again.
import i18next from 'i18next';
import { db } from '../../data/database';
import { readStoredText } from '../../common/storage';
import { logWarn } from '../../common/logger';
import { refreshPlaylistItems } from '../../vod';
import { useVodPlaylistsStore } from '../../vodPlaylists';
import { protectBackupSecrets } from './backupSecrets';
import {
  CATEGORY_FOLDER_FIELDS,
  DVR_RECORDING_FIELDS,
  DVR_SCHEDULE_FIELDS,
  EPG_CHANNEL_OVERRIDE_FIELDS,
  EPG_PROGRAM_OVERRIDE_FIELDS,
  EPISODE_HISTORY_FIELDS,
  TEAM_CHANNEL_LINK_FIELDS,
  VOD_CATEGORY_FIELDS,
  VOD_HISTORY_FIELDS,
  VOD_METADATA_OVERRIDE_FIELDS,
  WATCHLIST_FIELDS,
  fieldsOf,
} from './fields';

type Row = Record<string, unknown>;

export const BACKUP_VERSION = 13;

/** The document's keys in the order they are written. */
export const BACKUP_KEYS = [
  'version', 'timestamp', 'sources', 'settings', 'favorites', 'categoryPreferences', 'channelPreferences',
  'vodCategoryPreferences', 'vodMetadataOverrides', 'customGroups', 'watchlist', 'epgChannelOverrides',
  'epgProgramOverrides', 'dvrSchedules', 'dvrRecordings', 'dvrSettings', 'failoverGroups', 'vodHistory',
  'episodeHistory', 'userPrefs', 'stremioAddons', 'stremioWatchHistory', 'stremioLibrary', 'localLibrary',
  'customPlaylists', 'playlistCategoryLinks', 'playlistIndividualChannels', 'categoryFolders', 'vodFavorites',
  'vodPlaylists', 'vodPlaylistsProgress', 'teamChannelLinks', 'sportsFavorites', 'uiLayout',
] as const;

export type BackupKey = (typeof BACKUP_KEYS)[number];
export type BackupDocument = Partial<Record<BackupKey, unknown>>;

/** Page-state keys carried in `uiLayout`, in order. */
export const UI_LAYOUT_KEYS = [
  'zelmo:pinnedCategories', 'zelmo:expandedSources', 'zelmo:expandedPlaylists', 'widgetOrder', 'customGroupWidgetIds',
  'sportsOverlayWidget', 'recentOverlayWidget', 'favoritesOverlayWidget', 'whatsNextOverlayWidget',
  'guidePreviewWidth', 'guidePreviewHeight', 'epgChannelColumnWidth', 'showFavPlaylistName',
  'showRecentPlaylistName', 'showWatchlistPlaylistName', 'showCustomPlaylistName', 'zelmo:pinnedFolders',
  'sportsLiveSidebarWidget', 'sportsPreviewHeight', 'multiviewEngineMode', 'showCategorySourceName',
  'zelmo_app_icon', 'zelmo.local.hide_unavailable',
] as const;

export interface BuildOptions {
  /** Seals the credentials under it; without one they are left out. */
  passphrase?: string;
  now?: Date;
}

const isTrue = (value: unknown) => value === true || value === 1;
const isOff = (value: unknown) => value === false || value === 0;
const filled = (value: unknown) => typeof value === 'string' && value.trim() !== '';
const order = (value: unknown) => (typeof value === 'number' ? value : 0);

function isObject(value: unknown): value is Row {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The parsed JSON of a page-storage key; undefined when absent or unreadable. */
function storedJson(key: string): unknown {
  const text = readStoredText(key);
  if (text === null) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

function storedState(key: string): Row | undefined {
  const parsed = storedJson(key);
  return isObject(parsed) && isObject(parsed.state) ? parsed.state : undefined;
}

function keptCategory(row: Row): boolean {
  return isOff(row.enabled) || row.display_order !== 0 || filled(row.filter_words) || filled(row.alias) || filled(row.folder_id);
}

/**
 * What a sync matches a stored channel by besides its key (its guide id, and
 * its groups, within which its name is matched), so that a restored mark is
 * taken over by the provider's row when the key itself comes out otherwise.
 * Never its address, which may carry the account's credentials or tokens.
 */
function channelIdentity(row: Row): Row {
  const identity: Row = {};
  if (filled(row.epg_channel_id)) identity.tvgId = row.epg_channel_id;
  let groups: unknown = row.category_ids;
  if (typeof groups === 'string') {
    try {
      groups = JSON.parse(groups) as unknown;
    } catch {
      groups = undefined;
    }
  }
  if (Array.isArray(groups)) {
    const named = groups.filter((group): group is string => typeof group === 'string');
    if (named.length > 0) identity.categoryIds = named;
  }
  return identity;
}

/** Channels that carry a user's mark, in one pass over the table. */
async function channelMarks(): Promise<{ favorites: Row[]; preferences: Row[] }> {
  const rows = await db.query<Row>(
    "SELECT stream_id, source_id, name, is_favorite, fav_order, enabled, alias, epg_channel_id, category_ids FROM channels WHERE is_favorite = 1 OR enabled = 0 OR (alias IS NOT NULL AND TRIM(alias) != '')",
  );
  const favorites: Row[] = [];
  const preferences: Row[] = [];
  for (const row of rows) {
    const identity = channelIdentity(row);
    if (isTrue(row.is_favorite)) {
      favorites.push({ streamId: row.stream_id, sourceId: row.source_id, name: row.name, favOrder: row.fav_order ?? null, ...identity });
    }
    if (isOff(row.enabled) || filled(row.alias)) {
      preferences.push({ streamId: row.stream_id, sourceId: row.source_id, name: row.name, enabled: row.enabled, alias: row.alias, ...identity });
    }
  }
  return { favorites, preferences };
}

async function customGroups(): Promise<Row[]> {
  const [groups, members] = await Promise.all([db.customGroups.toArray(), db.customGroupChannels.toArray()]);
  const byGroup = new Map<unknown, Row[]>();
  for (const member of members) {
    const list = byGroup.get(member.group_id);
    if (list === undefined) byGroup.set(member.group_id, [member]);
    else list.push(member);
  }
  return groups.map((group) => ({
    groupId: group.group_id,
    name: group.name,
    displayOrder: group.display_order,
    channels: (byGroup.get(group.group_id) ?? [])
      .sort((a, b) => order(a.display_order) - order(b.display_order))
      .map((member) => member.stream_id),
  }));
}

async function failoverGroups(): Promise<Row[]> {
  const [groups, members] = await Promise.all([db.failoverGroups.toArray(), db.failoverGroupMembers.toArray()]);
  return groups.map((group) => ({
    groupId: group.group_id,
    name: group.name,
    createdAt: group.created_at,
    members: members
      .filter((member) => member.group_id === group.group_id)
      .sort((a, b) => order(a.priority) - order(b.priority))
      .map((member) => ({ id: member.id, streamId: member.stream_id, priority: member.priority })),
  }));
}

function teamChannelLinks(rows: Row[], now: number): Row[] {
  return rows.map((row) => {
    const link = fieldsOf(row, TEAM_CHANNEL_LINK_FIELDS);
    return { ...link, priority: link.priority ?? 0, auto: link.auto ?? 0, confidence: link.confidence ?? 1, updatedAt: link.updatedAt ?? now };
  });
}

/** The page-state parts: each key read on its own, a failure leaving only that key out. */
function pageState(): BackupDocument {
  const part: BackupDocument = {};
  const addons = storedJson('stremio-addons');
  if (addons !== undefined) part.stremioAddons = addons;
  const vodFavorites = storedState('vod-favorites')?.favorites;
  if (Array.isArray(vodFavorites)) part.vodFavorites = vodFavorites;
  const vodPlaylists = storedState('vod-playlists-store')?.playlists;
  if (Array.isArray(vodPlaylists)) part.vodPlaylists = vodPlaylists;
  const progress = storedState('vod-playlists-progress')?.byItemId;
  if (isObject(progress)) part.vodPlaylistsProgress = progress;
  const sports = storedState('sports-favorites');
  if (sports !== undefined && Array.isArray(sports.favorites)) {
    part.sportsFavorites = { favorites: sports.favorites, repairPromptDismissed: sports.repairPromptDismissed ?? false };
  }
  const layout: Row = {};
  for (const key of UI_LAYOUT_KEYS) {
    const text = readStoredText(key);
    if (text !== null) layout[key] = text;
  }
  part.uiLayout = layout;
  return part;
}

async function refreshVodPlaylists(): Promise<void> {
  try {
    const items = useVodPlaylistsStore.getState().playlists.flatMap((playlist) => playlist.items);
    if (items.length > 0) await refreshPlaylistItems(items);
  } catch (error) {
    // The backup then carries the items as they were last seen.
    logWarn(`[Backup] VOD playlist refresh failed: ${String(error)}`);
  }
}

/**
 * The backup document of the current state. Credentials are sealed under the
 * passphrase, or left out without one. A table that cannot be read fails the
 * build; an unreadable page-state key only leaves its part out.
 */
export async function buildBackupData(options: BuildOptions = {}): Promise<BackupDocument> {
  const storage = typeof window === 'undefined' ? undefined : window.storage;
  if (storage === undefined) throw new Error(i18next.t('common:storageApiUnavailable'));
  await refreshVodPlaylists();
  const [sourcesAnswer, settingsAnswer] = await Promise.all([storage.getSources(), storage.getSettings()]);
  const secured = await protectBackupSecrets(settingsAnswer.data ?? {}, sourcesAnswer.data ?? [], options.passphrase);

  const [
    marks, categories, vodCategories, vodOverrides, groups, watchlist, channelOverrides, programOverrides, schedules,
    recordings, dvrSettings, failover, vodHistory, episodeHistory, prefs, playlists, categoryLinks, individualChannels,
    folders, teamLinks,
  ] = await Promise.all([
    channelMarks(), db.categories.toArray(), db.vodCategories.toArray(), db.vodMetadataOverrides.toArray(),
    customGroups(), db.watchlist.toArray(), db.epgChannelOverrides.toArray(), db.epgProgramOverrides.toArray(),
    db.dvrSchedules.toArray(), db.dvrRecordings.toArray(), db.dvrSettings.toArray(), failoverGroups(),
    db.vodHistory.toArray(), db.episodeHistory.toArray(), db.prefs.toArray(), db.customPlaylists.toArray(),
    db.playlistCategoryLinks.toArray(), db.playlistIndividualChannels.toArray(), db.categoryFolders.toArray(),
    db.teamChannelLinks.toArray(),
  ]);
  const now = options.now ?? new Date();
  const page = pageState();

  const parts: BackupDocument = {
    version: BACKUP_VERSION,
    timestamp: now.toISOString(),
    sources: secured.sources,
    settings: secured.settings,
    favorites: marks.favorites,
    categoryPreferences: categories.filter(keptCategory).map((row) => ({
      categoryId: row.category_id,
      sourceId: row.source_id,
      name: row.category_name,
      enabled: row.enabled,
      displayOrder: row.display_order,
      filterWords: row.filter_words,
      alias: row.alias,
      folderId: row.folder_id,
    })),
    channelPreferences: marks.preferences,
    vodCategoryPreferences: vodCategories.map((row) => fieldsOf(row, VOD_CATEGORY_FIELDS)),
    vodMetadataOverrides: vodOverrides.map((row) => fieldsOf(row, VOD_METADATA_OVERRIDE_FIELDS)),
    customGroups: groups,
    watchlist: watchlist.map((row) => fieldsOf(row, WATCHLIST_FIELDS)),
    epgChannelOverrides: channelOverrides.map((row) => fieldsOf(row, EPG_CHANNEL_OVERRIDE_FIELDS)),
    epgProgramOverrides: programOverrides.map((row) => fieldsOf(row, EPG_PROGRAM_OVERRIDE_FIELDS)),
    dvrSchedules: schedules.map((row) => fieldsOf(row, DVR_SCHEDULE_FIELDS)),
    dvrRecordings: recordings.map((row) => fieldsOf(row, DVR_RECORDING_FIELDS)),
    dvrSettings,
    failoverGroups: failover,
    vodHistory: vodHistory.map((row) => fieldsOf(row, VOD_HISTORY_FIELDS)),
    episodeHistory: episodeHistory.map((row) => fieldsOf(row, EPISODE_HISTORY_FIELDS)),
    userPrefs: prefs,
    customPlaylists: playlists,
    playlistCategoryLinks: categoryLinks,
    playlistIndividualChannels: individualChannels,
    categoryFolders: folders.map((row) => fieldsOf(row, CATEGORY_FOLDER_FIELDS)),
    teamChannelLinks: teamChannelLinks(teamLinks, now.getTime()),
    ...page,
  };
  // Written in the fixed order; a part with no value is left out.
  const document: BackupDocument = {};
  for (const key of BACKUP_KEYS) if (parts[key] !== undefined) document[key] = parts[key];
  return document;
}

/** The document as the file holds it. */
export function backupText(document: BackupDocument): string {
  return JSON.stringify(document, null, 2);
}
