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

const DAY = 24 * 60 * MINUTE;

/** News of a league: three articles, one an hour and a half old, one three days old, one eight days old. */
export function leagueNews(league, now = Date.now()) {
  const article = (id, headline, age) => ({
    id,
    headline,
    description: `${headline}: what the ${league} week brought.`,
    published: new Date(now - age).toISOString(),
    links: { web: { href: `http://127.0.0.1/news/${league}/${id}` } },
  });
  return {
    articles: [
      article(`${league}-1`, `${league.toUpperCase()} trade deadline moves`, 90 * MINUTE),
      article(`${league}-2`, `${league.toUpperCase()} power rankings`, 3 * DAY),
      article(`${league}-3`, `${league.toUpperCase()} season preview`, 8 * DAY),
    ],
  };
}

const WORLD_CUP_TEAMS = [
  ['101', 'Aurelia', 'AUR'], ['102', 'Borealis', 'BOR'], ['103', 'Caldera', 'CAL'], ['104', 'Dunmore', 'DUN'],
  ['105', 'Estoria', 'EST'], ['106', 'Fenwick', 'FEN'], ['107', 'Galdor', 'GAL'], ['108', 'Halvard', 'HAL'],
];

function worldCupMatch(id, slug, start, [home, away], state, [homeScore, awayScore] = [0, 0]) {
  const side = ([teamId, name, abbreviation], homeAway, score) => ({
    homeAway,
    score: String(score),
    team: { id: teamId, displayName: name, shortDisplayName: name, abbreviation },
  });
  return {
    id,
    date: start.toISOString(),
    name: `${away[1]} at ${home[1]}`,
    season: { slug },
    status: { type: { state } },
    competitions: [{ competitors: [side(home, 'home', homeScore), side(away, 'away', awayScore)] }],
  };
}

/** The World Cup's three answers: a finished group stage, quarter-finals played, semi-finals next, then the final and the third-place match. */
export function worldCupAnswers(now = Date.now()) {
  const t = WORLD_CUP_TEAMS;
  const at = (days) => new Date(now + days * DAY);
  const events = [
    worldCupMatch('801', 'group-stage', at(-20), [t[0], t[1]], 'post', [2, 0]),
    worldCupMatch('802', 'group-stage', at(-19), [t[2], t[3]], 'post', [1, 1]),
    worldCupMatch('811', 'quarterfinals', at(-6), [t[0], t[7]], 'post', [3, 1]),
    worldCupMatch('812', 'quarterfinals', at(-6), [t[1], t[6]], 'post', [0, 2]),
    worldCupMatch('813', 'quarterfinals', at(-5), [t[2], t[5]], 'post', [1, 0]),
    worldCupMatch('814', 'quarterfinals', at(-5), [t[3], t[4]], 'post', [2, 3]),
    worldCupMatch('821', 'semifinals', new Date(now + (29 * 60 + 10) * MINUTE), [t[0], t[6]], 'pre'),
    worldCupMatch('822', 'semifinals', at(2), [t[2], t[4]], 'pre'),
    worldCupMatch('831', '3rd-place-match', at(5), [t[0], t[2]], 'pre'),
    worldCupMatch('832', 'final', at(6), [t[6], t[4]], 'pre'),
  ];
  const stat = (name, value) => ({ name, value });
  const entry = ([id, name], rank, points, difference) => ({
    team: { id, displayName: name },
    stats: [stat('rank', rank), stat('gamesPlayed', 3), stat('points', points), stat('pointDifferential', difference), stat('wins', Math.floor(points / 3))],
  });
  const group = (name, members) => ({ name, standings: { entries: members.map(([team, ...rest], index) => entry(team, index + 1, ...rest)) } });
  return {
    scoreboard: { events },
    standings: {
      children: [
        group('Group A', [[t[0], 7, 5], [t[7], 6, 2], [t[1], 3, -3], [t[3], 1, -4]]),
        group('Group B', [[t[6], 9, 6], [t[2], 4, 0], [t[5], 4, -1], [t[4], 0, -5]]),
      ],
    },
    teams: { sports: [{ leagues: [{ teams: t.map(([id, displayName, abbreviation]) => ({ team: { id, displayName, abbreviation } })) }] }] },
  };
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
  // The live basketball game's summary, and the player its box score leads with (a card whose news holds a
  // javascript: and a file: link besides a web one).
  route('site', `${SITE}/basketball/nba/summary?event=9004`, fixture('summary_nba.json'));
  const athlete = '/apis/common/v3/sports/basketball/nba/athletes/3101';
  route('site', athlete, fixture('athlete_profile.json'));
  route('site', `${athlete}/overview`, fixture('athlete_news.json'));
  route('site', `${athlete}/stats`, fixture('athlete_stats.json'));
  route('site', `${athlete}/gamelog`, fixture('athlete_gamelog.json'));
  // The hub's news, leaders and World Cup tabs.
  for (const [league, path] of [['nba', 'basketball/nba'], ['nfl', 'football/nfl'], ['mlb', 'baseball/mlb'], ['nhl', 'hockey/nhl']]) {
    route('site', `${SITE}/${path}/news`, leagueNews(league, now));
  }
  route('site', '/apis/site/v3/sports/basketball/nba/leaders', fixture('leaders_nba.json'));
  route('site', '/apis/site/v3/sports/football/nfl/leaders', fixture('leaders_nba.json'));
  const worldCup = worldCupAnswers(now);
  route('site', `${SITE}/soccer/fifa.world/scoreboard`, worldCup.scoreboard);
  route('site', '/apis/v2/sports/soccer/fifa.world/standings', worldCup.standings);
  route('site', `${SITE}/soccer/fifa.world/teams`, worldCup.teams);
  // The live game's home team's page: the team fixture under the scoreboard's name for it.
  const page = fixture('team_nba.json');
  route('site', `${SITE}/basketball/nba/teams/8`, { ...page, team: { ...page.team, id: '8', displayName: 'Valley Hawks', shortDisplayName: 'Hawks', abbreviation: 'VAL', location: 'Valley' } });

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
