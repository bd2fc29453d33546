// Walks that need the remote's server, which binds every interface, run inside
// a network namespace of their own with only a loopback: the test file starts
// itself again there, and the run outside only waits for that one.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { createServer } from 'node:net';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';

const INSIDE = 'ZELMO_E2E_IN_NETNS';

/** True inside the namespace; outside, registers the one test that runs `fileUrl` there. */
export function insideOwnNetns(fileUrl, title, timeout) {
  if (process.env[INSIDE] === '1') return true;
  const usable = spawnSync('unshare', ['-rn', 'true']).status === 0;
  test(title, { skip: usable ? false : 'no user network namespaces here', timeout }, async () => {
    // A run of its own, not a subtest of this one: the test runner's own marker stays out.
    const { NODE_TEST_CONTEXT: _runner, ...env } = process.env;
    const child = spawn('unshare', ['-rn', 'sh', '-c', 'ip link set lo up && exec "$0" "$1"', process.execPath, fileURLToPath(fileUrl)], {
      env: { ...env, [INSIDE]: '1' },
      stdio: ['ignore', 'inherit', 'inherit'],
    });
    const [code] = await new Promise((resolve) => child.on('exit', (...result) => resolve(result)));
    assert.equal(code, 0, 'the walk inside the namespace failed (its output is above)');
  });
  return false;
}

/** A port free on the loopback at the moment of asking. */
export const freePort = () =>
  new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
