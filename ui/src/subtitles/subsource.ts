// SubSource: titles, their subtitles and the subtitle archives, asked with the
// user's API key. Every operation answers a result and never throws.
import i18next from 'i18next';
import { localizeNativeError } from '../i18n';
import { subsourceApi } from './config';
import { isRecord, jsonOf, queryOf, requestBytes, requestText } from './http';
import { extractImdbId, subsourceLanguageName } from './languages';

export type Result<T> = ({ success: true } & T) | { success: false; error: string };

export const NO_API_KEY = 'No API key configured';

type Parameters = Record<string, string | number | undefined>;

function headers(key: string, accept = 'application/json'): Record<string, string> {
  return { Accept: accept, 'X-API-Key': key };
}

async function getJson(key: string, path: string, parameters: Parameters): Promise<Result<{ body: Record<string, unknown> }>> {
  if (key.trim() === '') return { success: false, error: NO_API_KEY };
  const outcome = await requestText(`${subsourceApi()}${path}${queryOf(parameters)}`, { headers: headers(key.trim()) });
  if ('transportError' in outcome) {
    return { success: false, error: localizeNativeError(outcome.transportError) || i18next.t('subtitles:networkError') };
  }
  const { reply } = outcome;
  if (!reply.ok) return { success: false, error: `HTTP ${reply.status}: ${reply.statusText}` };
  const body = jsonOf(reply.text);
  if (!isRecord(body)) return { success: false, error: i18next.t('subtitles:noResponseData') };
  if (body.success === false) {
    return { success: false, error: typeof body.error === 'string' && body.error !== '' ? body.error : 'API returned success=false' };
  }
  return { success: true, body };
}

const listOf = (value: unknown): Record<string, unknown>[] => (Array.isArray(value) ? value.filter(isRecord) : []);

export interface SubsourceMovieSearch {
  query?: string;
  year?: number | string | null;
  type?: string;
  season?: number | null;
  /** An IMDb id, title-page address or bare digits. */
  imdb?: string | null;
}

export async function searchSubsourceMovies(key: string, search: SubsourceMovieSearch): Promise<Result<{ movies: Record<string, unknown>[] }>> {
  const year = Number.parseInt(String(search.year ?? ''), 10);
  const imdb = extractImdbId(search.imdb);
  const parameters: Parameters = {
    year: Number.isFinite(year) ? year : undefined,
    type: search.type || 'all',
    season: search.season !== undefined && search.season !== null && search.season > 0 ? search.season : undefined,
    ...(imdb !== null ? { searchType: 'imdb', imdb } : { searchType: 'text', q: search.query?.trim() }),
  };
  const answer = await getJson(key, '/movies/search', parameters);
  return answer.success ? { success: true, movies: listOf(answer.body.data) } : answer;
}

export async function searchSubsourceSubtitles(
  key: string,
  movieId: string | number,
  language: string,
  sort = 'popular',
): Promise<Result<{ subtitles: Record<string, unknown>[]; pagination: unknown }>> {
  const parameters = { movieId: String(movieId), language: subsourceLanguageName(language), sort, limit: 50 };
  const answer = await getJson(key, '/subtitles', parameters);
  return answer.success ? { success: true, subtitles: listOf(answer.body.data), pagination: answer.body.pagination } : answer;
}

export async function downloadSubsourceZip(key: string, subtitleId: string | number): Promise<Result<{ data: Uint8Array }>> {
  if (key.trim() === '') return { success: false, error: NO_API_KEY };
  const url = `${subsourceApi()}/subtitles/${encodeURIComponent(String(subtitleId))}/download`;
  const answer = await requestBytes(url, headers(key.trim(), 'application/zip'));
  if ('bytes' in answer) return { success: true, data: answer.bytes };
  if (answer.error === '' && answer.status !== undefined) return { success: false, error: i18next.t('subtitles:downloadFailed') };
  return { success: false, error: localizeNativeError(answer.error) || i18next.t('subtitles:binaryDownloadFailed') };
}

/** Whether SubSource takes the key: a 2xx answer with `success` true to a small search. */
export async function validateSubsourceKey(key: string): Promise<boolean> {
  if (key.trim() === '') return false;
  const outcome = await requestText(`${subsourceApi()}/movies/search${queryOf({ searchType: 'text', q: 'test', type: 'all' })}`, {
    headers: headers(key.trim()),
  });
  if ('transportError' in outcome || !outcome.reply.ok) return false;
  const body = jsonOf(outcome.reply.text);
  return isRecord(body) && body.success === true;
}
