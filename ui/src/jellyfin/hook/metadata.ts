// What the player needs beyond a stream address, read from the answers the
// web client receives anyway (items, chapters, episode lists, playlists), from
// its own suppressed session reports (the real play order), and at hand-off
// from a few bounded requests of the hook's own.
import { diag } from './diagnostics';
import type { Dto } from './types';
import { accessToken, currentUserId, noDashes, serverBase } from './webClient';

export const PLAYLIST_TRUST_MS = 30 * 60 * 1000;
const QUEUE_TRUST_MS = 6 * 60 * 60 * 1000;
const GATHER_TIMEOUT_MS = 1100;
const EPISODES_MAX = 150;
const PLAYLIST_MAX = 1000;

export interface ItemInfo {
  name: string;
  seriesId: string | null;
  seriesName: string | null;
  indexNumber: number | null;
  parentIndexNumber: number | null;
  positionTicks: number;
  type: string;
  providerIds: Dto | null;
  productionYear: number | null;
}

export interface QueueEntry {
  id: string;
  rawId: string;
  playlistItemId: string;
  name: string;
  type: string;
  mediaType: string;
  seriesId: string;
  seriesName: string;
  indexNumber: number | null;
  parentIndexNumber: number | null;
  runTimeTicks: number | null;
}

interface QueueCapture {
  items: Array<{ id: string; rawId: string; playlistItemId: string }>;
  itemId: string | null;
  playlistItemId: string;
  at: number;
}

interface PlaylistCapture {
  id: string;
  name: string;
  items: QueueEntry[];
  byPlaylistItemId: Record<string, QueueEntry>;
  at: number;
}

export interface PlayQueue {
  items: QueueEntry[];
  index: number;
  playlistId: string | null;
  playlistName: string;
}

let itemById: Record<string, ItemInfo> = {};
let chaptersByItem: Record<string, unknown[]> = {};
let episodesBySeries: Record<string, Dto[]> = {};
let playQueueCapture: QueueCapture | null = null;
let playlistCapture: PlaylistCapture | null = null;

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const numberOrNull = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : null);

function storeBoth<T>(map: Record<string, T>, id: string, value: T): void {
  map[id] = value;
  map[noDashes(id)] = value;
}

function lookup<T>(map: Record<string, T>, id: string | null | undefined): T | null {
  if (!id) return null;
  return map[noDashes(id)] ?? map[id] ?? null;
}

export function rememberItemDto(body: unknown): void {
  if (!body || typeof body !== 'object') return;
  const dto = body as Dto;
  const id = typeof dto.Id === 'string' && dto.Id ? dto.Id : null;
  if (id && Array.isArray(dto.Chapters)) storeBoth(chaptersByItem, id, dto.Chapters);
  const played = dto.UserData?.PlaybackPositionTicks;
  const described =
    dto.Name !== undefined || dto.SeriesId !== undefined || dto.IndexNumber !== undefined ||
    dto.ParentIndexNumber !== undefined || played !== undefined;
  if (id && described) {
    storeBoth(itemById, id, {
      name: text(dto.Name),
      seriesId: typeof dto.SeriesId === 'string' && dto.SeriesId ? noDashes(dto.SeriesId) : null,
      seriesName: typeof dto.SeriesName === 'string' ? dto.SeriesName : null,
      indexNumber: numberOrNull(dto.IndexNumber),
      parentIndexNumber: numberOrNull(dto.ParentIndexNumber),
      positionTicks: numberOrNull(played) ?? 0,
      type: text(dto.Type),
      providerIds: dto.ProviderIds && typeof dto.ProviderIds === 'object' ? dto.ProviderIds : null,
      productionYear: numberOrNull(dto.ProductionYear),
    });
  }
  if (Array.isArray(dto.Items)) dto.Items.forEach(rememberItemDto);
}

function episodeEntry(dto: Dto): Dto {
  return {
    id: noDashes(dto.Id),
    rawId: dto.Id,
    indexNumber: numberOrNull(dto.IndexNumber),
    parentIndexNumber: numberOrNull(dto.ParentIndexNumber),
    name: text(dto.Name),
    positionTicks: numberOrNull(dto.UserData?.PlaybackPositionTicks) ?? 0,
    overview: text(dto.Overview),
    communityRating: numberOrNull(dto.CommunityRating),
    premiereDate: text(dto.PremiereDate),
  };
}

