// Movies and series of a Stalker portal: read one category (or the hits of a
// server search) page by page and store them as library rows. Portal
// catalogues are large and slow, so their items are read on demand; a VOD
// sync stores only their categories.
import { db } from '../data/database';
import { dbEvents } from '../data/events';
import { upsertMovies, upsertSeries, type BulkVodRow } from '../data/nativeBulkOps';
import { providerError, textOf, type ProviderFetch, desktopFetch } from './providerHttp';
import type { Source } from '../common/settings/source';
import { STALKER_VOD_PREFIX, StalkerClient, seasonEpisodeLink } from './stalkerClient';

export type PortalVodKind = 'movies' | 'series';

/** A portal movie as a `vodMovies` row; null without an id, a name or a command. */
export function portalMovieRow(sourceId: string, item: Record<string, unknown>, categoryId: string | null): BulkVodRow | null {
  const id = textOf(item.id);
  const name = textOf(item.name).trim();
  const cmd = textOf(item.cmd).trim();
  if (id === '' || name === '' || cmd === '') return null;
  const category = categoryId ?? (textOf(item.category_id) === '' ? null : `${sourceId}_${textOf(item.category_id)}`);
  return {
    stream_id: `${sourceId}_${id}`,
    source_id: sourceId,
    name,
    category_ids: category === null ? [] : [category],
    stream_icon: textOf(item.screenshot_uri) || null,
    plot: textOf(item.description) || null,
    director: textOf(item.director) || null,
    cast: textOf(item.actors) || null,
    genre: textOf(item.genres_str) || null,
    year: textOf(item.year) || null,
    rating: textOf(item.rating_imdb) || null,
    added: textOf(item.added) || null,
    direct_url: `${STALKER_VOD_PREFIX}${cmd}`,
  };
}

/** A portal series as a `vodSeries` row, with the portal's own id and category kept for its episodes. */
export function portalSeriesRow(sourceId: string, item: Record<string, unknown>, categoryId: string | null): BulkVodRow | null {
  const id = textOf(item.id);
  const name = textOf(item.name).trim();
  if (id === '' || name === '') return null;
  const providerCategory = textOf(item.category_id);
  const category = categoryId ?? (providerCategory === '' ? null : `${sourceId}_series_${providerCategory}`);
  return {
    series_id: `${sourceId}_${id}`,
    source_id: sourceId,
    name,
    category_ids: category === null ? [] : [category],
    cover: textOf(item.screenshot_uri) || null,
    plot: textOf(item.description) || null,
    cast: textOf(item.actors) || null,
    director: textOf(item.director) || null,
    genre: textOf(item.genres_str) || null,
    year: textOf(item.year) || null,
    rating: textOf(item.rating_imdb) || null,
    _stalker_category: providerCategory || null,
    _stalker_raw_id: id,
  };
}

function textList(value: unknown): string[] {
  if (typeof value !== 'string') return [];
  try {
    const parsed: unknown = JSON.parse(value);
    return Array.isArray(parsed) ? parsed.map(String) : [];
  } catch {
    return [];
  }
}

/** The stored category lists of the rows with these keys, by key. */
async function storedCategoryLists(kind: PortalVodKind, keys: readonly string[]): Promise<Map<string, string[]>> {
  if (keys.length === 0) return new Map();
  const [table, key] = kind === 'movies' ? ['vodMovies', 'stream_id'] : ['vodSeries', 'series_id'];
  const rows = await db.query<{ k: string; category_ids: unknown }>(
    `SELECT ${key} AS k, category_ids FROM ${table} WHERE ${key} IN (SELECT value FROM json_each($1))`,
    [JSON.stringify(keys)],
  );
  return new Map(rows.map((r) => [String(r.k), textList(r.category_ids)]));
}

/**
 * Writes portal items (a category page or search hits) as library rows;
 * answers how many were stored. A page or a search sees an item under one
 * category only, so the categories it names join those the title is
 * stored under instead of replacing them: a title listed in two categories
 * stays in both.
 */
