// Walks that need the remote's server, which binds every interface, run inside
// a network namespace of their own with only a loopback: the test file starts
// itself again there, and the run outside only waits for that one.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, saveAndSyncSource, settingsFile, startDesktop } from './harness.mjs';

const INSIDE = 'ZELMO_E2E_IN_NETNS';

/**
 * The links of a namespace that looks like a machine on a network: the
 * loopback and a dummy link with a documentation address (TEST-NET-1) and the
 * default route through it (a veth pair, both ends in the namespace, where the
 * dummy driver is not loaded). What is sent along that route goes nowhere and
 * never leaves the namespace. IPv6 stays off so the link sends no solicitations.
 */
export const LAN_LINKS =
  '(echo 1 > /proc/sys/net/ipv6/conf/all/disable_ipv6; echo 1 > /proc/sys/net/ipv6/conf/default/disable_ipv6) 2>/dev/null; ' +
  'ip link set lo up && (ip link add z0 type dummy 2>/dev/null || ip link add z0 type veth peer name z1) && ' +
  'ip addr add 192.0.2.10/24 dev z0 && ip link set z0 up && (ip link set z1 up 2>/dev/null; true) && ' +
  'ip route add default via 192.0.2.1';

/**
 * True inside the namespace; outside, registers the one test that runs
 * `fileUrl` there. `links` is the shell command that sets the namespace's
 * links up (the loopback alone unless told).
 */
export function insideOwnNetns(fileUrl, title, timeout, links = 'ip link set lo up') {
  if (process.env[INSIDE] === '1') return true;
  const usable = spawnSync('unshare', ['-rn', 'true']).status === 0;
  test(title, { skip: usable ? false : 'no user network namespaces here', timeout }, async () => {
    // A run of its own, not a subtest of this one: the test runner's own marker stays out.
    const { NODE_TEST_CONTEXT: _runner, ...env } = process.env;
    const child = spawn('unshare', ['-rn', 'sh', '-c', `${links} && exec "$0" "$1"`, process.execPath, fileURLToPath(fileUrl)], {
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

/**
 * The desktop whose own dialogs answer from `answers` (ZELMO_TEST_DIALOG_ANSWERS),
 * the answers' folder removed at its stop.
 */
export async function startDesktopAnswering(answers, options = {}) {
  const folder = await mkdtemp(join(tmpdir(), 'zelmo-answers-'));
  const file = join(folder, 'answers.json');
  await writeFile(file, JSON.stringify(answers));
  const desktop = await startDesktop({ ...options, env: { ...options.env, ZELMO_TEST_DIALOG_ANSWERS: file } });
  const stop = desktop.stop;
  desktop.stop = async () => {
    await stop();
    await rm(folder, { recursive: true, force: true });
  };
  return desktop;
}

/**
 * The desktop with one M3U source of `names` (each a playable raw-video
 * channel of the fake provider, all in "News") synced, its page open at
 * 1600x1000: { desktop, browser, page, channels } with channels name → stream id.
 * The user answers yes when the desktop asks whether the phone remote may open.
 */
export async function desktopWithNewsList(provider, names) {
  const frame = `FRAME\n${'P'.repeat(16 * 16 * 1.5)}`;
  const video = { headers: { 'Content-Type': 'video/x-yuv4mpegpipe' }, body: `YUV4MPEG2 W16 H16 F25:1 Ip A1:1 C420jpeg\n${frame.repeat(25 * 20)}` };
  const lines = ['#EXTM3U'];
  const paths = {};
  names.forEach((name, i) => {
    lines.push(`#EXTINF:-1 group-title="News",${name}`, `${provider.url}/live/${i}.ts`);
    paths[`/live/${i}.ts`] = video;
  });
  await provider.setScript({ paths: { '/list.m3u': `${lines.join('\n')}\n`, ...paths } });
  const desktop = await startDesktopAnswering([true], { prepareHome: settingsFile({ allowLanSources: true }) });
  const browser = await launchBrowser();
  const script = await pageBundle("export * as sources from './src/sources/syncEngine.ts';\nexport { db } from './src/data/database.ts';\n", 'library');
  const page = await openPageWithScript(browser, desktop, script, { viewport: { width: 1600, height: 1000 } });
  await openLibrary(page, 'library');
  const source = { id: 'e2e', name: 'E2E list', type: 'm3u', url: `${provider.url}/list.m3u`, enabled: true };
  assert.deepEqual(await saveAndSyncSource(page, 'library', source), { success: true });
  const channels = new Map();
  for (const row of await page.evaluate(() => window.library.db.query('SELECT stream_id, name FROM channels'))) channels.set(row.name, row.stream_id);
  assert.equal(channels.size, names.length);
  return { desktop, browser, page, channels };
}
