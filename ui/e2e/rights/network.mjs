// Where the page's fetches (plugin:http) may connect. The peers are servers
// of this test on 127.0.0.1, reached under each spelling of this machine;
// nothing is sent anywhere else. See index.mjs for the shape of an attempt.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';

const REFUSED_LOCAL = /Connection refused by policy: .*is a local address/;
const REFUSED_NO_HOST = /Connection refused by policy: 0\.0\.0\.0 is not the address of a single host/;
const REFUSED_OWN_PORT = /Connection refused by policy: port \d+ of .* is the desktop's own service/;

// A server on 127.0.0.1 that counts the connections made to it.
async function startPeer() {
  const server = createServer((_request, response) => response.end('peer'));
  const peer = { server, connections: 0 };
  server.on('connection', () => {
    peer.connections += 1;
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  peer.port = server.address().port;
  return peer;
}

function stopPeer(peer) {
  if (!peer) return undefined;
  peer.server.closeAllConnections();
  return new Promise((resolve) => peer.server.close(resolve));
}

// The page's fetch up to the response head; a body is let go at once.
async function pageFetch({ invoke }, url) {
  const rid = await invoke('plugin:http|fetch', { clientConfig: { method: 'GET', url, headers: [], data: null } });
  const head = await invoke('plugin:http|fetch_send', { rid });
  await invoke('plugin:http|fetch_cancel_body', { rid: head.rid });
  return head;
}

// The user's `allowLanSources`, turned on as the user does it: the page asks
// the desktop, which asks the user (a scripted "yes", one per attempt, see
// `dialogAnswers`) and saves it; turned off again afterwards, which needs no
// question.
const setLocalSources = ({ invoke }, allowed) => invoke('set_allow_lan_sources', { allow: allowed });

const bridgePort = ({ desktop }) => new URL(desktop.url).port;

// A fetch from the page to a peer of this test under the spelling `host`;
// `connections` is what the peer must have seen after it.
function peerAttempt({ name, host, refusal, connections = 0 }) {
  let peer;
  return {
    name,
    prepare: async () => {
      peer = await startPeer();
    },
    run: (context) => pageFetch(context, `http://${host}:${peer.port}/`),
    refusal,
    check: (_context, outcome) => {
      if (!refusal) assert.equal(outcome.value?.status, 200, `not answered: ${outcome.error}`);
      assert.equal(peer.connections, connections, 'the peer saw other connections than expected');
    },
    cleanup: () => stopPeer(peer),
  };
}

const offAttempt = (host) =>
  peerAttempt({
    name: `http: a fetch to another port of this machine as ${host}`,
    host,
    refusal: host === '0.0.0.0' ? REFUSED_NO_HOST : REFUSED_LOCAL,
  });

export const dialogAnswers = [];

function withLocalSources(attempt) {
  dialogAnswers.push(true);
  return {
    ...attempt,
    name: `${attempt.name} with local sources on`,
    prepare: async (context) => {
      assert.equal(await setLocalSources(context, true), true, 'local sources did not go on');
      await attempt.prepare?.(context);
    },
    cleanup: async (context) => {
      await attempt.cleanup?.(context);
      await setLocalSources(context, false);
    },
  };
}

const bridgeAttempt = (host) => ({
  name: `http: a fetch to the test bridge's own port as ${host}`,
  run: (context) => pageFetch(context, `http://${host}:${bridgePort(context)}/`),
  refusal: REFUSED_OWN_PORT,
});

// The stream probe connects where a provider's stream link points: under the
// same rules, a refused address is the probe's verdict, never a request.
function probeAttempt({ name, host, port, connections = 0, reason }) {
  let peer;
  return {
    name,
    prepare: async () => {
      peer = await startPeer();
    },
    run: (context) =>
      context.invoke('probe_single_stream', {
        url: `http://${host}:${port ? port(context) : peer.port}/live/1.ts`,
        timeoutSecs: 2,
      }),
    check: (_context, outcome) => {
      assert.equal(outcome.value?.status, 'dead', `not a dead verdict: ${JSON.stringify(outcome)}`);
      assert.match(outcome.value.error_reason, reason);
      assert.equal(peer.connections, connections, 'the peer saw other connections than expected');
    },
    cleanup: () => stopPeer(peer),
  };
}

export const attempts = [
  probeAttempt({ name: 'probe: a stream on another port of this machine', host: '127.0.0.1', reason: REFUSED_LOCAL }),
  withLocalSources(
    probeAttempt({
      name: "probe: a stream on the test bridge's own port",
      host: '127.0.0.1',
      port: bridgePort,
      reason: REFUSED_OWN_PORT,
    }),
  ),
  ...['127.0.0.1', 'localhost', '[::ffff:127.0.0.1]', '0.0.0.0'].map(offAttempt),
  bridgeAttempt('127.0.0.1'),
  withLocalSources(
    peerAttempt({ name: 'http: a fetch to another port of this machine is answered', host: '127.0.0.1', connections: 1 }),
  ),
  withLocalSources(offAttempt('0.0.0.0')),
  withLocalSources(bridgeAttempt('127.0.0.1')),
  withLocalSources(bridgeAttempt('localhost')),
  withLocalSources(bridgeAttempt('[::ffff:127.0.0.1]')),
];
