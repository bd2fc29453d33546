// Show tracking through the real program: with ZELMO_TEST_ENDPOINTS pointing
// TVmaze at a fake on this machine (and the user's local sources allowed),
// the page's `search_tvmaze` reaches the fake and answers its shows.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, test } from 'node:test';
import { invokeResult as invoke, launchBrowser, openPage, settingsFile, startDesktop, stopAll, testEndpointsFile } from './harness.mjs';

const STEP_TIMEOUT_MS = 60_000;
const FIXTURES = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'tests', 'fixtures');
const cleanups = [];
after(() => stopAll(...cleanups.reverse()));

// The fake TVmaze: the recorded search answer for /search/shows, the
// service's 404 body for anything else.
async function startFakeTvMaze() {
  const search = await readFile(join(FIXTURES, 'tvmaze', 'search.json'), 'utf8');
  const notFound = await readFile(join(FIXTURES, 'fake_tvmaze', 'not_found.json'), 'utf8');
  const fake = { targets: [] };
  const server = createServer((request, response) => {
    fake.targets.push(request.url);
    const found = request.url.startsWith('/search/shows?');
    response.writeHead(found ? 200 : 404, { 'Content-Type': 'application/json' });
    response.end(found ? search : notFound);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  cleanups.push(() => {
    server.closeAllConnections();
    return new Promise((r) => server.close(r));
  });
  fake.url = `http://127.0.0.1:${server.address().port}`;
  return fake;
}

async function endpointsFile(endpoints) {
  const { file, remove } = await testEndpointsFile(endpoints);
  cleanups.push(remove);
  return file;
}

async function pageOf(desktop) {
  cleanups.push(() => desktop.stop());
  const browser = await launchBrowser();
  cleanups.push(() => browser.close());
  const { page } = await openPage(browser, desktop);
  await page.waitForFunction(() => '__SHELL_INTERNALS__' in window);
  return page;
}

test('search_tvmaze reaches the fake TVmaze the endpoints file names', { timeout: STEP_TIMEOUT_MS }, async () => {
  const fake = await startFakeTvMaze();
  const page = await pageOf(
    await startDesktop({
      env: { ZELMO_TEST_ENDPOINTS: await endpointsFile({ tvmaze: fake.url }) },
      prepareHome: settingsFile({ allowLanSources: true }),
    }),
  );
  const found = await invoke(page, 'search_tvmaze', { query: 'harbour lights' });
  assert.equal(found.ok, true, found.error);
  assert.deepEqual(
    found.value.map((hit) => hit.show.name),
    JSON.parse(await readFile(join(FIXTURES, 'tvmaze', 'search.json'), 'utf8')).map((hit) => hit.show.name),
  );
  assert.deepEqual(fake.targets, ['/search/shows?q=harbour%20lights']);

  const missing = await invoke(page, 'get_episode_details', { tvmazeEpisodeId: 5 });
  assert.deepEqual(missing, { ok: false, error: 'TVmaze HTTP 404' });
  assert.deepEqual(await invoke(page, 'get_service_endpoints', {}), { ok: true, value: { tvmaze: fake.url } });
});

test('without the switch get_service_endpoints answers no service', { timeout: STEP_TIMEOUT_MS }, async () => {
  const page = await pageOf(await startDesktop({ env: { ZELMO_TEST_ENDPOINTS: '' } }));
  assert.deepEqual(await invoke(page, 'get_service_endpoints', {}), { ok: true, value: {} });
});
