// The provider's own information of a title, asked once for everything a
// detail page reads from it (its facts, media data, trailer and metadata
// id) and kept for the last titles opened, so going back to one shows it at
// once. A request that failed is forgotten, so the next visit asks again.
import type { Source } from '../common/settings/source';
import { fetchVodProviderInfo } from '../sources';
import type { VodItem, VodKind } from './browse';

export type ProviderInfo = Awaited<ReturnType<typeof fetchVodProviderInfo>>;

const KEPT_TITLES = 50;
const answers = new Map<string, Promise<ProviderInfo>>();

export function clearProviderInfoCache(): void {
  answers.clear();
}

/** The source of a row and the provider's own id of its title: the library id without the source's prefix. */
export async function providerTitleOf(kind: VodKind, row: VodItem): Promise<{ source: Source; ownId: string } | undefined> {
  const sourceId = typeof row.source_id === 'string' ? row.source_id : undefined;
  const id = kind === 'movie' ? row.stream_id : row.series_id;
  if (sourceId === undefined || id === undefined) return undefined;
  const source = (await window.storage?.getSource(sourceId))?.data as Source | undefined;
  if (source === undefined) return undefined;
  return { source, ownId: id.startsWith(`${sourceId}_`) ? id.slice(sourceId.length + 1) : id };
}

/** The information of one title of a source, from the provider the first time. */
export function cachedProviderInfo(source: Source, kind: VodKind, ownId: string): Promise<ProviderInfo> {
  // The account is part of the key: edited credentials may see another catalogue.
  const key = JSON.stringify([source.id, source.url, source.username, kind, ownId]);
  const known = answers.get(key);
  if (known !== undefined) return known;
  const asked = fetchVodProviderInfo(source, kind, ownId);
  answers.set(key, asked);
  asked.catch(() => {
    if (answers.get(key) === asked) answers.delete(key);
  });
  for (const oldest of answers.keys()) {
    if (answers.size <= KEPT_TITLES) break;
    answers.delete(oldest);
  }
  return asked;
}

/** The provider's information of a row's title; null when its source has none to give. */
export async function providerInfoOf(kind: VodKind, row: VodItem): Promise<ProviderInfo> {
  const title = await providerTitleOf(kind, row);
  return title === undefined ? null : cachedProviderInfo(title.source, kind, title.ownId);
}
