// ZELMO_TEST_ENDPOINTS: the desktop reads the file once at start and hands the
// page the same endpoints; a malformed file stops the start with its reason,
// and an endpoint on this machine is still reached only as the address rules
// allow.
import assert from 'node:assert/strict';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { launchBrowser, pageBundle, startDesktop, stopAll } from './harness.mjs';

const STEP_TIMEOUT_MS = 60_000;
const cleanups = [];
after(() => stopAll(...cleanups.reverse()));

async function endpointsFile(content) {
  const folder = await mkdtemp(join(tmpdir(), 'zelmo-endpoints-'));
  cleanups.push(() => rm(folder, { recursive: true, force: true }));
  const file = join(folder, 'endpoints.json');
  await writeFile(file, content);
  return file;
}

// A server of this test on 127.0.0.1 that counts the connections made to it.
async function startPeer() {
  const server = createServer((_request, response) => response.end('peer'));
  const peer = { connections: 0 };
  server.on('connection', () => {
    peer.connections += 1;
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  cleanups.push(() => {
    server.closeAllConnections();
    return new Promise((r) => server.close(r));
  });
  peer.url = `http://127.0.0.1:${server.address().port}`;
  return peer;
}

// The page's own reader of the endpoints, bundled for it.
function readerScript() {
  return pageBundle("export * from './src/bridge/endpoints.ts';\n", 'endpoints');
}

async function openPage(env) {
  const desktop = await startDesktop({ env });
  cleanups.push(() => desktop.stop());
  const browser = await launchBrowser();
  cleanups.push(() => browser.close());
  const context = await browser.newContext({ bypassCSP: true });
  const page = await context.newPage();
  await page.goto(desktop.url, { waitUntil: 'load' });
  await page.waitForFunction(() => '__SHELL_INTERNALS__' in window);
  await page.addScriptTag({ content: await readerScript() });
  return page;
}

const REAL = 'https://api.metadata.example/3';

test('the page gets the endpoints of the file, and the real address for every other service', { timeout: STEP_TIMEOUT_MS }, async () => {
  const peer = await startPeer();
  const page = await openPage({ ZELMO_TEST_ENDPOINTS: await endpointsFile(JSON.stringify({ metadata: `${peer.url}/` })) });
  const seen = await page.evaluate(
    (real) => ({
      given: window.__SHELL_INTERNALS__.metadata.testEndpoints,
      metadata: window.endpoints.endpointFor('metadata', real),
      tvmaze: window.endpoints.endpointFor('tvmaze', real),
    }),
    REAL,
  );
  assert.deepEqual(seen, { given: { metadata: peer.url }, metadata: peer.url, tvmaze: REAL });

  // Without the user's local sources, the endpoint on this machine is refused like any local address.
  const fetched = await page.evaluate(async (url) => {
    const { invoke } = window.__SHELL_INTERNALS__;
    try {
      const rid = await invoke('plugin:http|fetch', { clientConfig: { method: 'GET', url, headers: [], data: null } });
      const head = await invoke('plugin:http|fetch_send', { rid });
      await invoke('plugin:http|fetch_cancel_body', { rid: head.rid });
      return { ok: true, status: head.status };
    } catch (error) {
      return { ok: false, error: String(error) };
    }
  }, `${peer.url}/movie/1`);
  assert.equal(fetched.ok, false, 'the page reached a loopback endpoint without local sources allowed');
  assert.match(fetched.error, /Connection refused by policy: .*is a local address/);
  assert.equal(peer.connections, 0);
});

test('without the variable every service keeps its real address', { timeout: STEP_TIMEOUT_MS }, async () => {
  const page = await openPage({ ZELMO_TEST_ENDPOINTS: '' });
  const seen = await page.evaluate(
    (real) => ({ given: window.__SHELL_INTERNALS__.metadata.testEndpoints, metadata: window.endpoints.endpointFor('metadata', real) }),
    REAL,
  );
  assert.deepEqual(seen, { given: {}, metadata: REAL });
});

test('a malformed endpoints file stops the start with its reason', { timeout: STEP_TIMEOUT_MS }, async () => {
  const file = await endpointsFile(JSON.stringify({ metadata: 'https://api.metadata.example/3' }));
  await assert.rejects(
    startDesktop({ env: { ZELMO_TEST_ENDPOINTS: file } }),
    (error) => {
      assert.match(
        error.message,
        new RegExp(
          `zelmo: ZELMO_TEST_ENDPOINTS: ${file.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}: "metadata": not an address on this machine`,
        ),
      );
      return true;
    },
  );
});
