// The fake TVmaze on 127.0.0.1 for the tests that track shows and the series
// pages: the recorded search answer for /search/shows, the single show of
// single_search.json for /singlesearch/shows by its name (else 404), a cast
// list for /shows/{id}/cast, the recorded episode lists for
// /shows/{id}/episodes, the recorded show for /shows/7301, the recorded day
// schedule for /schedule (any date), and the service's 404 body for anything
// else; `answers` (path to a value sent as JSON) overrides any of them. The
// fixtures' image addresses are answered as this server's own (drawn
// pictures), so a page never reaches out for one. Every requested path is
// kept in `targets`; `down = true` answers every lookup 503 (pictures stay);
// `stop` closes the server.
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const TVMAZE_FIXTURES = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'tests', 'fixtures');
const IMAGE_HOST = 'https://static.tvmaze.example';

function picture(path) {
  const wide = path.includes('landscape');
  const [width, height] = wide ? [640, 360] : [680, 1000];
  const hue = [...path].reduce((sum, c) => sum + c.charCodeAt(0), 0) % 360;
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}"><defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="hsl(${hue},45%,42%)"/><stop offset="1" stop-color="hsl(${(hue + 40) % 360},55%,14%)"/></linearGradient></defs><rect width="${width}" height="${height}" fill="url(#g)"/><circle cx="${width * 0.7}" cy="${height * 0.3}" r="${height * 0.12}" fill="rgba(255,236,170,.75)"/></svg>`;
}

export async function startFakeTvMaze() {
  const read = (...parts) => readFile(join(TVMAZE_FIXTURES, ...parts), 'utf8');
  const [search, episodes, notFound, single, singleEpisodes, cast, showDetails, schedule] = await Promise.all([
    read('tvmaze', 'search.json'),
    read('tvmaze', 'episodes.json'),
    read('fake_tvmaze', 'not_found.json'),
    read('fake_tvmaze', 'single_search.json'),
    read('fake_tvmaze', 'single_search_episodes.json'),
    read('fake_tvmaze', 'cast.json'),
    read('tvmaze', 'show_details.json'),
    read('fake_tvmaze', 'schedule.json'),
  ]);
  const singleShow = JSON.parse(single);
  const fake = { targets: [], down: false, answers: new Map() };
  const own = (body) => body.replaceAll(IMAGE_HOST, fake.url);
  const answer = (url) => {
    const path = url.pathname;
    if (fake.answers.has(path)) return JSON.stringify(fake.answers.get(path));
    if (path === '/search/shows') return search;
    if (path === '/schedule') return schedule;
    if (path === `/shows/${JSON.parse(showDetails).id}`) return showDetails;
    if (path === '/singlesearch/shows') return (url.searchParams.get('q') ?? '').toLowerCase() === singleShow.name.toLowerCase() ? single : null;
    if (/^\/shows\/\d+\/cast$/.test(path)) return cast;
    if (path === `/shows/${singleShow.id}/episodes`) return singleEpisodes;
    if (/^\/shows\/\d+\/episodes$/.test(path)) return episodes;
    return null;
  };
  const server = createServer((request, response) => {
    fake.targets.push(request.url);
    const url = new URL(request.url, 'http://127.0.0.1');
    if (url.pathname.startsWith('/uploads/images/')) {
      response.writeHead(200, { 'Content-Type': 'image/svg+xml' });
      return response.end(picture(url.pathname));
    }
    if (fake.down) {
      response.writeHead(503, { 'Content-Type': 'application/json' });
      return response.end('{"status":503}');
    }
    const body = answer(url);
    response.writeHead(body === null ? 404 : 200, { 'Content-Type': 'application/json' });
    response.end(body === null ? notFound : own(body));
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  fake.url = `http://127.0.0.1:${server.address().port}`;
  fake.stop = () => {
    server.closeAllConnections();
    return new Promise((r) => server.close(r));
  };
  return fake;
}
