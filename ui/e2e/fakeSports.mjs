// A fake of the sports service for the real program: its four hosts (site 1,
// site 2, core, logos) on 127.0.0.1, serving the fixtures of
// src/sports/__fixtures__ with their dates moved next to the moment the fake
// starts, so today's lists hold a live game, one later today, a fight card, a
// race, a golf event, a tennis match and a rugby match. Other tests add routes
// with `route` rather than starting a fake of their own.
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { testEndpointsFile } from './harness.mjs';

const FIXTURES = join(dirname(fileURLToPath(import.meta.url)), '..', 'src', 'sports', '__fixtures__');
const MINUTE = 60_000;
export const SERVICE_NAMES = { site: 'sports-site', site2: 'sports-site-2', core: 'sports-core', logos: 'sports-logos' };
const SITE = '/apis/site/v2/sports';

export const fixture = (name) => JSON.parse(readFileSync(join(FIXTURES, name), 'utf8'));

/** A time later on the fake's local day (so it stays "today"), at most `minutes` ahead. */
function laterToday(now, minutes) {
  const end = new Date(now);
  end.setHours(23, 55, 0, 0);
  return new Date(Math.min(now + minutes * MINUTE, Math.max(now + MINUTE, end.getTime())));
}

// Each scoreboard's file and, per event id, where its start moves: minutes from now, or 'later' today.
const BOARDS = {
  'basketball/nba': ['scoreboard_nba.json', { 9004: -90, 9001: 'later', 9002: -240, 9003: -600 }],
  'mma/ufc': ['scoreboard_ufc.json', { 7001: 'later' }],
  'racing/f1': ['scoreboard_f1.json', { 5001: -120 }],
  'golf/pga': ['scoreboard_pga.json', { 3001: -180 }],
  'tennis/atp': ['scoreboard_atp.json', { 4001: -60 }],
  'rugby/180659': ['scoreboard_rugby.json', { 6001: -40 }],
};

/** The fixture boards with their events moved next to `now`; the upcoming game starts 2 hours on at most. */
export function movedBoards(now = Date.now()) {
  const boards = {};
  for (const [path, [file, moves]] of Object.entries(BOARDS)) {
    const board = fixture(file);
    for (const event of board.events ?? []) {
      const move = moves[event.id];
      if (move === undefined) continue;
      const start = move === 'later' ? laterToday(now, 120) : new Date(now + move * MINUTE);
      event.date = start.toISOString();
    }
    boards[`${SITE}/${path}/scoreboard`] = board;
  }
  return boards;
}

/**
 * Starts the fake. `route(role, pathAndQuery, body, status)` adds an answer
 * (a function of the request's URL may stand for the body); a scoreboard of
 * another league answers an empty day and anything else 404. `requests`
 * records every request as "role path".
 */
export async function startFakeSports({ now = Date.now() } = {}) {
  const routes = new Map();
  const requests = [];
  const servers = [];
  const urls = {};
  const route = (role, path, body, status = 200) => routes.set(`${role} ${path}`, { body, status });
  for (const [path, board] of Object.entries(movedBoards(now))) route('site', path, board);
  route('site', `${SITE}/rugby/180659/summary?event=6001`, fixture('summary_rugby.json'));

  for (const role of Object.keys(SERVICE_NAMES)) {
    const server = createServer((request, response) => {
      const url = request.url ?? '/';
      requests.push(`${role} ${url}`);
      const found = routes.get(`${role} ${url}`) ?? routes.get(`${role} ${url.split('?')[0]}`);
      let status = 404;
      let body = { code: 404 };
      if (found !== undefined) {
        status = found.status;
        body = typeof found.body === 'function' ? found.body(url) : found.body;
      } else if (role === 'site' && /\/scoreboard(\?|$)/.test(url)) {
        status = 200;
        body = { events: [] };
      }
      response.writeHead(status, { 'Content-Type': 'application/json' });
      response.end(typeof body === 'string' ? body : JSON.stringify(body));
    });
    await new Promise((ready) => server.listen(0, '127.0.0.1', ready));
    servers.push(server);
    urls[role] = `http://127.0.0.1:${server.address().port}`;
  }

  const endpoints = Object.fromEntries(Object.entries(SERVICE_NAMES).map(([role, name]) => [name, urls[role]]));
  const kept = [];
  return {
    urls,
    endpoints,
    requests,
    route,
    /** Writes the endpoints file for ZELMO_TEST_ENDPOINTS; removed by `stop`. */
    async endpointsFile() {
      const { file, remove } = await testEndpointsFile(endpoints);
      kept.push(remove);
      return file;
    },
    async stop() {
      for (const server of servers) {
        server.closeAllConnections();
        await new Promise((done) => server.close(done));
      }
      for (const remove of kept) await remove();
    },
  };
}