export async function storeStalkerServerSearchHits(
  items: readonly Record<string, unknown>[],
  kind: PortalVodKind,
  categoryId: string | null,
  sourceId: string,
): Promise<number> {
  const row = kind === 'movies' ? portalMovieRow : portalSeriesRow;
  const rows = items.map((item) => row(sourceId, item, categoryId)).filter((r): r is BulkVodRow => r !== null);
  const keyOf = (r: BulkVodRow) => String(kind === 'movies' ? r.stream_id : r.series_id);
  const stored = await storedCategoryLists(kind, rows.map(keyOf));
  for (const r of rows) {
    const before = stored.get(keyOf(r));
    if (before !== undefined) r.category_ids = [...new Set([...before, ...(Array.isArray(r.category_ids) ? r.category_ids : [])])];
  }
  const result = kind === 'movies' ? await upsertMovies(rows) : await upsertSeries(rows);
  if (rows.length > 0) dbEvents.notify(kind === 'movies' ? 'vodMovies' : 'vodSeries', 'update');
  return result.inserted + result.updated;
}

async function portalSource(sourceId: string): Promise<Source> {
  const answer = await window.storage?.getSources();
  const source = (answer?.data as Source[] | undefined)?.find((s) => s?.id === sourceId);
  return checkedPortal(source);
}

function checkedPortal(source: Source | undefined): Source {
  if (source === undefined || source.type !== 'stalker' || typeof source.mac !== 'string' || typeof source.url !== 'string') {
    throw providerError('Invalid Stalker source');
  }
  return source;
}

/**
 * Downloads one portal category (its stored id) into `vodMovies` or
 * `vodSeries`, page by page, reporting (percent, message). Rejects with an
 * error text on failure; the pages stored before it stay.
 */
export async function syncStalkerCategory(
  sourceId: string,
  categoryId: string,
  kind: PortalVodKind,
  onProgress: (percent: number, message: string) => void = () => undefined,
  fetch: ProviderFetch = desktopFetch,
): Promise<number> {
  const source = await portalSource(sourceId);
  const prefix = kind === 'series' ? `${sourceId}_series_` : `${sourceId}_`;
  if (!categoryId.startsWith(prefix)) throw providerError(`Not a category of this portal: ${categoryId}`);
  const client = portalClient(source, fetch);
  const type = kind === 'movies' ? 'vod' : 'series';
  let stored = 0;
  await forEachPage(client, type, { category: categoryId.slice(prefix.length) }, async (items, page, pages) => {
    stored += await storeStalkerServerSearchHits(items, kind, categoryId, sourceId);
    onProgress(Math.round((page / pages) * 100), `${page}/${pages}`);
  });
  return stored;
}

/**
 * The portal's movie and series categories as `vodCategories` rows, so that
 * the library lists them before any is opened; categories the portal no
 * longer has go (an empty list removes nothing: a portal that answers none
 * is more likely failing than empty). Answers how many were stored.
 */
export async function syncPortalVodCategories(source: Source, fetch: ProviderFetch = desktopFetch): Promise<number> {
  const client = portalClient(checkedPortal(source), fetch);
  const lists = [
    ['movie', await client.getVodCategories()],
    ['series', await client.getSeriesCategories()],
  ] as const;
  let stored = 0;
  for (const [type, categories] of lists) {
    if (categories.length === 0) continue;
    await db.vodCategories.bulkPut(categories.map((c) => ({ category_id: c.category_id, source_id: source.id, name: c.category_name, type })));
    await db.vodCategories
      .whereRaw('source_id = $1 AND type = $2 AND category_id NOT IN (SELECT value FROM json_each($3))', [
        source.id,
        type,
        JSON.stringify(categories.map((c) => c.category_id)),
      ])
      .delete();
    stored += categories.length;
  }
  return stored;
}

function portalClient(source: Source, fetch: ProviderFetch): StalkerClient {
  return new StalkerClient({ baseUrl: source.url as string, mac: source.mac as string, userAgent: source.user_agent }, source.id, { fetch });
}

/** Visits every page of a portal listing in order, until the count the portal gives or an empty page. */
async function forEachPage(
  client: StalkerClient,
  type: 'vod' | 'series',
  params: { category?: string; movieId?: string; seasonId?: string },
  visit: (items: Record<string, unknown>[], page: number, pages: number) => Promise<void> | void,
): Promise<void> {
  let pages = 1;
  for (let page = 1; page <= pages; page += 1) {
    const found = await client.getOrderedList(type, { ...params, page });
    pages = found.perPage > 0 ? Math.max(1, Math.ceil(found.total / found.perPage)) : 1;
    await visit(found.items, page, pages);
    if (found.items.length === 0) break;
  }
}

