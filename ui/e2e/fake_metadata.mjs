// A fake movie-metadata service and rating-poster service on 127.0.0.1, for
// the end-to-end walks and the Vitest suites alike. The metadata routes
// answer only the given token in the Authorization header (anything else is
// 401, as the real service answers a wrong key); lists, searches and detail
// answers are given by path. The rating-poster routes live under /rpdb: a
// key is valid when listed, and its posters and backdrops are drawn images
// that carry the title id, so a screenshot shows which one a card got.
import { createServer } from 'node:http';

const svg = (width, height, hue, text) =>
  `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}"><defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="hsl(${hue},55%,45%)"/><stop offset="1" stop-color="hsl(${hue},60%,16%)"/></linearGradient></defs><rect width="${width}" height="${height}" fill="url(#g)"/><text x="${width / 2}" y="${height / 2}" font-size="${Math.round(width / 7)}" font-family="sans-serif" fill="rgba(255,255,255,.85)" text-anchor="middle">${text}</text></svg>`;

const LIST_PATHS = new Set([
  '/trending/movie/week',
  '/movie/popular',
  '/movie/top_rated',
  '/trending/tv/week',
  '/tv/popular',
  '/tv/top_rated',
]);

/**
 * Starts the services. `lists`: path -> results (missing lists answer
 * empty); `searches`: "movie:<query>" or "tv:<query>" -> results; `details`:
 * path -> answer; `rpdbKeys`: the valid rating-poster keys; `discover`: "movie"
 * or "tv" -> the titles of the discovery search, 20 to a page, kept to the
 * asked genres when a title lists its `genre_ids`. Answers `url`,
 * `rpdbUrl`, `seen` (every request: path, query, authorization) and `stop`.
 */
export function startFakeMetadata({ token, lists = {}, searches = {}, details = {}, rpdbKeys = [], discover = {} } = {}) {
  const seen = [];
  const json = (response, status, body) => {
    response.writeHead(status, { 'Content-Type': 'application/json' });
    response.end(JSON.stringify(body));
  };
  const image = (response, body) => {
    response.writeHead(200, { 'Content-Type': 'image/svg+xml' });
    response.end(body);
  };
  const server = createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    const path = url.pathname;
    seen.push({ path, query: Object.fromEntries(url.searchParams), authorization: request.headers.authorization });
    const rated = /^\/rpdb\/([^/]+)\/(?:isValid|tmdb\/(poster|backdrop)-default\/(movie|series)-(\d+)\.jpg)$/.exec(path);
    if (rated !== null) {
      const [, key, kind, , id] = rated;
      if (kind === undefined) return json(response, 200, { valid: rpdbKeys.includes(decodeURIComponent(key)) });
      if (!rpdbKeys.includes(decodeURIComponent(key))) return json(response, 403, { error: 'invalid key' });
      return kind === 'poster' ? image(response, svg(300, 450, 40, `★ ${id}`)) : image(response, svg(1280, 720, 210, `★ ${id}`));
    }
    if (path.startsWith('/img/')) {
      const backdrop = /backdrop/.test(path);
      const name = path.split('/').pop().replace(/\.\w+$/, '');
      return image(response, backdrop ? svg(1280, 720, 220, name) : svg(300, 450, 150, name));
    }
    if (request.headers.authorization !== `Bearer ${token}`) {
      return json(response, 401, { status_message: 'Invalid API key: You must be granted a valid key.' });
    }
    if (path === '/configuration') return json(response, 200, { images: { base_url: `http://127.0.0.1/img/` } });
    if (LIST_PATHS.has(path)) return json(response, 200, { page: 1, results: lists[path] ?? [] });
    const search = /^\/search\/(movie|tv|person)$/.exec(path);
    if (search !== null) return json(response, 200, { results: searches[`${search[1]}:${url.searchParams.get('query')}`] ?? [] });
    const discovery = /^\/discover\/(movie|tv)$/.exec(path);
    if (discovery !== null) {
      const page = Number(url.searchParams.get('page') ?? '1');
      const genres = (url.searchParams.get('with_genres') ?? '').split(',').filter(Boolean).map(Number);
      const titles = (discover[discovery[1]] ?? []).filter((t) => genres.length === 0 || !Array.isArray(t.genre_ids) || genres.some((g) => t.genre_ids.includes(g)));
      return json(response, 200, { page, results: titles.slice((page - 1) * 20, page * 20) });
    }
    const answer = details[path];
    return answer === undefined ? json(response, 404, { status_message: 'not found' }) : json(response, 200, answer);
  });
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () => {
      const base = `http://127.0.0.1:${server.address().port}`;
      resolve({
        url: base,
        rpdbUrl: `${base}/rpdb`,
        seen,
        stop: () => {
          server.closeAllConnections();
          return new Promise((done) => server.close(done));
        },
      });
    }),
  );
}
