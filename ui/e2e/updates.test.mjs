// A new user's first start shows what's new, and the quiet check five seconds
// later finds a newer release on a loopback release server that signs its
// manifest and package with a minisign key pair made here. The update dialog
// walks from its check to the offer with its notes, the download with its
// percentage, and the install's answer: a test run is no single-file
// installation, so the verified package is kept and its place named.
// Screenshots (1600x1000) go to ZELMO_E2E_SHOTS, else test-results/updates.
import assert from 'node:assert/strict';
import { createHash, generateKeyPairSync, randomBytes, sign } from 'node:crypto';
import { once } from 'node:events';
import { mkdir, stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { dirname, join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { browserForFile, settingsFile, startDesktop, testEndpointsFile, waitForShell } from './harness.mjs';

const uiDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const shots = process.env.ZELMO_E2E_SHOTS ?? join(uiDir, 'test-results', 'updates');
const VIEWPORT = { width: 1600, height: 1000 };
const WAIT_MS = 30_000;

// A minisign key pair: the public-key file the desktop trusts, and
// signatures of the "ED" kind (over the BLAKE2b-512 hash).
function minisignKeys() {
  const { publicKey, privateKey } = generateKeyPairSync('ed25519');
  const id = randomBytes(8);
  const raw = Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url');
  const file = `untrusted comment: minisign public key\n${Buffer.concat([Buffer.from('Ed'), id, raw]).toString('base64')}\n`;
  return {
    pubkey: Buffer.from(file).toString('base64'),
    sign(message) {
      const signature = sign(null, createHash('blake2b512').update(message).digest(), privateKey);
      const trusted = `timestamp:${Math.floor(Date.now() / 1000)}\tfile:update`;
      const global = sign(null, Buffer.concat([signature, Buffer.from(trusted)]), privateKey);
      return (
        'untrusted comment: signature from minisign secret key\n' +
        `${Buffer.concat([Buffer.from('ED'), id, signature]).toString('base64')}\n` +
        `trusted comment: ${trusted}\n${global.toString('base64')}\n`
      );
    },
  };
}

function gate() {
  let resolve;
  const promise = new Promise((r) => (resolve = r));
  return { promise, resolve };
}

// Serves latest.json, its signature and the package. The dialog's own check
// (the second manifest request) and the package's second half wait for the
// test, so that the screens between can be looked at.
async function releaseServer(keys) {
  const pkg = randomBytes(2 * 1024 * 1024);
  const gates = { secondCheck: gate(), secondHalf: gate() };
  let manifestRequests = 0;
  let manifest = '';
  const server = createServer(async (request, response) => {
    if (request.url === '/latest.json') {
      manifestRequests += 1;
      if (manifestRequests === 2) await gates.secondCheck.promise;
      response.end(manifest);
    } else if (request.url === '/latest.json.sig') {
      response.end(keys.sign(Buffer.from(manifest)));
    } else if (request.url === '/download/Vantrel_2.6.0_amd64.AppImage') {
      response.writeHead(200, { 'content-length': pkg.length });
      response.write(pkg.subarray(0, pkg.length / 2));
      await gates.secondHalf.promise;
      response.end(pkg.subarray(pkg.length / 2));
    } else {
      response.writeHead(404).end();
    }
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const base = `http://127.0.0.1:${server.address().port}`;
  manifest = JSON.stringify({
    version: '2.6.0',
    notes: '## Highlights\n- **Faster** start with large playlists\n- Sharper channel logos\nThanks for using Vantrel.',
    pub_date: '2026-12-01T10:00:00Z',
    platforms: {
      'linux-x86_64': {
        url: `${base}/download/Vantrel_2.6.0_amd64.AppImage`,
        signature: Buffer.from(keys.sign(pkg)).toString('base64'),
      },
    },
  });
  return { base, gates, close: () => new Promise((r) => server.close(r)) };
}

const shared = browserForFile();
let release;
let endpoints;

before(async () => {
  await mkdir(shots, { recursive: true });
  const keys = minisignKeys();
  release = await releaseServer(keys);
  endpoints = await testEndpointsFile({ updater: release.base });
  const desktop = await startDesktop({
    // The release server is on this machine, which the user allows.
    prepareHome: settingsFile({ allowLanSources: true }),
    env: { ZELMO_TEST_ENDPOINTS: endpoints.file, ZELMO_TEST_UPDATER_PUBKEY: keys.pubkey },
  });
  shared.desktops.push(desktop);
  shared.desktop = desktop;
});

after(async () => {
  release?.gates.secondCheck.resolve();
  release?.gates.secondHalf.resolve();
  await release?.close();
  await endpoints?.remove();
});

test("a fresh start shows what's new once, then the update dialog walks to the install's answer", async () => {
  const context = await shared.browser.newContext({ viewport: VIEWPORT, whatsNewSeen: false });
  const page = await context.newPage();
  const pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(error.message));
  await page.goto(shared.desktop.url, { waitUntil: 'load' });
  await waitForShell(page, pageErrors);

  const whatsNew = page.getByRole('dialog', { name: "What's New:" });
  await whatsNew.waitFor({ timeout: WAIT_MS });
  await whatsNew.locator('.whats-new-badge', { hasText: 'v2.5.7' }).waitFor();
  await whatsNew.getByRole('heading', { name: 'v2.5.7' }).waitFor();
  assert.equal(await whatsNew.locator('.whats-new-changelog h2').count(), 38);
  assert.equal(await page.evaluate(() => localStorage.getItem('zelmo_last_version')), '2.5.7');
  await page.screenshot({ path: join(shots, '01-whats-new.png') });
  await whatsNew.getByRole('button', { name: 'Get Started' }).click();
  await whatsNew.waitFor({ state: 'detached' });

  // Five seconds after the shell came up the quiet check finds 2.6.0; the
  // dialog checks again on opening.
  const checking = page.getByRole('dialog', { name: 'Checking for Updates' });
  await checking.waitFor({ timeout: WAIT_MS });
  await checking.getByText('Checking for available updates...').waitFor();
  await page.screenshot({ path: join(shots, '02-checking.png') });
  release.gates.secondCheck.resolve();

  const available = page.getByRole('dialog', { name: 'Update Available' });
  await available.waitFor({ timeout: WAIT_MS });
  await available.getByText('A new version of Vantrel is available!').waitFor();
  await available.getByText('v2.6.0').waitFor();
  await available.getByRole('heading', { name: 'Highlights' }).waitFor();
  assert.equal(await available.locator('.update-notes li').count(), 2);
  assert.equal(await available.locator('.update-notes strong').textContent(), 'Faster');
  await page.screenshot({ path: join(shots, '03-available.png') });

  // By keyboard: the focus is in the dialog; Update Now is its last button.
  await available.getByRole('button', { name: 'Update Now' }).focus();
  await page.keyboard.press('Enter');
  const downloading = page.getByRole('dialog', { name: 'Downloading Update' });
  await downloading.waitFor({ timeout: WAIT_MS });
  await downloading.getByText('50% downloaded').waitFor({ timeout: WAIT_MS });
  await downloading.getByText("Please don't close the app").waitFor();
  assert.equal(await downloading.getByRole('button', { name: 'Close' }).count(), 0);
  // A click on the backdrop and Escape leave it open.
  await page.mouse.click(20, 500);
  await page.keyboard.press('Escape');
  await downloading.waitFor();
  await page.screenshot({ path: join(shots, '04-downloading.png') });
  release.gates.secondHalf.resolve();

  const saved = page.getByRole('dialog', { name: 'Update Downloaded' });
  await saved.waitFor({ timeout: WAIT_MS });
  const cache = join(shared.desktop.dataFolder, '..', '..', '..', '.cache', 'com.vantrel.player');
  const file = join(cache, 'Vantrel_2.6.0_amd64.AppImage');
  await saved
    .getByText(`Automatic install is not available for this installation; the verified package was saved to ${file}`)
    .waitFor();
  assert.equal((await stat(file)).mode & 0o777, 0o600);
  await page.screenshot({ path: join(shots, '05-saved.png') });
  await saved.getByRole('button', { name: 'OK' }).click();
  await saved.waitFor({ state: 'detached' });

  // The next start of the same version shows no what's new.
  await page.reload({ waitUntil: 'load' });
  await waitForShell(page, pageErrors);
  await page.getByRole('dialog', { name: 'Checking for Updates' }).or(page.getByRole('dialog', { name: 'Update Available' })).waitFor({ timeout: WAIT_MS });
  assert.equal(await page.getByRole('dialog', { name: "What's New:" }).count(), 0);
  assert.deepEqual(pageErrors, []);
  await context.close();
});
