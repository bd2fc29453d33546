// The M3U text of one owner (a custom playlist, or a real source with the
// user's additions and order), as other players open it. This module is its
// own script, fetched the first time the user exports: nothing may import it
// statically (see exportLoader.ts).
import i18next from 'i18next';
import type { Source } from '../../common/settings/source';
import { m3uEntryLines, m3uHeader } from '../../common/m3uText';
import { db } from '../../data/database';
import { channelsByIds } from '../channelLists';
import { isEnabled, parseCategoryIds, type ChannelRow } from '../channelOrder';
import { compareNames, LINK_KEY_PREFIX } from '../managers/managerData';
import { getCustomPlaylist } from '../playlists';
import { orderWithStored, storedIdsUnder } from './channelMerge';

const CHANNEL_COLUMNS = 'stream_id, source_id, name, alias, category_ids, enabled, display_order, provider_order, stream_icon, epg_channel_id, direct_url';
const IN_CATEGORY = `EXISTS (SELECT 1 FROM json_each(CASE WHEN json_valid(category_ids) THEN category_ids ELSE '[]' END) AS m WHERE m.value = $2)`;

interface Owner {
  title: string;
  guideUrl: string | null;
  isPlaylist: boolean;
}

interface Block {
  key: string;
  sourceId: string;
  categoryId: string;
  name: string;
  order: number;
  /** For a link: the linked category, whose own stored order serves when the owner has none. */
  link: boolean;
}

interface LinkRow {
  id: number;
  source_id: string;
  category_id: string;
  custom_name: string | null;
  display_order: number | null;
  alias: string | null;
  category_name: string | null;
}

const filled = (value: unknown): value is string => typeof value === 'string' && value.trim() !== '';

/** The guide link built from an Xtream source's own account, for a source that stores none. */
export function xtreamGuideUrl(source: Pick<Source, 'type' | 'url' | 'username' | 'password'>): string | null {
  if (source.type !== 'xtream' || !filled(source.url) || !filled(source.username) || !filled(source.password)) return null;
  const base = source.url.trim().replace(/\/+$/, '');
  return `${base}/xmltv.php?username=${encodeURIComponent(source.username)}&password=${encodeURIComponent(source.password)}`;
}

async function readOwner(ownerId: string, sources: readonly Source[]): Promise<Owner> {
  const playlist = await getCustomPlaylist(ownerId);
  if (playlist !== null) return { title: playlist.name, guideUrl: null, isPlaylist: true };
  const listed = sources.find((s) => s?.id === ownerId);
  const [meta] = await db.query<{ epg_url: string | null }>('SELECT epg_url FROM sourcesMeta WHERE source_id = $1', [ownerId]);
  if (listed === undefined && meta === undefined) throw new Error(i18next.t('playlist:playlistNotFound', { id: ownerId }));
  const title = filled(listed?.name) ? listed.name : `Source ${ownerId}`;
  const guideUrl = (filled(listed?.epg_url) ? listed.epg_url : null)
    ?? (filled(meta?.epg_url) ? meta.epg_url : null)
    ?? (listed === undefined ? null : xtreamGuideUrl(listed));
  return { title, guideUrl, isPlaylist: false };
}

const linkName = (link: LinkRow) => link.custom_name || link.alias || link.category_name || link.category_id;

async function readBlocks(ownerId: string, owner: Owner): Promise<Block[]> {
  const links = await db.query<LinkRow>(
    `SELECT l.id, l.source_id, l.category_id, l.custom_name, l.display_order, c.alias, c.category_name
       FROM playlist_category_links l LEFT JOIN categories c ON c.category_id = l.category_id
      WHERE l.playlist_id = $1 ORDER BY l.display_order, l.id`, [ownerId]);
  const linked: Block[] = links.map((link) => ({
    key: `${LINK_KEY_PREFIX}${link.id}`, sourceId: link.source_id, categoryId: link.category_id, name: linkName(link), order: link.display_order ?? 0, link: true,
  }));
  if (owner.isPlaylist) return linked;
  const natives = await db.query<{ category_id: string; category_name: string | null; alias: string | null; display_order: number | null }>(
    `SELECT category_id, category_name, alias, display_order FROM categories
      WHERE source_id = $1 AND (enabled IS NULL OR enabled NOT IN (0, '0', 'false'))`, [ownerId]);
  const native: Block[] = natives.map((c) => ({
    key: c.category_id, sourceId: ownerId, categoryId: c.category_id, name: c.alias || c.category_name || c.category_id, order: c.display_order ?? 0, link: false,
  }));
  return [...native, ...linked].sort((a, b) => a.order - b.order || compareNames(a.name, b.name));
}

