// OpenSubtitles: sign-in, search and download with the user's session token
// and this application's consumer key. A refused token is repaired once by
// signing in again with the login kept in the credential store; a server
// error is tried once more after a short pause. Nothing here throws.
import i18next from 'i18next';
import { invoke } from '../bridge';
import type { SubtitleSettings } from '../common/settings/defaults';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { localizeNativeError } from '../i18n';
import { MISSING_CONSUMER_KEY, OPENSUBTITLES_USER_AGENT, openSubtitlesApi, openSubtitlesConsumerKey } from './config';
import { decodeSubtitleBytes } from './decode';
import { isRecord, jsonOf, queryOf, requestBytes, requestText, type HttpOutcome } from './http';
import type { Result } from './subsource';

export interface OpenSubtitlesUser {
  username: string;
  user_id: number | null;
  vip: boolean;
  allowed_downloads: number | null;
  level: string;
}

export interface OpenSubtitle {
  id: string;
  fileId: number;
  subtitleId: string;
  language: string;
  release: string;
  fileName: string;
  downloads: number;
  rating: number;
  hearingImpaired: boolean;
  hd?: boolean;
  fps?: number;
  seasonNumber?: number;
  episodeNumber?: number;
  movieName?: string;
  title?: string;
}

export interface OpenSubtitlesSearch {
  query?: string;
  languages?: string;
  type?: string;
  seasonNumber?: number | null;
  episodeNumber?: number | null;
  tmdbId?: number | null;
  imdbId?: string | null;
  year?: number | null;
}

/** How long to wait before sending again a request the server failed. */
export const RETRY_PAUSE_MS = 500;

let pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Lets a test run the retry without waiting. */
export function setRetryPauseForTests(replacement: (ms: number) => Promise<void>): void {
  pause = replacement;
}

function headers(token: string | null, withBody: boolean): Record<string, string> {
  const all: Record<string, string> = {
    Accept: 'application/json',
    'Api-Key': openSubtitlesConsumerKey(),
    'User-Agent': OPENSUBTITLES_USER_AGENT,
  };
  if (token) all.Authorization = `Bearer ${token}`;
  if (withBody) all['Content-Type'] = 'application/json';
  return all;
}

function send(path: string, token: string | null, body?: unknown, method?: string): Promise<HttpOutcome> {
  const withBody = body !== undefined;
  return requestText(`${openSubtitlesApi()}${path}`, {
    method: method ?? (withBody ? 'POST' : 'GET'),
    headers: headers(token, withBody),
    body: withBody ? JSON.stringify(body) : undefined,
  });
}

const text = (value: unknown): string => (typeof value === 'string' ? value : typeof value === 'number' ? String(value) : '');
const numberOr = (value: unknown, fallback: number): number => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);
const record = (value: unknown): Record<string, unknown> => (isRecord(value) ? value : {});

function userOf(value: unknown, fallbackName: string): OpenSubtitlesUser {
  const user = record(value);
  return {
    username: text(user.username) || fallbackName,
    user_id: typeof user.user_id === 'number' ? user.user_id : null,
    vip: user.vip === true,
    allowed_downloads: typeof user.allowed_downloads === 'number' ? user.allowed_downloads : null,
    level: text(user.level),
  };
}

function messageIn(body: unknown): string {
  const value = record(body);
  return text(value.message) || text(value.error);
}

export async function openSubtitlesLogin(username: string, password: string): Promise<Result<{ token: string; user: OpenSubtitlesUser }>> {
  if (openSubtitlesConsumerKey() === '') return { success: false, error: MISSING_CONSUMER_KEY };
  const name = username.trim();
  if (name === '' || password === '') return { success: false, error: 'Username and password are required' };
  const outcome = await send('/login', null, { username: name, password });
  if ('transportError' in outcome) {
    return { success: false, error: localizeNativeError(outcome.transportError) || i18next.t('subtitles:loginRequestFailed') };
  }
  const body = jsonOf(outcome.reply.text);
  const token = text(record(body).token);
  if (!outcome.reply.ok || token === '') {
    return { success: false, error: messageIn(body) || `Login failed (HTTP ${outcome.reply.status})` };
  }
  return { success: true, token, user: userOf(record(body).user, name) };
}

