// The EPG editor's data: one channel's form as stored (its row and its
// override), the rules of the form (the feed pin a save may keep, a typed
// logo URL, the time offset, the matching name), the save itself, the EPG
// logo of a TVG-ID, the programme list's rules and edits, and the channels
// of the list tab with their override marks.
import { db } from '../../data/database';
import { updateChannelsBatch } from '../../data/operations';
import { chunks } from '../../data/sqlText';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { GLOBAL_EPG_PREFIX } from '../feedPins';
import { getEpgOverride, saveEpgOverride, type EpgOverrideRecord } from '../overrides';
import { countFeedPins } from '../feedPinClearing';
import { applyEpgMappingPrograms } from '../epgMatches';
import { openGlobalEpgCache } from '../globalEpgCache';
import { normalizeLogoPadding } from '../logos/logoVerdict';
import { deleteProgramOverride, saveProgramOverride, type EditableProgram } from '../programEdits';

export interface GlobalEpgLinkRef {
  id: string;
  name: string;
  sourceIds: readonly string[];
  saveEntireEpg: boolean;
}

export interface EditorChannel {
  stream_id: string;
  name: string;
  alias: string;
  stream_icon: string;
  epg_channel_id: string;
  source_id: string;
}

export type LogoBackground = 'auto' | 'light' | 'dark';
export type LogoPadding = 'default' | 'none' | undefined;

export interface ChannelForm {
  tvgId: string;
  /** The TVG-ID shown when the channel was opened or last saved: only while it stands does the pin stay. */
  openedTvgId: string;
  feedPin: string;
  matchByAlias: boolean;
  customName: string;
  logoUrl: string;
  background: LogoBackground;
  padding: LogoPadding;
  locked: boolean;
  offset: string;
}

const text = (value: unknown) => (value === null || value === undefined ? '' : String(value));

/** The global EPG links of the settings, entries without a usable id dropped. */
export function readGlobalEpgLinks(value: unknown = useSettingsStore.getState().globalEpgLinks): GlobalEpgLinkRef[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((entry) => {
    const link = entry as Record<string, unknown> | null;
    if (link === null || typeof link !== 'object' || typeof link.id !== 'string' || link.id === '') return [];
    const sourceIds = Array.isArray(link.sourceIds) ? link.sourceIds.filter((id): id is string => typeof id === 'string') : [];
    return [{ id: link.id, name: text(link.name) || link.id, sourceIds, saveEntireEpg: link.saveEntireEpg === true }];
  });
}

/**
 * The feed pin a channel of `sourceId` may hold: none without a feed; a
 * source feed as it is; a global link only when that link serves the source.
 */
export function resolveFeedPin(feed: string | null | undefined, sourceId: string, links: readonly GlobalEpgLinkRef[]): string | null {
  const pin = text(feed).trim();
  if (pin === '') return null;
  if (!pin.startsWith(GLOBAL_EPG_PREFIX)) return pin;
  const link = links.find((entry) => entry.id === pin.slice(GLOBAL_EPG_PREFIX.length));
  return link !== undefined && link.sourceIds.includes(sourceId) ? pin : null;
}

