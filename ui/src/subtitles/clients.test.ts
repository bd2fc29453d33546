// The SubSource and OpenSubtitles clients against the fake services on
// 127.0.0.1, through the page's own fetch (no desktop proxy in these runs).
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startFakeSubtitles, type FakeSubtitles } from '../../e2e/fake_subtitles.mjs';
import { i18nSetup } from '../i18n';
import { defaultSubtitleSettings } from '../common/settings/defaults';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { buildZip } from './__fixtures__/zipBuilder';
import {
  downloadOpenSubtitle,
  openSubtitlesLogin,
  openSubtitlesQuery,
  searchOpenSubtitles,
  setRetryPauseForTests,
} from './opensubtitles';
import { downloadSubsourceZip, NO_API_KEY, searchSubsourceMovies, searchSubsourceSubtitles, validateSubsourceKey } from './subsource';
import { openSubtitleArchive } from './zip';

let fake: FakeSubtitles;
let stored: [string, string] | null;
const pauses: number[] = [];

beforeAll(async () => {
  i18nSetup();
  fake = await startFakeSubtitles();
  setRetryPauseForTests(async (ms) => {
    pauses.push(ms);
  });
});
afterAll(() => fake?.stop());

beforeEach(() => {
  fake.requests.length = 0;
  fake.failNext.length = 0;
  fake.revokeTokens();
  pauses.length = 0;
  stored = ['a', 'b'];
  window.__SHELL_INTERNALS__ = {
    invoke: async (cmd: string) => {
      if (cmd === 'get_opensubtitles_credentials') return stored;
      return null;
    },
    transformCallback: () => 0,
    metadata: { testEndpoints: fake.endpoints },
  } as unknown as Window['__SHELL_INTERNALS__'];
  useSettingsStore.setState({ subtitleSettings: defaultSubtitleSettings() });
});

const searches = () => fake.requests.filter((request) => request.path.endsWith('/subtitles'));
const logins = () => fake.requests.filter((request) => request.path.endsWith('/login'));

describe('SubSource', () => {
  it('searches by IMDb id when one is known, else by text, with the key and without empty parameters', async () => {
    expect(await searchSubsourceMovies(fake.subsourceKey, { imdb: 'https://www.imdb.com/title/tt0111161/', year: '1994' })).toMatchObject({ success: true, movies: [{ movieId: 501 }] });
    expect(await searchSubsourceMovies(fake.subsourceKey, { query: ' Lantern Bay ', season: 2 })).toMatchObject({ success: true });
    expect(fake.requests.map((request) => [request.query, request.headers['x-api-key'], request.headers.accept])).toEqual([
      [{ year: '1994', type: 'all', searchType: 'imdb', imdb: 'tt0111161' }, fake.subsourceKey, 'application/json'],
      [{ type: 'all', season: '2', searchType: 'text', q: 'Lantern Bay' }, fake.subsourceKey, 'application/json'],
    ]);
  });

  it('asks subtitles by language name and downloads an archive whose subtitle can be read', async () => {
    const srt = '1\n00:00:01,000 --> 00:00:02,000\nOlá\n';
    fake.archive = buildZip([{ name: 'Lantern.Bay.por.srt', data: srt }, { name: 'readme.txt', data: 'x' }]);
    expect(await searchSubsourceSubtitles(fake.subsourceKey, 501, 'por')).toMatchObject({
      success: true,
      subtitles: [{ subtitleId: 9001, releaseInfo: 'Lantern.Bay.2022.1080p', language: 'portuguese' }],
      pagination: { total: 1 },
    });
    const download = await downloadSubsourceZip(fake.subsourceKey, 9001);
    if (!download.success) throw new Error(download.error);
    const archive = openSubtitleArchive(download.data);
    expect(archive.entries.map((entry) => entry.fileName)).toEqual(['Lantern.Bay.por.srt']);
    expect(await archive.extract(archive.entries[0])).toEqual({ success: true, text: srt });
    expect(fake.requests.at(-1)).toMatchObject({ path: '/subsource/api/v1/subtitles/9001/download', headers: { accept: 'application/zip' } });
  });

  it('tells a refused key, a missing key and an unreachable service apart', async () => {
    expect(await validateSubsourceKey(fake.subsourceKey)).toBe(true);
    expect(await validateSubsourceKey('wrong')).toBe(false);
    expect(await searchSubsourceMovies('wrong', { query: 'x' })).toEqual({ success: false, error: 'HTTP 401: Unauthorized' });
    expect(await searchSubsourceMovies('  ', { query: 'x' })).toEqual({ success: false, error: NO_API_KEY });
    window.__SHELL_INTERNALS__!.metadata = { testEndpoints: { subsource: 'http://127.0.0.1:9' } } as never;
    expect(await validateSubsourceKey(fake.subsourceKey)).toBe(false);
    expect((await searchSubsourceMovies(fake.subsourceKey, { query: 'x' })).success).toBe(false);
  });
});

