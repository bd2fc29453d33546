// Fake SubSource and OpenSubtitles services on 127.0.0.1, one server for
// both (their paths are told apart by a prefix: /subsource/api/v1/...,
// /opensubtitles/api/v1/...). SubSource takes only the key in `subsourceKey`;
// OpenSubtitles only the consumer key in `consumerKey` and the logins in
// `logins` (user name -> password), and hands out tokens it keeps until
// logout or `revokeTokens()`. `failNext` is a list of statuses answered (and
// removed) before any OpenSubtitles search or download is served. Every
// request is kept in `requests` ({method, path, query, headers, body}).
// `archive` is the bytes served as every SubSource download; `subtitleFile`
// the bytes behind the OpenSubtitles download link. `stop` closes it.
import { createServer } from 'node:http';

export const FAKE_CONSUMER_KEY = 'zelmo-test-opensubtitles-key';

const SRT = '1\n00:00:01,000 --> 00:00:03,000\nThe lantern is lit.\n';

export async function startFakeSubtitles() {
  const fake = {
    subsourceKey: 'ss-good-key',
    consumerKey: FAKE_CONSUMER_KEY,
    logins: new Map([['a', 'b']]),
    tokens: new Set(),
    failNext: [],
    requests: [],
    archive: new Uint8Array(),
    subtitleFile: new TextEncoder().encode(SRT),
    revokeTokens() {
      fake.tokens.clear();
    },
  };
  let issued = 0;
  const json = (res, status, body) => {
    res.writeHead(status, { 'content-type': 'application/json' });
    res.end(JSON.stringify(body));
  };
  const bytes = (res, type, body) => {
    res.writeHead(200, { 'content-type': type, 'content-length': body.length });
    res.end(Buffer.from(body));
  };

  const subsource = (req, res, path, query) => {
    if (req.headers['x-api-key'] !== fake.subsourceKey) return json(res, 401, { success: false, error: 'Invalid API key' });
    if (path === '/movies/search') {
      return json(res, 200, { success: true, data: [{ movieId: 501, title: query.get('q') ?? 'Lantern Bay', releaseYear: 2022 }] });
    }
    if (path === '/subtitles') {
      return json(res, 200, {
        success: true,
        data: [{ subtitleId: 9001, releaseInfo: 'Lantern.Bay.2022.1080p', language: query.get('language') }],
        pagination: { page: 1, pages: 1, total: 1 },
      });
    }
    if (/^\/subtitles\/[^/]+\/download$/.test(path)) return bytes(res, 'application/zip', fake.archive);
    return json(res, 404, { success: false, error: 'Not found' });
  };

  const opensubtitles = (req, res, path, body) => {
    if (req.headers['api-key'] !== fake.consumerKey) return json(res, 403, { message: 'You cannot consume this service' });
    if (path === '/login' && req.method === 'POST') {
      const { username, password } = body ?? {};
      if (!fake.logins.has(username) || fake.logins.get(username) !== password) {
        return json(res, 401, { message: 'Invalid username/password', status: 401 });
      }
      issued += 1;
      const token = `os-token-${issued}`;
      fake.tokens.add(token);
      return json(res, 200, {
        token,
        user: { username, user_id: 77, vip: false, allowed_downloads: 20, level: 'Sub leecher' },
        status: 200,
      });
    }
    const token = (req.headers.authorization ?? '').replace(/^Bearer /, '');
    if (path === '/logout' && req.method === 'DELETE') {
      fake.tokens.delete(token);
      return json(res, 200, { message: 'token successfully destroyed', status: 200 });
    }
    if (fake.failNext.length > 0) return json(res, fake.failNext.shift(), { message: 'Scripted failure' });
    if (!fake.tokens.has(token)) return json(res, 401, { message: 'You must be authenticated', status: 401 });
    if (path === '/subtitles' && req.method === 'GET') {
      return json(res, 200, {
        total_count: 2,
        total_pages: 1,
        data: [
          {
            id: '8101',
            attributes: {
              subtitle_id: '8101',
              language: 'en',
              release: 'Lantern.Bay.S01E02.720p',
              download_count: 310,
              ratings: 7.5,
              hearing_impaired: false,
              files: [{ file_id: 6101, file_name: 'Lantern.Bay.S01E02.srt' }],
              feature_details: { season_number: 1, episode_number: 2, movie_name: 'Lantern Bay', title: 'The Tide' },
            },
          },
          { id: '8102', attributes: { language: 'en', files: [] } },
        ],
      });
    }
    if (path === '/download' && req.method === 'POST') {
      return json(res, 200, { link: `${fake.url}/files/${body?.file_id}.srt`, file_name: 'Lantern.Bay.S01E02.srt', remaining: 19 });
    }
    return json(res, 404, { message: 'Not found' });
  };

  const server = createServer((req, res) => {
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', () => {
      const url = new URL(req.url, 'http://127.0.0.1');
      const text = Buffer.concat(chunks).toString('utf8');
      let body;
      try {
        body = text === '' ? undefined : JSON.parse(text);
      } catch {
        body = text;
      }
      fake.requests.push({ method: req.method, path: url.pathname, query: Object.fromEntries(url.searchParams), headers: req.headers, body });
      if (url.pathname.startsWith('/subsource/api/v1/')) return subsource(req, res, url.pathname.slice('/subsource/api/v1'.length), url.searchParams);
      if (url.pathname.startsWith('/opensubtitles/api/v1/')) {
        return opensubtitles(req, res, url.pathname.slice('/opensubtitles/api/v1'.length), body);
      }
      if (url.pathname.startsWith('/files/')) return bytes(res, 'application/x-subrip', fake.subtitleFile);
      return json(res, 404, {});
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  fake.url = `http://127.0.0.1:${server.address().port}`;
  fake.endpoints = { subsource: `${fake.url}/subsource`, opensubtitles: `${fake.url}/opensubtitles` };
  fake.stop = () => new Promise((resolve) => server.close(resolve));
  return fake;
}
