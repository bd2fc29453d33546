// The guide a phone asks for: the channels of one category of the sidebar (or
// of a search), each with the programme on now and the next one. The lists
// are the desktop guide's own, so the phone and the screen agree; a phone's
// search text reaches SQL only as bound, escaped LIKE patterns.
import { db } from '../data/database';
import { buildLikeClause } from '../data/searchTerms';
import { displayName, enabledSourceIds, isEnabled, loadChannelList, mergeLogoOverrides, type ChannelRow, type ChannelSortMode } from '../live';
import { guideProgramme, type ProgrammeRow } from './programmeTimes';
import { FAVORITES_ID, type GuideChannel } from './protocol';

export const SEARCH_LIMIT = 80;
/** Stream ids per programme query. */
export const PROGRAMME_CHUNK = 500;

export interface GuideOptions {
  sortMode: ChannelSortMode;
  alwaysSortFavoritesAlphabetically: boolean;
  preferEpgLogos: boolean;
}

const NOT_DISABLED = "(c.enabled IS NULL OR c.enabled NOT IN (0, '0', 'false'))";
const SORT_MODES: readonly string[] = ['provider', 'alphabetical', 'number'];

export const sortModeOf = (setting: unknown): ChannelSortMode =>
  (typeof setting === 'string' && SORT_MODES.includes(setting) ? setting : 'alphabetical') as ChannelSortMode;

async function searchedChannels(text: string, options: GuideOptions): Promise<ChannelRow[]> {
  const sources = await enabledSourceIds().catch(() => null);
  const like = buildLikeClause(['c.name', 'c.alias'], text);
  if (like.clause === '') return [];
  const ofSources = sources === null ? '' : ' AND c.source_id IN (SELECT value FROM json_each(?))';
  const params: (string | number)[] = [...like.params];
  if (sources !== null) params.push(JSON.stringify([...sources]));
  params.push(SEARCH_LIMIT);
  const rows = await db.query(`SELECT c.* FROM channels c WHERE ${like.clause} AND ${NOT_DISABLED}${ofSources} LIMIT ?`, params);
  return mergeLogoOverrides((db.channels.normalize(rows) as ChannelRow[]).filter(isEnabled), options.preferEpgLogos);
}

/** Per channel the first programme on at `now` and the first one after it. */
async function programmesOf(streamIds: readonly string[], now: number) {
  const at = new Date(now).toISOString();
  const current = new Map<string, ProgrammeRow>();
  const next = new Map<string, ProgrammeRow>();
  try {
    for (let i = 0; i < streamIds.length; i += PROGRAMME_CHUNK) {
      const rows = await db.query<ProgrammeRow & { stream_id: string }>(
        `SELECT stream_id, title, start, "end", description FROM programs_effective
          WHERE stream_id IN (SELECT value FROM json_each($1)) AND "end" > $2 ORDER BY start`,
        [JSON.stringify(streamIds.slice(i, i + PROGRAMME_CHUNK)), at],
      );
      for (const row of rows) {
        if (row.start <= at && at <= row.end) {
          if (!current.has(row.stream_id)) current.set(row.stream_id, row);
        } else if (row.start > at && !next.has(row.stream_id)) {
          next.set(row.stream_id, row);
        }
      }
    }
  } catch {
    // Without programmes the channels still show.
    return { current: new Map<string, ProgrammeRow>(), next: new Map<string, ProgrammeRow>() };
  }
  return { current, next };
}

export function channelNumber(value: unknown): number | undefined {
  const n = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
  return typeof n === 'number' && Number.isFinite(n) ? n : undefined;
}

export async function guideChannels(channels: readonly ChannelRow[], now: number): Promise<GuideChannel[]> {
  if (channels.length === 0) return [];
  const { current, next } = await programmesOf(channels.map((c) => c.stream_id), now);
  return channels.map((channel) => {
    const on = current.get(channel.stream_id);
    const after = next.get(channel.stream_id);
    return {
      stream_id: channel.stream_id,
      name: displayName(channel),
      logo: typeof channel.stream_icon === 'string' ? channel.stream_icon : '',
      channel_num: channelNumber(channel.channel_num),
      current_program: on === undefined ? null : guideProgramme(on, now),
      next_program: after === undefined ? null : { title: after.title ?? '', start: after.start },
    };
  });
}

/** The "guideData" answer for a category id and search text as the phone sent them. */
export async function loadGuide(categoryId: string | undefined, search: string | undefined, options: GuideOptions, now = Date.now()) {
  const category = categoryId !== undefined && categoryId !== '' ? categoryId : FAVORITES_ID;
  const text = (search ?? '').trim();
  const listed = text !== ''
    ? await searchedChannels(text, options)
    : await loadChannelList(category, options.sortMode, {
        enabledSources: await enabledSourceIds().catch(() => null),
        alwaysSortFavoritesAlphabetically: options.alwaysSortFavoritesAlphabetically,
        preferEpgLogos: options.preferEpgLogos,
      });
  return { type: 'guideData' as const, categoryId: category, search: search ?? '', channels: await guideChannels(listed, now) };
}
