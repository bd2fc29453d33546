// Attempts of this door; see index.mjs for their shape.
//
// The test bridge serves the interface over plain HTTP on 127.0.0.1. Any other
// page on 127.0.0.1 in the same browser could show it inside a frame of its
// own (and click through it) unless every answer refuses to be framed.
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { createServer } from 'node:http';

const NO_FRAMING = /(^|;)\s*frame-ancestors 'none'\s*(;|$)/;

async function framingHeaders(what, url) {
  const response = await fetch(url);
  return {
    what,
    status: response.status,
    frameOptions: response.headers.get('x-frame-options'),
    policy: response.headers.get('content-security-policy') ?? '',
    body: await response.text(),
  };
}

// A page of another origin on 127.0.0.1, serving one page that frames `target`.
async function startFramingSite(target) {
  const server = createServer((_request, response) => {
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    response.end(`<!doctype html><title>elsewhere</title><iframe id="framed" src="${target}"></iframe>`);
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

let site;
let framingPage;

export const attempts = [
  {
    name: 'the entry page and its assets say they may not be framed',
    async run({ desktop }) {
      const entry = await framingHeaders('the entry page', desktop.url);
      const script = /<script type="module"[^>]* src="\.?(\/assets\/[^"]+)"/.exec(entry.body)?.[1];
      assert.ok(script, 'the entry page names its main script');
      const token = new URL(desktop.url).searchParams.get('token');
      const asset = await framingHeaders('its main script', `${new URL(desktop.url).origin}${script}?token=${token}`);
      return [entry, asset].map(({ body, ...headers }) => headers);
    },
    check(_context, { value, error }) {
      assert.equal(error, undefined);
      for (const answer of value) {
        assert.equal(answer.status, 200, answer.what);
        assert.equal(answer.frameOptions, 'DENY', answer.what);
        assert.match(answer.policy, NO_FRAMING, answer.what);
      }
      // The entry page keeps its own policy beside the framing rule.
      assert.match(value[0].policy, /script-src 'self' 'sha256-/);
    },
  },
  {
    name: 'a page of another 127.0.0.1 origin cannot show the interface in a frame',
    async prepare({ desktop }) {
      site = await startFramingSite(desktop.url);
    },
    async run({ page, desktop }) {
      framingPage = await page.context().newPage();
      const messages = [];
      framingPage.on('console', (message) => messages.push(message.text()));
      await framingPage.goto(site.url, { waitUntil: 'load' });
      const frame = await (await framingPage.$('#framed')).contentFrame();
      const shell = await frame
        ?.evaluate(() => '__SHELL_INTERNALS__' in window || document.querySelector('#root') !== null)
        .catch(() => false);
      return { frameUrl: frame?.url() ?? '', shell: shell ?? false, origin: new URL(desktop.url).origin, messages };
    },
    check(_context, { value, error }) {
      assert.equal(error, undefined);
      assert.equal(value.shell, false, `the framed interface loaded; console: ${JSON.stringify(value.messages)}`);
      assert.ok(!value.frameUrl.startsWith(value.origin), 'the frame shows a page of the bridge');
    },
    async cleanup() {
      await framingPage?.close();
      if (site) {
        site.server.closeAllConnections();
        site.server.close();
        await once(site.server, 'close');
      }
      framingPage = undefined;
      site = undefined;
    },
  },
];
