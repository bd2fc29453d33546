// The shell's plugins as the page uses them over the bridge: the settings
// store on disk, the library's SQL connection and outgoing HTTP through the
// desktop (to a server of this test on 127.0.0.1).
import assert from 'node:assert/strict';
import { readFile, stat, writeFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { after, before, test } from 'node:test';
import { launchBrowser, openPage, startDesktop, stopAll } from './harness.mjs';

const STEP_TIMEOUT_MS = 60_000;
let desktop;
let browser;
let page;
let server;
let serverUrl;

before(async () => {
  server = createServer((request, response) => {
    if (request.url === '/guide.json') {
      response.writeHead(200, { 'content-type': 'application/json', 'content-encoding': 'gzip' });
      response.end(gzipSync(JSON.stringify({ agent: request.headers['user-agent'] })));
    } else {
      response.writeHead(404, { 'content-type': 'text/plain' });
      response.end('no such page');
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  serverUrl = `http://127.0.0.1:${server.address().port}`;
  // The server is on this machine: local network sources are on, at the
  // top level of the settings file, where the store test's own `settings`
  // leave them in force.
  desktop = await startDesktop({
    prepareHome: (dataFolder) => writeFile(join(dataFolder, '.settings.dat'), JSON.stringify({ allowLanSources: true })),
  });
  browser = await launchBrowser();
  ({ page } = await openPage(browser, desktop));
  await page.waitForFunction(() => '__SHELL_INTERNALS__' in window);
}, { timeout: STEP_TIMEOUT_MS });

after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => new Promise((r) => server?.close(r))));

const invoke = (cmd, args) => page.evaluate(([c, a]) => window.__SHELL_INTERNALS__.invoke(c, a), [cmd, args]);

test('store: a page write reaches the file, secrets protected', { timeout: STEP_TIMEOUT_MS }, async () => {
  const rid = await invoke('plugin:store|load', { path: '.settings.dat' });
  await invoke('plugin:store|set', { rid, key: 'settings', value: { uiScale: 120, socks5ProxyPassword: 'pw-e2e' } });
  await invoke('plugin:store|save', { rid });
  assert.deepEqual(await invoke('plugin:store|get', { rid, key: 'settings' }), [
    { uiScale: 120, socks5ProxyPassword: 'pw-e2e' },
    true,
  ]);
  const file = join(desktop.dataFolder, '.settings.dat');
  const text = await readFile(file, 'utf8');
  assert.equal(JSON.parse(text).settings.uiScale, 120);
  assert.ok(!text.includes('pw-e2e'), 'the password is stored in plain text');
  assert.equal((await stat(file)).mode & 0o777, 0o600);
});

test('sql: statements with bound values, rows in column order', { timeout: STEP_TIMEOUT_MS }, async () => {
  const db = await invoke('plugin:sql|load', { db: 'sqlite:e2e.db' });
  await invoke('plugin:sql|execute', { db, query: 'CREATE TABLE t (b TEXT, a INTEGER)', values: [] });
  assert.deepEqual(await invoke('plugin:sql|execute', { db, query: 'INSERT INTO t VALUES ($1, $2)', values: ['x', true] }), [1, 1]);
  const rows = await invoke('plugin:sql|select', { db, query: 'SELECT b, a FROM t', values: [] });
  assert.deepEqual(rows, [{ b: 'x', a: 1 }]);
  assert.deepEqual(Object.keys(rows[0]), ['b', 'a']);
  await assert.rejects(invoke('plugin:sql|execute', { db, query: 'SELEC 1', values: [] }), /syntax error/);
});

test('http: a gzip body decoded with the page\'s user agent, and a 404 answered', { timeout: STEP_TIMEOUT_MS }, async () => {
  const fetchText = (url) =>
    page.evaluate(async (url) => {
      const call = (cmd, args) => window.__SHELL_INTERNALS__.invoke(cmd, args);
      const rid = await call('plugin:http|fetch', {
        clientConfig: { method: 'GET', url, headers: [['User-Agent', 'zelmo-e2e']], data: null },
      });
      const head = await call('plugin:http|fetch_send', { rid });
      let body = '';
      for (;;) {
        const [chunk, done] = await call('plugin:http|fetch_read_body', { rid: head.rid });
        if (chunk) body += atob(chunk);
        if (done) break;
      }
      return { status: head.status, body };
    }, url);
  assert.deepEqual(await fetchText(`${serverUrl}/guide.json`), { status: 200, body: '{"agent":"zelmo-e2e"}' });
  assert.deepEqual(await fetchText(`${serverUrl}/missing`), { status: 404, body: 'no such page' });
  await assert.rejects(fetchText('file:///etc/passwd'));
});