describe('OpenSubtitles', () => {
  it('signs in with the consumer key and answers the token and user', async () => {
    const login = await openSubtitlesLogin(' a ', 'b');
    expect(login).toMatchObject({ success: true, user: { username: 'a', user_id: 77, vip: false, allowed_downloads: 20, level: 'Sub leecher' } });
    expect(logins()[0]).toMatchObject({
      method: 'POST',
      body: { username: 'a', password: 'b' },
      headers: { 'api-key': fake.consumerKey, 'user-agent': 'ZelMO v1.0.0', 'content-type': 'application/json' },
    });
    expect(await openSubtitlesLogin('a', 'wrong')).toEqual({ success: false, error: 'Invalid username/password' });
    expect(await openSubtitlesLogin('  ', 'b')).toEqual({ success: false, error: 'Username and password are required' });
  });

  it('signs in again once when the token is refused, stores the new session, and repeats the search', async () => {
    const found = await searchOpenSubtitles('stale-token', { query: 'Lantern Bay', languages: 'en' });
    expect(found).toMatchObject({ success: true, totalCount: 2, totalPages: 1 });
    if (!found.success) return;
    // The entry without a file is dropped.
    expect(found.subtitles).toEqual([
      {
        id: '8101',
        fileId: 6101,
        subtitleId: '8101',
        language: 'en',
        release: 'Lantern.Bay.S01E02.720p',
        fileName: 'Lantern.Bay.S01E02.srt',
        downloads: 310,
        rating: 7.5,
        hearingImpaired: false,
        seasonNumber: 1,
        episodeNumber: 2,
        movieName: 'Lantern Bay',
        title: 'The Tide',
      },
    ]);
    const [renewed] = [...fake.tokens];
    expect(searches().map((request) => request.headers.authorization)).toEqual(['Bearer stale-token', `Bearer ${renewed}`]);
    expect(logins()).toHaveLength(1);
    const settings = useSettingsStore.getState().subtitleSettings;
    expect([settings.openSubtitlesToken, settings.openSubtitlesUsername]).toEqual([renewed, 'a']);
  });

  it('answers the second refusal as the failure, and the expired-session text without a stored login', async () => {
    fake.failNext.push(401, 401);
    expect(await searchOpenSubtitles('stale-token', { query: 'Lantern Bay' })).toEqual({ success: false, error: 'Scripted failure' });
    expect(logins()).toHaveLength(1);
    stored = null;
    const expired = await searchOpenSubtitles('stale-token', { query: 'Lantern Bay' });
    expect(expired).toEqual({ success: false, error: 'OpenSubtitles session expired. Please re-login in Settings → Subtitles.' });
  });

  it('sends a search the server failed once more after the pause, and that answer stands', async () => {
    const login = await openSubtitlesLogin('a', 'b');
    if (!login.success) throw new Error(login.error);
    fake.failNext.push(502);
    expect(await searchOpenSubtitles(login.token, { query: 'Lantern Bay' })).toMatchObject({ success: true, totalCount: 2 });
    expect([searches().length, pauses]).toEqual([2, [500]]);
    fake.failNext.push(502, 503);
    expect(await searchOpenSubtitles(login.token, { query: 'Lantern Bay' })).toEqual({ success: false, error: 'Scripted failure' });
  });

  it('downloads through the returned link and decodes the file', async () => {
    const login = await openSubtitlesLogin('a', 'b');
    if (!login.success) throw new Error(login.error);
    fake.subtitleFile = Uint8Array.from([0x31, 0x0a, 0x43, 0x61, 0x66, 0xe9]);
    expect(await downloadOpenSubtitle(login.token, 6101)).toEqual({ success: true, content: '1\nCafé', fileName: 'Lantern.Bay.S01E02.srt', remainingDownloads: 19 });
    expect(fake.requests.find((request) => request.path.endsWith('/download'))?.body).toEqual({ file_id: 6101 });
    fake.subtitleFile = new Uint8Array();
    expect(await downloadOpenSubtitle(login.token, 6101)).toEqual({ success: false, error: 'Downloaded subtitle file was empty' });
    expect(await downloadOpenSubtitle(login.token, 0)).toEqual({ success: false, error: 'Invalid subtitle file ID' });
    expect(await downloadOpenSubtitle('', 6101)).toEqual({ success: false, error: 'Login required to download subtitles' });
  });

  it('sends an episode search with the series id of the kind it has', async () => {
    const login = await openSubtitlesLogin('a', 'b');
    if (!login.success) throw new Error(login.error);
    await searchOpenSubtitles(login.token, { type: 'episode', imdbId: 'tt0098904', seasonNumber: 1, episodeNumber: 2, languages: 'en' });
    expect(searches()[0].query).toEqual({ type: 'episode', season_number: '1', episode_number: '2', languages: 'en', parent_imdb_id: '98904' });
  });
});

describe('the query of an OpenSubtitles search', () => {
  it.each([
    ['episode with a TMDB id', { type: 'episode', tmdbId: 98904, imdbId: 'tt0098904' }, { type: 'episode', parent_tmdb_id: 98904 }],
    ['episode with only an IMDb id', { type: 'episode', imdbId: 'tt0098904' }, { type: 'episode', parent_imdb_id: '98904' }],
    ['movie with a TMDB id', { type: 'movie', tmdbId: 278, year: 1994 }, { type: 'movie', tmdb_id: 278, year: 1994 }],
    ['movie with an IMDb id', { type: 'movie', imdbId: 'tt0111161', tmdbId: 0 }, { type: 'movie', imdb_id: '111161' }],
    ['text only, zero numbers left out', { query: ' Lantern ', seasonNumber: 0, year: 0 }, { query: 'Lantern' }],
  ])('%s', (_, search, expected) => {
    const query = Object.fromEntries(Object.entries(openSubtitlesQuery(search)).filter(([, value]) => value !== undefined));
    expect(query).toEqual(expected);
  });
});