export async function openSubtitlesLogout(token: string | null | undefined): Promise<Result<object>> {
  if (!token) return { success: true };
  if (openSubtitlesConsumerKey() === '') return { success: false, error: MISSING_CONSUMER_KEY };
  const outcome = await send('/logout', token, undefined, 'DELETE');
  if ('transportError' in outcome) return { success: false, error: localizeNativeError(outcome.transportError) || i18next.t('subtitles:networkError') };
  return outcome.reply.ok ? { success: true } : { success: false, error: `HTTP ${outcome.reply.status}` };
}

/** The token to use: the stored one, or with `force` a new one signed in with the stored login. */
export async function ensureOpenSubtitlesToken(
  settings: Partial<SubtitleSettings> | null | undefined,
  force = false,
): Promise<{ token: string; user: unknown }> {
  if (settings === null || settings === undefined) return { token: '', user: undefined };
  const oldUser = settings.openSubtitlesUser;
  if (!force) return { token: text(settings.openSubtitlesToken), user: oldUser };
  try {
    const login = await invoke<[string, string] | null>('get_opensubtitles_credentials');
    if (!Array.isArray(login) || !login[0] || !login[1]) return { token: '', user: oldUser };
    const answer = await openSubtitlesLogin(login[0], login[1]);
    if (!answer.success) return { token: '', user: oldUser };
    useSettingsStore.getState().setSubtitleSettings({
      openSubtitlesToken: answer.token,
      openSubtitlesUser: answer.user,
      openSubtitlesUsername: answer.user.username,
    });
    return { token: answer.token, user: answer.user };
  } catch {
    return { token: '', user: oldUser };
  }
}

const refused = (outcome: HttpOutcome) => 'reply' in outcome && (outcome.reply.status === 401 || outcome.reply.status === 403);
const serverFailed = (outcome: HttpOutcome) => 'reply' in outcome && outcome.reply.status >= 500;

/** A request with the session: signed in again once when the token is refused, sent again once after a server error. */
export async function withOpenSubtitlesSession(
  token: string,
  request: (token: string) => Promise<HttpOutcome>,
): Promise<Result<{ outcome: HttpOutcome }>> {
  let outcome = await request(token);
  if (refused(outcome)) {
    const renewed = await ensureOpenSubtitlesToken(useSettingsStore.getState().subtitleSettings, true);
    if (renewed.token === '') return { success: false, error: i18next.t('subtitles:sessionExpired') };
    token = renewed.token;
    outcome = await request(token);
  }
  if (serverFailed(outcome)) {
    await pause(RETRY_PAUSE_MS);
    outcome = await request(token);
  }
  return { success: true, outcome };
}

function subtitleOf(item: Record<string, unknown>): OpenSubtitle | null {
  const attributes = record(item.attributes);
  const files = Array.isArray(attributes.files) ? attributes.files.filter(isRecord) : [];
  const file = files[0] ?? {};
  if (typeof file.file_id !== 'number') return null;
  const details = record(attributes.feature_details);
  const release = text(attributes.release) || text(file.file_name) || text(attributes.url) || 'Subtitle';
  const subtitle: OpenSubtitle = {
    id: text(item.id),
    fileId: file.file_id,
    subtitleId: text(attributes.subtitle_id) || text(item.id),
    language: text(attributes.language) || 'en',
    release,
    fileName: text(file.file_name) || `${release}.srt`,
    downloads: numberOr(attributes.download_count, 0),
    rating: numberOr(attributes.ratings, 0),
    hearingImpaired: attributes.hearing_impaired === true,
  };
  if (typeof attributes.hd === 'boolean') subtitle.hd = attributes.hd;
  if (typeof attributes.fps === 'number') subtitle.fps = attributes.fps;
  if (typeof details.season_number === 'number') subtitle.seasonNumber = details.season_number;
  if (typeof details.episode_number === 'number') subtitle.episodeNumber = details.episode_number;
  const movieName = text(details.movie_name) || text(details.title);
  if (movieName !== '') subtitle.movieName = movieName;
  if (text(details.title) !== '') subtitle.title = text(details.title);
  return subtitle;
}

