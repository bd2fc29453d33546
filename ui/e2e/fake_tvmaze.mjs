// The fake TVmaze on 127.0.0.1 for the tests that track shows: the recorded
// search answer for /search/shows, the recorded episode list for
// /shows/{id}/episodes, and the service's 404 body for anything else. Every
// requested path is kept in `targets`; `stop` closes the server.
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const TVMAZE_FIXTURES = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'tests', 'fixtures');

export async function startFakeTvMaze() {
  const search = await readFile(join(TVMAZE_FIXTURES, 'tvmaze', 'search.json'), 'utf8');
  const episodes = await readFile(join(TVMAZE_FIXTURES, 'tvmaze', 'episodes.json'), 'utf8');
  const notFound = await readFile(join(TVMAZE_FIXTURES, 'fake_tvmaze', 'not_found.json'), 'utf8');
  const fake = { targets: [] };
  const server = createServer((request, response) => {
    fake.targets.push(request.url);
    const body = request.url.startsWith('/search/shows?') ? search : /^\/shows\/\d+\/episodes$/.test(request.url) ? episodes : null;
    response.writeHead(body === null ? 404 : 200, { 'Content-Type': 'application/json' });
    response.end(body ?? notFound);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  fake.url = `http://127.0.0.1:${server.address().port}`;
  fake.stop = () => {
    server.closeAllConnections();
    return new Promise((r) => server.close(r));
  };
  return fake;
}