/** Whether a typed logo URL may be stored: only web and inline image addresses are. */
export function isStorableLogoUrl(url: string): boolean {
  const value = url.trim();
  if (value === '') return true;
  if (/^data:image\//i.test(value)) return true;
  try {
    const parsed = new URL(value);
    return parsed.protocol === 'http:' || parsed.protocol === 'https:';
  } catch {
    return false;
  }
}

/** The form after the logo URL field is typed into: a URL typed while unlocked locks the logo. */
export function typeLogoUrl(form: ChannelForm, value: string): ChannelForm {
  return { ...form, logoUrl: value, locked: form.locked || value.trim() !== '' };
}

/** The form after a quick pick (the playlist's or the EPG's logo): that URL, unlocked. */
export function pickLogo(form: ChannelForm, url: string): ChannelForm {
  return { ...form, logoUrl: url, locked: false };
}

/** The offset field as hours: a number (kept within ±24), 0 for anything else. */
export function parseOffset(value: string): number {
  const hours = Number(value.trim());
  if (value.trim() === '' || !Number.isFinite(hours)) return 0;
  return Math.max(-24, Math.min(24, hours));
}

/** A preset pill's label: the signed hours and "h". */
export const offsetLabel = (hours: number) => (hours > 0 ? `+${hours}h` : `${hours}h`);

/** The custom name that counts: set, and not the provider's name. */
export function customNameOf(channel: Pick<EditorChannel, 'name'>, customName: string): string | null {
  const name = customName.trim();
  return name !== '' && name !== channel.name.trim() ? name : null;
}

/** The form as the stored channel and override give it. */
export function formFromChannel(channel: EditorChannel, override: EpgOverrideRecord | null): ChannelForm {
  const tvgId = text(override?.epg_channel_id).trim() || channel.epg_channel_id.trim();
  const background = override?.logo_background === 'light' || override?.logo_background === 'dark' ? override.logo_background : 'auto';
  return {
    tvgId,
    openedTvgId: tvgId,
    feedPin: text(override?.epg_source_id).trim(),
    matchByAlias: override?.match_by_alias === true,
    customName: channel.alias.trim(),
    logoUrl: text(override?.stream_icon).trim() || channel.stream_icon,
    background,
    padding: normalizeLogoPadding(override?.logo_padding),
    locked: override?.logo_locked === true,
    offset: typeof override?.timeshift_hours === 'number' ? String(override.timeshift_hours) : '0',
  };
}

const CHANNEL_SQL = 'SELECT stream_id, name, alias, stream_icon, epg_channel_id, source_id FROM channels WHERE stream_id = $1';

function toEditorChannel(row: Record<string, unknown>): EditorChannel {
  return {
    stream_id: text(row.stream_id),
    name: text(row.name),
    alias: text(row.alias),
    stream_icon: text(row.stream_icon),
    epg_channel_id: text(row.epg_channel_id),
    source_id: text(row.source_id),
  };
}

export interface OpenedChannel {
  channel: EditorChannel;
  form: ChannelForm;
  /** Channels of the channel's source pinned to a feed. */
  pinCount: number;
}

/** Reads a channel and its override for the Channel tab; null when the channel is gone. */
export async function openEditorChannel(streamId: string): Promise<OpenedChannel | null> {
  const [row] = await db.query<Record<string, unknown>>(CHANNEL_SQL, [streamId]);
  if (row === undefined) return null;
  const channel = toEditorChannel(row);
  const [override, pinCount] = await Promise.all([getEpgOverride(streamId), countFeedPins(channel.source_id)]);
  return { channel, form: formFromChannel(channel, override), pinCount };
}

/**
 * Saves the Channel tab: the alias when the custom name changed, then the
 * override (blank fields cleared; the pin only while the TVG-ID stands).
 * A new TVG-ID brings its programmes into the guide at once. Answers the
 * form as now stored.
 */
export async function saveChannelForm(channel: EditorChannel, form: ChannelForm, links: readonly GlobalEpgLinkRef[] = readGlobalEpgLinks()): Promise<ChannelForm> {
  const custom = customNameOf(channel, form.customName);
  if ((custom ?? '') !== channel.alias.trim()) {
    await updateChannelsBatch([{ streamId: channel.stream_id, alias: custom }]);
    channel.alias = custom ?? '';
  }
  const tvgId = form.tvgId.trim();
  const logo = form.logoUrl.trim();
  if (!isStorableLogoUrl(logo)) throw new Error('refused logo URL');
  const pin = tvgId === form.openedTvgId.trim() ? resolveFeedPin(form.feedPin, channel.source_id, links) : null;
  const offset = parseOffset(form.offset);
  await saveEpgOverride({
    stream_id: channel.stream_id,
    epg_channel_id: tvgId === '' ? null : tvgId,
    stream_icon: logo === '' ? null : logo,
    logo_background: form.background === 'auto' ? null : form.background,
    logo_padding: form.padding ?? null,
    timeshift_hours: offset,
    epg_source_id: pin,
    match_by_alias: form.matchByAlias && custom !== null,
    logo_locked: form.locked,
  });
  if (tvgId !== '' && tvgId !== form.openedTvgId.trim()) await applyEpgMappingPrograms(channel.stream_id, tvgId, pin);
  return { ...form, tvgId, openedTvgId: tvgId, feedPin: pin ?? '', logoUrl: logo, offset: String(offset) };
}

/**
 * The EPG logo of a TVG-ID: the library's feed channel icon, else the first
 * icon a whole-feed cache of a global link holds; '' when none has one.
 */
export async function loadEpgLogo(tvgId: string, links: readonly GlobalEpgLinkRef[] = readGlobalEpgLinks()): Promise<string> {
  const id = tvgId.trim();
  if (id === '') return '';
  const rows = await db.query<{ icon_url: unknown }>("SELECT icon_url FROM epg_channels WHERE id = $1 AND icon_url IS NOT NULL AND icon_url != '' LIMIT 1", [id]);
  if (text(rows[0]?.icon_url) !== '') return text(rows[0]?.icon_url);
  for (const link of links.filter((entry) => entry.saveEntireEpg)) {
    try {
      const cache = await openGlobalEpgCache(link.id);
      const [row] = await cache.select<{ icon_url: unknown }>('SELECT icon_url FROM epg_channels WHERE id = $1 LIMIT 1', [id]);
      if (text(row?.icon_url).trim() !== '') return text(row?.icon_url);
    } catch {
      // A cache never written has no logo to offer.
    }
  }
  return '';
}

/** The names feeds go by: the sources', and each global link's as its cache. */
export function feedNames(
  sources: readonly { id: string; name: string }[],
  links: readonly GlobalEpgLinkRef[],
  cacheName: (linkName: string) => string,
): Map<string, string> {
  const names = new Map(sources.map((source) => [source.id, source.name]));
  for (const link of links) names.set(`${GLOBAL_EPG_PREFIX}${link.id}`, cacheName(link.name));
  return names;
}

/** The playlist sources' ids and names; none when the list cannot be read. */
export async function loadSourceList(): Promise<{ id: string; name: string }[]> {
  try {
    const answer = await window.storage?.getSources();
    const list = Array.isArray(answer?.data) ? (answer.data as Record<string, unknown>[]) : [];
    return list.filter((source) => typeof source?.id === 'string').map((source) => ({ id: String(source.id), name: text(source.name) || String(source.id) }));
  } catch {
    return [];
  }
}

// ---- Programmes ----

/** The id of a programme the user adds: "custom_", the time in ms, "_" and five base-36 characters. */
export function newCustomProgramId(now: number = Date.now(), random: () => number = Math.random): string {
  let tail = '';
  for (let i = 0; i < 5; i += 1) tail += Math.floor(random() * 36).toString(36);
  return `custom_${now}_${tail}`;
}

const timeOf = (iso: string) => Date.parse(iso);

/** The row on air now (not deleted), and the row to scroll to: that one, else the next one to start. */
export function programTargets(rows: readonly EditableProgram[], now: number): { current: number; target: number } {
  const current = rows.findIndex((row) => !row.is_deleted && timeOf(row.start) <= now && now < timeOf(row.end));
  const target = current >= 0 ? current : rows.findIndex((row) => !row.is_deleted && timeOf(row.start) > now);
  return { current, target };
}

export interface ProgramDraft {
  title: string;
  subtitle: string;
  description: string;
  /** Local date-time field values ("YYYY-MM-DDTHH:mm"). */
  start: string;
  end: string;
}

/** A local date-time field value as ISO, or '' when it is not a time. */
export function localToIso(value: string): string {
  const time = new Date(value).getTime();
  return value.trim() === '' || !Number.isFinite(time) ? '' : new Date(time).toISOString();
}

/** An ISO time as a local date-time field value. */
export function isoToLocal(iso: string): string {
  const time = timeOf(iso);
  if (!Number.isFinite(time)) return '';
  const d = new Date(time);
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

const byStart = (a: EditableProgram, b: EditableProgram) => timeOf(a.start) - timeOf(b.start);

/** Saves an edit of a row: each field falls back to the row's; answers the row as now shown. */
export async function saveProgramEdit(row: EditableProgram, draft: ProgramDraft): Promise<EditableProgram> {
  const edited: EditableProgram = {
    ...row,
    title: draft.title || row.title,
    subtitle: draft.subtitle || row.subtitle,
    description: draft.description || row.description,
    start: localToIso(draft.start) || row.start,
    end: localToIso(draft.end) || row.end,
    is_deleted: false,
    has_override: true,
  };
  await saveProgramOverride({ ...edited, is_deleted: false, is_custom: row.is_custom });
  return edited;
}

/** Deletes a row: a programme the user added goes; a provider's is hidden. Answers the list after it. */
export async function deleteProgramRow(rows: readonly EditableProgram[], row: EditableProgram): Promise<EditableProgram[]> {
  if (row.is_custom) {
    await deleteProgramOverride(row.id);
    return rows.filter((entry) => entry.id !== row.id);
  }
  await saveProgramOverride({ id: row.id, stream_id: row.stream_id, title: row.title, description: row.description, start: row.start, end: row.end, is_deleted: true });
  return rows.map((entry) => (entry.id === row.id ? { ...entry, is_deleted: true, has_override: true } : entry));
}

/** Adds a programme of the user's; answers the list with it, by start. */
export async function addCustomProgram(rows: readonly EditableProgram[], streamId: string, draft: ProgramDraft, now: number = Date.now()): Promise<EditableProgram[]> {
  const added: EditableProgram = {
    id: newCustomProgramId(now),
    stream_id: streamId,
    title: draft.title.trim(),
    subtitle: draft.subtitle.trim(),
    description: draft.description.trim(),
    start: localToIso(draft.start),
    end: localToIso(draft.end),
    source_id: '',
    has_override: true,
    is_deleted: false,
    is_custom: true,
  };
  await saveProgramOverride({ ...added, subtitle: added.subtitle || null, description: added.description || null, is_custom: true });
  return [...rows, added].sort(byStart);
}

// ---- The list tab ----

export interface ListChannel {
  stream_id: string;
  name: string;
  stream_icon: string;
  epg_channel_id: string;
  source_id: string;
}

const OVERRIDE_CHUNK = 400;

const byName = (a: ListChannel, b: ListChannel) => a.name.localeCompare(b.name);

/** The given channels (or the source's), by name, with the ids of those that have an override. */
export async function loadListChannels(
  given: readonly ListChannel[] | null,
  sourceId: string | null,
): Promise<{ channels: ListChannel[]; overridden: Set<string> }> {
  if (given !== null) {
    const overridden = new Set<string>();
    for (const batch of chunks(given.map((channel) => channel.stream_id), OVERRIDE_CHUNK)) {
      const rows = await db.query<{ stream_id: string }>('SELECT stream_id FROM epg_channel_overrides WHERE stream_id IN (SELECT value FROM json_each($1))', [JSON.stringify(batch)]);
      for (const row of rows) overridden.add(row.stream_id);
    }
    return { channels: [...given].sort(byName), overridden };
  }
  if (sourceId === null) return { channels: [], overridden: new Set() };
  const rows = await db.query<Record<string, unknown>>(
    `SELECT c.stream_id, c.name, c.stream_icon, c.epg_channel_id, c.source_id, o.stream_id IS NOT NULL AS has_override
FROM channels c LEFT JOIN epg_channel_overrides o ON o.stream_id = c.stream_id WHERE c.source_id = $1`,
    [sourceId],
  );
  const channels = rows.map((row) => ({ ...toEditorChannel(row) })).map(({ alias: _alias, ...channel }) => channel);
  const overridden = new Set(rows.filter((row) => Number(row.has_override) === 1).map((row) => text(row.stream_id)));
  return { channels: channels.sort(byName), overridden };
}

/** The channels whose name holds the filter, in any case. */
export function filterListChannels(channels: readonly ListChannel[], filter: string): ListChannel[] {
  const needle = filter.trim().toLowerCase();
  return needle === '' ? [...channels] : channels.filter((channel) => channel.name.toLowerCase().includes(needle));
}
