// Where an episode's intro lies, from the IntroDB service, and the episode's
// identifiers that service is asked with.

import { endpointFor } from '../../bridge/endpoints';
import { db } from '../../data/database';
import type { VodRequest } from '../playbackItems';

const INTRODB_BASE = 'https://api.introdb.app';

export interface IntroSegment {
  start: number;
  end: number;
}

export interface EpisodeIds {
  imdbId?: string;
  season?: number;
  episode?: number;
}

/** The addon's episode now playing (addon sources know their meta id). */
export interface AddonEpisodeRef {
  metaId?: string;
  season?: number;
  episode?: number;
}

const IMDB_ID = /tt\d{7,8}/i;
const ADDON_SOURCES = new Set(['stremio', 'nuvio']);

function validImdb(value: unknown): string | undefined {
  return typeof value === 'string' && IMDB_ID.test(value) ? value : undefined;
}

function foundImdb(value: unknown): string | undefined {
  return typeof value === 'string' ? value.match(IMDB_ID)?.[0] : undefined;
}

function positive(value: unknown): number | undefined {
  const number = Number(value);
  return Number.isFinite(number) && number > 0 ? number : undefined;
}

// "S01E02", "1x02" in a link, episode line or title.
function parsedEpisode(text: unknown): EpisodeIds {
  if (typeof text !== 'string') return {};
  const match = text.match(/s(\d{1,2})\s*e(\d{1,3})/i) ?? text.match(/\b(\d{1,2})x(\d{1,3})\b/i);
  return match === null ? {} : { season: Number(match[1]), episode: Number(match[2]) };
}

export async function resolveEpisodeIds(request: VodRequest, addonEpisode: AddonEpisodeRef | null | undefined): Promise<EpisodeIds> {
  if (ADDON_SOURCES.has(String(request.source_id ?? '')) && addonEpisode) {
    // The addon's meta id is its IMDb id, whatever its form.
    return { imdbId: addonEpisode.metaId, season: addonEpisode.season, episode: addonEpisode.episode };
  }
  const ids: EpisodeIds = {
    season: positive(request.seasonNum),
    episode: positive(request.episodeNum),
    imdbId: validImdb(request.imdbId) ?? foundImdb(request.mediaId) ?? foundImdb(request.seriesId) ?? foundImdb(request.url),
  };
  if (ids.imdbId === undefined && typeof request.seriesId === 'string' && request.seriesId !== '') {
    // The series' record keeps the IMDb id its metadata match found.
    const series = await db.vodSeries.get(request.seriesId).catch(() => undefined);
    ids.imdbId = validImdb((series as { imdb_id?: unknown } | undefined)?.imdb_id);
  }
  for (const text of [request.url, request.episodeInfo, request.title]) {
    if (ids.season !== undefined && ids.episode !== undefined) break;
    const parsed = parsedEpisode(text);
    ids.season ??= parsed.season;
    ids.episode ??= parsed.episode;
  }
  return ids;
}

async function getJson(url: string): Promise<unknown> {
  if (window.fetchProxy !== undefined) {
    const answer = await window.fetchProxy.fetch(url);
    if (answer.data === undefined || !answer.data.ok) return null;
    return JSON.parse(answer.data.text);
  }
  const response = await fetch(url);
  return response.ok ? response.json() : null;
}

/** The intro of the episode, or null when the service knows none (or cannot be asked). */
export async function fetchIntroSegment(imdbId: string, season: number, episode: number): Promise<IntroSegment | null> {
  const query = `imdb_id=${encodeURIComponent(imdbId)}&season=${season}&episode=${episode}`;
  try {
    const body = (await getJson(`${endpointFor('introdb', INTRODB_BASE)}/segments?${query}`)) as { intro?: { start_sec?: unknown; end_sec?: unknown } } | null;
    const intro = body?.intro;
    if (intro === undefined || intro === null || intro.start_sec == null || intro.end_sec == null) return null;
    const start = Number(intro.start_sec);
    const end = Number(intro.end_sec);
    return Number.isFinite(start) && Number.isFinite(end) ? { start, end } : null;
  } catch {
    return null;
  }
}