async function allPages(client: StalkerClient, params: { movieId: string; seasonId: string }): Promise<Record<string, unknown>[]> {
  const items: Record<string, unknown>[] = [];
  await forEachPage(client, 'series', params, (page) => {
    items.push(...page);
  });
  return items;
}

/** The first whole number of a field, else of a name ("Season 2", "Episode 10"), else the fallback. */
function numberOf(value: unknown, name: string, fallback: number): number {
  const direct = Number.parseInt(textOf(value), 10);
  if (Number.isFinite(direct) && direct > 0) return direct;
  const inName = /(\d+)/.exec(name);
  return inName === null ? fallback : Number(inName[1]);
}

/** A portal episode as a `vodEpisodes` row (ids in the same forms as an Xtream episode); null without an id or a command. */
export function portalEpisodeRow(sourceId: string, seriesId: string, season: number, index: number, item: Record<string, unknown>) {
  const id = textOf(item.id);
  const cmd = textOf(item.cmd).trim();
  if (id === '' || cmd === '') return null;
  const title = textOf(item.name).trim();
  const plot = textOf(item.description).trim();
  return {
    id: `${sourceId}_${id}`,
    series_id: seriesId,
    season_num: season,
    episode_num: numberOf(item.series_number ?? item.episode_number, title, index + 1),
    title,
    container_extension: null,
    info: JSON.stringify(plot === '' ? {} : { plot }),
    custom_sid: null,
    added: textOf(item.added) || null,
    direct_url: `${STALKER_VOD_PREFIX}${cmd}`,
    plot: plot || null,
    duration: null,
  };
}

/**
 * The episode numbers of a season in the older portal form, where the
 * season itself carries the one command of all its episodes and lists their
 * numbers (`series`: [1, 2, ...]); empty for a season whose episodes are
 * listed on their own.
 */
export function seasonEpisodeNumbers(season: Record<string, unknown>): number[] {
  if (textOf(season.cmd).trim() === '' || !Array.isArray(season.series)) return [];
  const numbers = season.series.map((n) => Number(textOf(n))).filter((n) => Number.isInteger(n) && n > 0);
  return [...new Set(numbers)].sort((a, b) => a - b);
}

/** Episode `episode` of a season played by its one command, as a `vodEpisodes` row. */
export function seasonEpisodeRow(sourceId: string, seriesId: string, seasonNumber: number, season: Record<string, unknown>, episode: number) {
  return {
    id: `${sourceId}_${textOf(season.id)}:${episode}`,
    series_id: seriesId,
    season_num: seasonNumber,
    episode_num: episode,
    // The portal names only the season; the page names the episode by its number.
    title: '',
    container_extension: null,
    info: '{}',
    custom_sid: null,
    added: textOf(season.added) || null,
    direct_url: seasonEpisodeLink(episode, textOf(season.cmd)),
    plot: null,
    duration: null,
  };
}

/**
 * The episodes of one portal series (its stored id): the series' seasons,
 * then each season's episodes: listed on their own, or (the older form)
 * numbered by the season that carries their one command. A season with
 * neither gives none.
 */
export async function portalSeriesEpisodes(source: Source, seriesId: string, fetch: ProviderFetch = desktopFetch) {
  checkedPortal(source);
  const prefix = `${source.id}_`;
  const movieId = seriesId.startsWith(prefix) ? seriesId.slice(prefix.length) : seriesId;
  const client = portalClient(source, fetch);
  const seasons = await allPages(client, { movieId, seasonId: '0' });
  const rows: NonNullable<ReturnType<typeof portalEpisodeRow>>[] = [];
  for (const [index, season] of seasons.entries()) {
    const seasonId = textOf(season.id);
    if (seasonId === '') continue;
    const number = numberOf(season.season_number, textOf(season.name), index + 1);
    const numbered = seasonEpisodeNumbers(season);
    if (numbered.length > 0) {
      rows.push(...numbered.map((episode) => seasonEpisodeRow(source.id, seriesId, number, season, episode)));
      continue;
    }
    const episodes = await allPages(client, { movieId, seasonId });
    for (const [at, episode] of episodes.entries()) {
      const row = portalEpisodeRow(source.id, seriesId, number, at, episode);
      if (row !== null) rows.push(row);
    }
  }
  return rows;
}
