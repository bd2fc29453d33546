// The sports client through the real program: with ZELMO_TEST_ENDPOINTS
// naming a fake of the sports service's four hosts on this machine (and the
// user's local sources allowed), a scoreboard read by the page's own client
// travels through the desktop's HTTP plugin; the first site host refuses it
// and the second one answers.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, test } from 'node:test';
import { launchBrowser, openPageWithScript, pageBundle, settingsFile, startDesktop, stopAll, testEndpointsFile } from './harness.mjs';

const STEP_TIMEOUT_MS = 90_000;
const FIXTURES = join(dirname(fileURLToPath(import.meta.url)), '..', 'src', 'sports', '__fixtures__');
const SCOREBOARD = '/apis/site/v2/sports/basketball/nba/scoreboard';
const cleanups = [];
after(() => stopAll(...cleanups.reverse()));

// One host of the fake: `answer(url)` gives [status, body] and every request is recorded.
async function fakeHost(answer) {
  const host = { requests: [] };
  const server = createServer((request, response) => {
    host.requests.push({ url: request.url, userAgent: request.headers['user-agent'] });
    const [status, body] = answer(request.url);
    response.writeHead(status, { 'Content-Type': 'application/json' });
    response.end(body);
  });
  await new Promise((ready) => server.listen(0, '127.0.0.1', ready));
  cleanups.push(() => {
    server.closeAllConnections();
    return new Promise((done) => server.close(done));
  });
  host.url = `http://127.0.0.1:${server.address().port}`;
  return host;
}

async function endpointsFile(endpoints) {
  const { file, remove } = await testEndpointsFile(endpoints);
  cleanups.push(remove);
  return file;
}

test('a scoreboard refused by the first site host is served by the second, through the desktop', { timeout: STEP_TIMEOUT_MS }, async () => {
  const scoreboard = await readFile(join(FIXTURES, 'scoreboard_nba.json'), 'utf8');
  const refused = JSON.stringify({ code: 403, message: 'Forbidden' });
  const notFound = JSON.stringify({ code: 404 });
  const site = await fakeHost(() => [403, refused]);
  const site2 = await fakeHost((url) => (url === SCOREBOARD ? [200, scoreboard] : [404, notFound]));
  const core = await fakeHost(() => [404, notFound]);
  const logos = await fakeHost(() => [404, notFound]);

  const desktop = await startDesktop({
    env: {
      ZELMO_TEST_ENDPOINTS: await endpointsFile({
        'sports-site': site.url,
        'sports-site-2': site2.url,
        'sports-core': core.url,
        'sports-logos': logos.url,
      }),
    },
    prepareHome: settingsFile({ allowLanSources: true }),
  });
  cleanups.push(() => desktop.stop());
  const browser = await launchBrowser();
  cleanups.push(() => browser.close());
  const client = await pageBundle("export { fetchScoreboard } from './src/sports/data/index.ts';\n", 'sportsClient');
  const page = await openPageWithScript(browser, desktop, client);

  const read = () =>
    page.evaluate(async () =>
      (await window.sportsClient.fetchScoreboard('nba')).map((event) => [
        event.id,
        event.status,
        event.awayTeam.name,
        event.homeTeam.name,
        event.homeScore ?? null,
      ]),
    );
  assert.deepEqual(await read(), [
    ['9001', 'scheduled', 'Harbour City Gulls', 'Northfield Owls', 0],
    ['9002', 'finished', 'Lakeshore Pines', 'Bayside Comets', 102],
    ['9003', 'finished', 'Unknown', 'Unknown', 88],
    ['9004', 'live', 'Ridge Foxes', 'Valley Hawks', 71],
  ]);
  assert.deepEqual(site.requests.map((r) => r.url), [SCOREBOARD]);
  assert.deepEqual(site2.requests.map((r) => r.url), [SCOREBOARD]);
  // The client's own user agent reached the service, not the web view's.
  assert.match(site2.requests[0].userAgent, /Chrome\/122\.0\.0\.0/);

  // Read again at once: the kept answer, no new request to either host.
  assert.equal((await read()).length, 4);
  assert.equal(site.requests.length + site2.requests.length, 2);
  assert.equal(core.requests.length + logos.requests.length, 0);
});