// The rows are read as stored: every column read here is text or a number,
// and the flags are read by `isEnabled`, which takes every stored form.
function channelsOf(sql: string, params: string[]): Promise<ChannelRow[]> {
  return db.query<ChannelRow>(sql, params);
}

/** The owner's stored rows, grouped by parent key ('' for loose channels), each list in stored order. */
async function storedRows(ownerId: string): Promise<Map<string, string[]>> {
  const rows = await db.query<{ stream_id: string; parent_category_id: string | null }>(
    'SELECT stream_id, parent_category_id FROM playlist_individual_channels WHERE playlist_id = $1 ORDER BY display_order, id', [ownerId]);
  const byParent = new Map<string, string[]>();
  for (const row of rows) {
    const key = row.parent_category_id ?? '';
    const list = byParent.get(key);
    if (list === undefined) byParent.set(key, [row.stream_id]);
    else list.push(row.stream_id);
  }
  return byParent;
}

/** The M3U text of the owner: header, its blocks, its loose channels and, for a source, its channels without a category. */
export async function generateM3uForPlaylist(ownerId: string, knownSources?: readonly Source[]): Promise<string> {
  const sources = knownSources ?? (((await window.storage?.getSources())?.data ?? []) as Source[]);
  const owner = await readOwner(ownerId, sources);
  const [blocks, stored] = await Promise.all([readBlocks(ownerId, owner), storedRows(ownerId)]);

  // A source's own channels are read once and grouped, so a large source costs one query.
  const pool = owner.isPlaylist ? [] : await channelsOf(`SELECT ${CHANNEL_COLUMNS} FROM channels WHERE source_id = $1 ORDER BY rowid`, [ownerId]);
  const byCategory = new Map<string, ChannelRow[]>();
  const categoryless: ChannelRow[] = [];
  for (const channel of pool) {
    const ids = parseCategoryIds(channel.category_ids);
    if (ids.length === 0) categoryless.push(channel);
    for (const id of ids) {
      const list = byCategory.get(id);
      if (list === undefined) byCategory.set(id, [channel]);
      else list.push(channel);
    }
  }

  const lines = [m3uHeader(owner.guideUrl)];
  const written = new Set<string>();
  const emit = (channel: ChannelRow, group: string) => {
    if (written.has(channel.stream_id) || !isEnabled(channel)) return;
    written.add(channel.stream_id);
    const name = String(channel.alias || channel.name || '');
    lines.push(...m3uEntryLines({
      attributes: [['tvg-id', channel.epg_channel_id ?? ''], ['tvg-name', name.replace(/,/g, '')], ['tvg-logo', channel.stream_icon ?? ''], ['group-title', group]],
      title: name,
      url: channel.direct_url ?? '',
    }));
  };

  for (const block of blocks) {
    const own = block.sourceId === ownerId
      ? (byCategory.get(block.categoryId) ?? []).filter(isEnabled)
      : block.sourceId === 'custom' ? [] : await channelsOf(
        `SELECT ${CHANNEL_COLUMNS} FROM channels WHERE source_id = $1 AND ${IN_CATEGORY} AND (enabled IS NULL OR enabled NOT IN (0, '0', 'false')) ORDER BY rowid`,
        [block.sourceId, block.categoryId]);
    let order = stored.get(block.key) ?? [];
    if (order.length === 0 && block.link) {
      order = await storedIdsUnder(block.sourceId, block.categoryId);
    }
    for (const channel of await orderWithStored(own, order)) emit(channel, block.name);
  }
  for (const channel of await channelsByIds(stored.get('') ?? [])) emit(channel, owner.title);
  if (!owner.isPlaylist) {
    const rank = (c: ChannelRow) => Number(c.provider_order ?? 0) || 0;
    for (const channel of [...categoryless].sort((a, b) => rank(a) - rank(b))) emit(channel, 'Uncategorized');
  }
  return lines.join('\n');
}