export function rememberSeriesEpisodes(body: unknown): void {
  const dto = body as Dto | null;
  if (!dto || typeof dto !== 'object' || !Array.isArray(dto.Items)) return;
  const seriesId = text(dto.SeriesId) || text(dto.Items[0]?.SeriesId);
  const episodes: Dto[] = [];
  for (const entry of dto.Items) {
    if (episodes.length >= EPISODES_MAX) break;
    if (!entry || typeof entry.Id !== 'string' || !entry.Id) continue;
    rememberItemDto(entry);
    episodes.push(episodeEntry(entry));
  }
  if (seriesId && episodes.length > 0) storeBoth(episodesBySeries, seriesId, episodes);
}

export function normalizeQueueItem(entry: unknown): QueueEntry | null {
  const dto = entry as Dto | null;
  if (!dto || typeof dto !== 'object' || typeof dto.Id !== 'string' || !dto.Id) return null;
  return {
    id: noDashes(dto.Id),
    rawId: dto.Id,
    playlistItemId: text(dto.PlaylistItemId),
    name: text(dto.Name),
    type: text(dto.Type),
    mediaType: text(dto.MediaType),
    seriesId: text(dto.SeriesId),
    seriesName: text(dto.SeriesName),
    indexNumber: numberOrNull(dto.IndexNumber),
    parentIndexNumber: numberOrNull(dto.ParentIndexNumber),
    runTimeTicks: numberOrNull(dto.RunTimeTicks),
  };
}

function parsedBody(body: unknown, opening: RegExp): Dto | unknown[] | null {
  if (typeof body !== 'string') return body && typeof body === 'object' ? (body as Dto) : null;
  if (!opening.test(body.trimStart())) return null;
  try {
    return JSON.parse(body);
  } catch {
    return null;
  }
}

