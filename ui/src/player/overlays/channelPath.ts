// The channel-info overlay's full path of a channel: source, category and
// channel, the category named as the user sees it in the sidebar (its alias,
// a custom playlist's name for it) and the special lists by their own names.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { db } from '../../data/database';
import type { Channel } from '../../live';

/** What the path reads of a channel: a guide row has these too. */
type PathChannel = Pick<Channel, 'source_id' | 'alias'> & { name?: string | null; category_ids?: unknown };

export interface PathTexts {
  favorites: string;
  watchlist: string;
  recent: string;
}

interface CategoryRow {
  category_id: string;
  source_id?: string | null;
  alias?: string | null;
  category_name?: string | null;
}

const SPECIAL: Record<string, keyof PathTexts> = { __favorites__: 'favorites', __watchlist__: 'watchlist', __recent__: 'recent' };

function firstCategory(channel: PathChannel): string {
  const ids = channel.category_ids;
  if (Array.isArray(ids)) return ids[0] ?? '';
  if (typeof ids !== 'string' || ids.trim() === '') return '';
  try {
    const parsed: unknown = JSON.parse(ids);
    if (Array.isArray(parsed)) return String(parsed[0] ?? '');
  } catch {
    // A single id or a list separated by commas.
  }
  return ids.split(',')[0].trim();
}

/** The name of the category: a playlist's custom name for it, else its alias, else its own name. */
async function categoryName(categoryId: string, sourceId: string): Promise<string> {
  if (categoryId === '') return '';
  const [rows, links] = await Promise.all([
    db.categories.where('category_id').equals(categoryId).toArray() as unknown as Promise<CategoryRow[]>,
    db.playlistCategoryLinks.where('category_id').equals(categoryId).toArray() as unknown as Promise<{ custom_name?: string | null }[]>,
  ]);
  const custom = links.find((link) => (link.custom_name ?? '').trim() !== '');
  if (custom !== undefined) return String(custom.custom_name).trim();
  const row = rows.find((r) => r.source_id === sourceId) ?? rows[0];
  return (row?.alias ?? '').trim() || (row?.category_name ?? '').trim();
}

/**
 * "Source / Category / Channel"; a special list browsed names the list. An
 * empty text when nothing is known beyond the channel.
 */
export async function channelPathOf(
  channel: PathChannel,
  browsedCategory: string | null | undefined,
  texts: PathTexts,
): Promise<string> {
  const browsed = browsedCategory ?? '';
  const name = (channel.alias ?? '').trim() || (channel.name ?? '');
  const special = SPECIAL[browsed];
  const category = special !== undefined
    ? texts[special]
    : await categoryName(browsed !== '' && !browsed.startsWith('__') ? browsed : firstCategory(channel), channel.source_id);
  const source = (await window.storage?.getSource(channel.source_id))?.data;
  const parts = [String(source?.name ?? '').trim(), category, name].filter((part) => part !== '');
  return parts.length > 1 ? parts.join(' / ') : '';
}

/**
 * The path of the channel while `enabled`, read again when the channel or
 * the browsed category changes; an empty text until it is known or when it
 * cannot be read (the plain name stays).
 */
export function useChannelPath(channel: (PathChannel & { stream_id?: string }) | null, browsedCategory: string | null | undefined, enabled: boolean): string {
  const { t } = useTranslation();
  const [path, setPath] = useState('');
  useEffect(() => {
    setPath('');
    if (!enabled || channel === null) return;
    let current = true;
    channelPathOf(channel, browsedCategory, {
      favorites: t('common:favorites'),
      watchlist: t('player:channelInfo.watchlist'),
      recent: t('player:channelInfo.recentlyViewed'),
    }).then(
      (text) => current && setPath(text),
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [enabled, channel?.stream_id, channel?.source_id, browsedCategory]); // eslint-disable-line react-hooks/exhaustive-deps
  return path;
}