const above0 = (value: number | null | undefined) => (typeof value === 'number' && value > 0 ? value : undefined);

/** The query of a search: a TMDB id wins over an IMDb id; an episode names its series' ids. */
export function openSubtitlesQuery(search: OpenSubtitlesSearch): Record<string, string | number | undefined> {
  const episode = search.type === 'episode';
  const parameters: Record<string, string | number | undefined> = {
    query: search.query?.trim(),
    languages: search.languages,
    type: search.type,
    season_number: above0(search.seasonNumber),
    episode_number: above0(search.episodeNumber),
  };
  const tmdb = above0(search.tmdbId);
  const imdbDigits = (search.imdbId ?? '').trim().replace(/^tt/i, '').replace(/^0+/, '');
  if (tmdb !== undefined) parameters[episode ? 'parent_tmdb_id' : 'tmdb_id'] = tmdb;
  else if (/^\d+$/.test(imdbDigits)) parameters[episode ? 'parent_imdb_id' : 'imdb_id'] = imdbDigits;
  parameters.year = above0(search.year);
  return parameters;
}

export async function searchOpenSubtitles(
  token: string,
  search: OpenSubtitlesSearch,
): Promise<Result<{ subtitles: OpenSubtitle[]; totalCount: number; totalPages: number }>> {
  if (openSubtitlesConsumerKey() === '') return { success: false, error: MISSING_CONSUMER_KEY };
  if (!token) return { success: false, error: 'Login required to search OpenSubtitles' };
  const query = openSubtitlesQuery(search);
  if (!query.query && !query.tmdb_id && !query.parent_tmdb_id && !query.imdb_id && !query.parent_imdb_id) {
    return { success: false, error: 'Search query or ID is required' };
  }
  const session = await withOpenSubtitlesSession(token, (current) => send(`/subtitles${queryOf(query)}`, current));
  if (!session.success) return session;
  const { outcome } = session;
  if ('transportError' in outcome) return { success: false, error: i18next.t('subtitles:openSubtitlesSearchFailed') };
  const body = record(jsonOf(outcome.reply.text));
  if (!outcome.reply.ok) return { success: false, error: messageIn(body) || `Search failed (HTTP ${outcome.reply.status})` };
  const items = Array.isArray(body.data) ? body.data.filter(isRecord) : [];
  const subtitles = items.map(subtitleOf).filter((item): item is OpenSubtitle => item !== null);
  return {
    success: true,
    subtitles,
    totalCount: numberOr(body.total_count, subtitles.length),
    totalPages: numberOr(body.total_pages, 1),
  };
}

export async function downloadOpenSubtitle(
  token: string,
  fileId: number,
): Promise<Result<{ content: string; fileName: string; remainingDownloads: number | undefined }>> {
  if (openSubtitlesConsumerKey() === '') return { success: false, error: MISSING_CONSUMER_KEY };
  if (!token) return { success: false, error: 'Login required to download subtitles' };
  if (!Number.isInteger(fileId) || fileId <= 0) return { success: false, error: 'Invalid subtitle file ID' };
  const session = await withOpenSubtitlesSession(token, (current) => send('/download', current, { file_id: fileId }));
  if (!session.success) return session;
  const { outcome } = session;
  if ('transportError' in outcome) return { success: false, error: localizeNativeError(outcome.transportError) || i18next.t('subtitles:downloadFailed') };
  const body = record(jsonOf(outcome.reply.text));
  const link = text(body.link);
  if (!outcome.reply.ok || link === '') {
    return { success: false, error: messageIn(body) || `Download request failed (HTTP ${outcome.reply.status})` };
  }
  const file = await requestBytes(link, {});
  if (!('bytes' in file)) {
    const failed = i18next.t('subtitles:downloadFailed');
    return { success: false, error: file.status !== undefined ? `${failed} (HTTP ${file.status})` : localizeNativeError(file.error) || failed };
  }
  const content = decodeSubtitleBytes(file.bytes);
  if (content.trim() === '') return { success: false, error: 'Downloaded subtitle file was empty' };
  return {
    success: true,
    content,
    fileName: text(body.file_name) || `subtitle_${fileId}.srt`,
    remainingDownloads: typeof body.remaining === 'number' ? body.remaining : undefined,
  };
}