export function rememberPlayQueue(body: unknown): void {
  const dto = parsedBody(body, /^\{/) as Dto | null;
  if (!dto || !Array.isArray(dto.NowPlayingQueue) || dto.NowPlayingQueue.length < 2) return;
  const items = dto.NowPlayingQueue.map(normalizeQueueItem)
    .filter((entry: QueueEntry | null): entry is QueueEntry => entry !== null)
    .map(({ id, rawId, playlistItemId }: QueueEntry) => ({ id, rawId, playlistItemId }));
  if (items.length < 2) return;
  playQueueCapture = {
    items,
    itemId: typeof dto.ItemId === 'string' && dto.ItemId ? noDashes(dto.ItemId) : null,
    playlistItemId: text(dto.PlaylistItemId),
    at: Date.now(),
  };
  diag('play-queue-captured', { count: items.length, hasPlaylistItemId: Boolean(playQueueCapture.playlistItemId) });
}

const withApiKey = (path: string) => {
  const token = accessToken();
  return serverBase() + path + (token ? (path.includes('?') ? '&' : '?') + 'api_key=' + encodeURIComponent(token) : '');
};

async function getJson(path: string): Promise<Dto | null> {
  const response = await fetch(withApiKey(path), { credentials: 'same-origin' });
  if (!response.ok) return null;
  return (await response.json()) as Dto;
}

export function rememberPlaylistItems(url: string, body: unknown): void {
  const match = /\/Playlists\/([^/?#]+)\/Items(?:[/?#]|$)/i.exec(url);
  if (!match) return;
  const parsed = parsedBody(body, /^[{[]/);
  const list = Array.isArray(parsed) ? parsed : (parsed as Dto | null)?.Items;
  if (!Array.isArray(list)) return;
  const items: QueueEntry[] = [];
  const byPlaylistItemId: Record<string, QueueEntry> = {};
  for (const entry of list) {
    if (items.length >= PLAYLIST_MAX) break;
    const normal = normalizeQueueItem(entry);
    if (!normal) continue;
    rememberItemDto(entry);
    items.push(normal);
    if (normal.playlistItemId) byPlaylistItemId[normal.playlistItemId] = normal;
  }
  const id = decodeURIComponent(match[1]);
  const capture: PlaylistCapture = { id, name: '', items, byPlaylistItemId, at: Date.now() };
  playlistCapture = capture;
  const user = currentUserId();
  if (!user) return;
  getJson(`/Users/${encodeURIComponent(user)}/Items/${encodeURIComponent(id)}`)
    .then((playlist) => {
      if (playlistCapture === capture && typeof playlist?.Name === 'string') capture.name = playlist.Name;
    })
    .catch(() => {});
}

export function chaptersFor(itemId: string | null | undefined): unknown[] | null {
  const chapters = lookup(chaptersByItem, itemId);
  return chapters && chapters.length > 0 ? chapters : null;
}

export function episodesFor(seriesId: string | null | undefined): Dto[] | null {
  const episodes = lookup(episodesBySeries, seriesId);
  return episodes && episodes.length > 0 ? episodes : null;
}

export function cachedItem(itemId: string | null | undefined): ItemInfo | null {
  return lookup(itemById, itemId);
}

/** Emptied when playback in our player ended; the page reloads then. */
export function clearMetadataCaches(): void {
  itemById = {};
  chaptersByItem = {};
  episodesBySeries = {};
}

export type MetadataAnswer = (chapters: unknown[] | null, item: ItemInfo | null, episodes: Dto[] | null) => void;

export function gatherMetadata(itemId: string | null, answer: MetadataAnswer, timeoutMs = GATHER_TIMEOUT_MS): void {
  const userId = currentUserId();
  if (!itemId || !userId) {
    answer(null, null, null);
    return;
  }
  let item = cachedItem(itemId);
  let chapters = chaptersFor(itemId);
  let episodes = item?.seriesId ? episodesFor(item.seriesId) : null;
  let answered = false;
  const finish = () => {
    if (answered) return;
    answered = true;
    clearTimeout(timer);
    answer(chapters, item, episodes);
  };
  const timer = setTimeout(finish, timeoutMs);
  const user = encodeURIComponent(userId);
  getJson(`/Users/${user}/Items/${encodeURIComponent(itemId)}?Fields=Chapters`)
    .then((body) => {
      if (!body) return finish();
      rememberItemDto(body);
      const id = typeof body.Id === 'string' ? body.Id : itemId;
      item = cachedItem(id) ?? item;
      chapters = chaptersFor(id) ?? chapters;
      const seriesId = item?.seriesId;
      if (!seriesId) return finish();
      if (!cachedItem(seriesId)) getJson(`/Items/${encodeURIComponent(seriesId)}`).then(rememberItemDto).catch(() => {});
      const known = episodesFor(seriesId);
      if (known) {
        episodes = known;
        return finish();
      }
      return getJson(`/Shows/${encodeURIComponent(seriesId)}/Episodes?UserId=${user}&Fields=Chapters`).then((list) => {
        rememberSeriesEpisodes(list);
        episodes = episodesFor(seriesId) ?? episodes;
        finish();
      });
    })
    .catch(finish);
}

function describe(entry: { id: string; rawId: string; playlistItemId: string }, fromPlaylist: boolean): QueueEntry {
  const listed = fromPlaylist ? playlistCapture?.byPlaylistItemId[entry.playlistItemId] : undefined;
  if (listed) return listed;
  const item = cachedItem(entry.id);
  const runTimeTicks = (entry as Partial<QueueEntry>).runTimeTicks ?? null;
  return {
    id: entry.id,
    rawId: entry.rawId,
    playlistItemId: entry.playlistItemId,
    name: item?.name ?? (entry as Partial<QueueEntry>).name ?? '',
    type: item?.type ?? (entry as Partial<QueueEntry>).type ?? '',
    mediaType: (entry as Partial<QueueEntry>).mediaType ?? '',
    seriesId: item?.seriesId ?? '',
    seriesName: item?.seriesName ?? '',
    indexNumber: item?.indexNumber ?? null,
    parentIndexNumber: item?.parentIndexNumber ?? null,
    runTimeTicks,
  };
}

function matchCapturedPlaylist(queue: QueueCapture): boolean {
  if (!playlistCapture) return false;
  const listed = playlistCapture.byPlaylistItemId;
  const hits = queue.items.filter((entry) => entry.playlistItemId && listed[entry.playlistItemId]).length;
  return hits >= Math.min(2, queue.items.length);
}

export function readPlayQueue(itemId: string | null): PlayQueue | null {
  const now = Date.now();
  const wanted = itemId ? noDashes(itemId) : null;
  let fallback: PlayQueue | null = null;
  if (playlistCapture && playlistCapture.items.length >= 2 && now - playlistCapture.at < PLAYLIST_TRUST_MS && wanted) {
    const index = playlistCapture.items.findIndex((entry) => entry.id === wanted);
    if (index >= 0) {
      fallback = {
        items: playlistCapture.items.map((entry) => describe(entry, true)),
        index,
        playlistId: playlistCapture.id,
        playlistName: playlistCapture.name,
      };
    }
  }
  const queue = playQueueCapture;
  if (!queue || queue.items.length < 2 || now - queue.at >= QUEUE_TRUST_MS) return fallback;
  const target = itemId === null || itemId === undefined ? queue.itemId : wanted;
  const index = target ? queue.items.findIndex((entry) => entry.id === target) : -1;
  if (index < 0) return fallback;
  const matches = matchCapturedPlaylist(queue);
  return {
    items: queue.items.map((entry) => describe(entry, matches)),
    index,
    playlistId: matches && playlistCapture ? playlistCapture.id : null,
    playlistName: matches && playlistCapture ? playlistCapture.name : '',
  };
}
