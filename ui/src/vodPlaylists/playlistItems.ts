// Rules about single playlist items: the display title of an episode, when
// two items are the same title, when an item is hidden, the play request an
// item becomes, and what starting it writes to the watch history.
import { getEpisodeRow, recordEpisodeWatch, recordVodWatch } from '../data/watchHistory';
import type { NewPlaylistItem } from './playlistsStore';
import type { PlaylistPlayInfo, VodPlaylistItem } from './playlistTypes';

export const LOCAL_SOURCE_ID = 'local';

type Comparable = Pick<VodPlaylistItem, 'itemType' | 'mediaId' | 'directUrl' | 'sourceId' | 'seriesId' | 'seasonNum' | 'episodeNum'>;

/** "Series - S1E2: Title"; `padded` writes the numbers with two digits. */
export function episodeDisplayTitle(
  seriesTitle: string,
  season: number,
  episode: number,
  episodeTitle: string | undefined,
  padded = false,
): string {
  const num = (n: number) => (padded ? String(n).padStart(2, '0') : String(n));
  const base = `${seriesTitle} - S${num(season)}E${num(episode)}`;
  return episodeTitle !== undefined && episodeTitle !== '' ? `${base}: ${episodeTitle}` : base;
}

const normalised = (value: string | undefined) => (value ?? '').replace(/\\/g, '/').toLowerCase().trim();

/** Two items are one title: the same address, the same media id of the same source, or the same episode of a series. */
export function isSamePlaylistItem(a: Comparable, b: Comparable): boolean {
  const url = normalised(a.directUrl);
  if (url !== '' && url === normalised(b.directUrl)) return true;
  const id = normalised(a.mediaId);
  if (id !== '' && id === normalised(b.mediaId) && (a.sourceId || LOCAL_SOURCE_ID) === (b.sourceId || LOCAL_SOURCE_ID)) return true;
  if (a.itemType !== 'episode' || b.itemType !== 'episode') return false;
  const series = normalised(a.seriesId);
  return series !== '' && series === normalised(b.seriesId) && a.seasonNum === b.seasonNum && a.episodeNum === b.episodeNum;
}

/** The items of a batch that the playlist holds already. */
export function duplicatesIn(existing: readonly VodPlaylistItem[], candidates: readonly NewPlaylistItem[]): NewPlaylistItem[] {
  return candidates.filter((candidate) => existing.some((item) => isSamePlaylistItem(item, candidate)));
}

/** A local item is hidden when its file is missing; any other while its source is not enabled. */
export function isPlaylistItemHidden(
  item: VodPlaylistItem,
  enabledSourceIds: ReadonlySet<string>,
  localEntries?: ReadonlyMap<string, { unavailable?: boolean }>,
): boolean {
  if (item.sourceId === LOCAL_SOURCE_ID) {
    if (item.unavailable === true) return true;
    const entryId = item.mediaId.startsWith('local_') ? item.mediaId.slice('local_'.length) : item.mediaId;
    return localEntries?.get(entryId)?.unavailable === true;
  }
  return !enabledSourceIds.has(item.sourceId ?? '');
}

/** The player's request for an item; an episode plays under its series id, "_ep_" and its id. */
export function playlistItemToPlayInfo(item: VodPlaylistItem): PlaylistPlayInfo {
  const episode = item.itemType === 'episode';
  const season = item.seasonNum ?? 0;
  const number = item.episodeNum ?? 0;
  return {
    url: item.directUrl ?? '',
    // An episode plays under its series' title, as from the series page: the
    // player's history row of the series takes this title, the episode line the rest.
    title: episode ? item.seriesTitle || item.title : item.title,
    type: episode ? 'series' : 'movie',
    source_id: item.sourceId,
    mediaId: episode ? `${item.seriesId ?? ''}_ep_${item.mediaId}` : item.mediaId,
    seriesId: item.seriesId,
    seasonNum: episode ? season : undefined,
    episodeNum: episode ? number : undefined,
    episodeId: episode ? item.mediaId : undefined,
    episodeInfo: episode ? `S${season} E${number}${item.episodeTitle ? ` · ${item.episodeTitle}` : ''}` : undefined,
    backdropUrl: item.backdropUrl,
    posterUrl: item.poster ?? null,
  };
}

/**
 * Writes the start of an item to the watch history: a movie's row; for an
 * episode its series row and its episode row, keeping a resume point that
 * is not finished, below 95 % and past 10 s.
 */
export async function recordPlaylistItemStart(item: VodPlaylistItem): Promise<void> {
  const sourceId = item.sourceId ?? LOCAL_SOURCE_ID;
  if (item.itemType === 'movie') {
    await recordVodWatch(item.mediaId, 'movie', sourceId, item.title, item.poster);
    return;
  }
  const row = await getEpisodeRow(item.mediaId);
  const position = row?.progress_seconds ?? 0;
  const duration = row?.total_duration ?? 0;
  const resumes = row !== null && row.completed !== 1 && position > 10 && (duration <= 0 || position / duration < 0.95);
  const number = item.episodeNum ?? 0;
  const season = item.seasonNum ?? 0;
  const episodeTitle = item.episodeTitle || `Episode ${number}`;
  await recordVodWatch(item.seriesId ?? '', 'series', sourceId, item.seriesTitle || item.title, item.poster, season, number, episodeTitle);
  await recordEpisodeWatch(item.mediaId, item.seriesId ?? '', sourceId, season, number, episodeTitle, resumes ? position : 0, resumes ? duration : 0);
}
