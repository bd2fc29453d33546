// Show tracking through the real program: with ZELMO_TEST_ENDPOINTS pointing
// TVmaze at a fake on this machine (and the user's local sources allowed),
// the page's `search_tvmaze` reaches the fake and answers its shows.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { startFakeTvMaze as startShared, TVMAZE_FIXTURES as FIXTURES } from './fake_tvmaze.mjs';
import { invokeResult as invoke, launchBrowser, openPage, settingsFile, startDesktop, stopAll, testEndpointsFile } from './harness.mjs';

const STEP_TIMEOUT_MS = 60_000;
const cleanups = [];
after(() => stopAll(...cleanups.reverse()));

async function startFakeTvMaze() {
  const fake = await startShared();
  cleanups.push(() => fake.stop());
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
