// The DVR screen's Downloads tab over the real desktop: a download left
// queued by an earlier run waits, starts when the user acts on it, shows its
// progress and speed and the title bar's "DL", pauses and resumes from where
// it was, and ends as the file at its save path in the downloads folder. The
// media comes from a server on 127.0.0.1 that sends it slowly and answers
// ranges, so a resume asks only for the rest.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { mkdir, readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, settingsFile, startDesktop, stopAll, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 90_000;
const shots = join(import.meta.dirname, '..', '..', 'build', 'e2e-screens', 'downloads');
const BODY = Buffer.alloc(2 * 1024 * 1024, 'downloaded media bytes\n');
const CHUNK = 16 * 1024;
const STORAGE_KEY = 'zelmo-media-downloads';

async function startSlowServer() {
  const ranges = [];
  const server = createServer((request, response) => {
    const range = /bytes=(\d+)-/.exec(request.headers.range ?? '');
    const from = range ? Number(range[1]) : 0;
    ranges.push(from);
    const headers = { 'Content-Type': 'video/mp4', 'Accept-Ranges': 'bytes', 'Content-Length': BODY.length - from };
    if (range) headers['Content-Range'] = `bytes ${from}-${BODY.length - 1}/${BODY.length}`;
    response.writeHead(range ? 206 : 200, headers);
    let at = from;
    const timer = setInterval(() => {
      if (response.destroyed) return clearInterval(timer);
      const end = Math.min(BODY.length, at + CHUNK);
      response.write(BODY.subarray(at, end));
      at = end;
      if (at >= BODY.length) {
        clearInterval(timer);
        response.end();
      }
    }, 50);
    response.on('close', () => clearInterval(timer));
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return {
    base: `http://127.0.0.1:${server.address().port}`,
    ranges,
    stop() {
      server.closeAllConnections();
      return new Promise((r) => server.close(r));
    },
  };
}

const record = (fields) => ({
  progress: 0,
  bytesWritten: 0,
  totalBytes: null,
  speedBytes: 0,
  addedAt: 1_700_000_000_000,
  extractSubtitles: true,
  ...fields,
});

describe('the Downloads tab', () => {
  let browser;
  let desktop;
  let server;
  let page;
  let folder;
  const pageErrors = [];

  before(async () => {
    await mkdir(shots, { recursive: true });
    [browser, server] = await Promise.all([launchBrowser(), startSlowServer()]);
    desktop = await startDesktop({
      prepareHome: async (dataFolder) => {
        folder = join(dataFolder, '..', '..', '..', 'dl');
        await settingsFile({ allowLanSources: true, downloadsPath: folder })(dataFolder);
      },
    });
    const stored = {
      state: {
        downloads: [
          record({
            id: 'dl_1700000000000_big0000',
            title: 'Big Film',
            url: `${server.base}/big.mp4`,
            savePath: join(folder, 'Movies', 'Big Film.mp4'),
            status: 'queued',
          }),
          record({
            id: 'dl_1700000000000_show000',
            title: 'Show - S01E02 - Pilot',
            url: `${server.base}/pilot.mp4`,
            savePath: join(folder, 'Series', 'Show - S01E02 - Pilot.mp4'),
            status: 'completed',
            progress: 100,
          }),
          record({
            id: 'dl_1700000000000_gone000',
            title: 'Gone Film',
            url: `${server.base}/gone.mp4`,
            savePath: join(folder, 'Movies', 'Gone Film.mp4'),
            status: 'failed',
            error: 'HTTP 404',
          }),
        ],
      },
      version: 0,
    };
    const context = await browser.newContext({ viewport: { width: 1600, height: 1000 } });
    // What an earlier run left in page storage, there before the interface starts.
    await context.addInitScript(
      ([key, value]) => {
        if (localStorage.getItem(key) === null) localStorage.setItem(key, value);
      },
      [STORAGE_KEY, JSON.stringify(stored)],
    );
    page = await context.newPage();
    page.on('pageerror', (error) => pageErrors.push(error.message));
    await page.goto(desktop.url, { waitUntil: 'load' });
    await waitForShell(page, pageErrors);
  }, { timeout: STEP_TIMEOUT_MS });

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => server?.stop()));

  const card = (title) => page.getByRole('article', { name: title });
  const titleBarMark = () => page.locator('.title-bar .download-indicator');

  test('lists the stored downloads; the queued one waits until the user acts', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.locator('.title-bar-nav .nav-button[data-view="dvr"]').click();
    await page.getByRole('tab', { name: 'Downloads' }).click();
    await card('Big Film').getByText('QUEUED').waitFor();
    assert.ok(await card('Big Film').getByText('Waiting in queue...').isVisible());
    assert.ok(await card('Gone Film').getByText('FAILED').isVisible());
    assert.ok(await card('Show - S01E02 - Pilot').getByText('S01E02 · Pilot').isVisible());
    assert.deepEqual(server.ranges, []);
    assert.equal(await titleBarMark().count(), 0);
    await page.screenshot({ path: join(shots, 'queued.png') });
  });

  test('starts, shows progress and speed and "DL", pauses and resumes to the file', { timeout: STEP_TIMEOUT_MS }, async () => {
    const big = card('Big Film');
    // A queued download paused and resumed is what starts it.
    await big.getByRole('button', { name: 'Pause download' }).click();
    await big.getByText('PAUSED').first().waitFor();
    await big.getByRole('button', { name: 'Resume download' }).click();
    await big.getByText('DOWNLOADING').waitFor({ timeout: 10_000 });
    await big.getByText(/\d+(\.\d+)? KB\/s/).waitFor({ timeout: 10_000 });
    await page.waitForFunction(
      () => Number(document.querySelector('.download-card-downloading [role="progressbar"]')?.getAttribute('aria-valuenow')) > 0,
      null,
      { timeout: 10_000 },
    );
    assert.equal(await titleBarMark().innerText(), 'DL');
    assert.equal(await titleBarMark().getAttribute('title'), '1 download in progress');
    await page.screenshot({ path: join(shots, 'downloading.png') });

    await big.getByRole('button', { name: 'Pause download' }).click();
    await big.getByRole('button', { name: 'Resume download' }).waitFor({ timeout: 10_000 });
    assert.equal(await titleBarMark().count(), 0);
    await page.screenshot({ path: join(shots, 'paused.png') });

    await big.getByRole('button', { name: 'Resume download' }).click();
    await big.getByRole('button', { name: 'Remove from list' }).waitFor({ timeout: 30_000 });
    assert.equal(await big.getByRole('progressbar').count(), 0);
    const file = join(folder, 'Movies', 'Big Film.mp4');
    assert.ok(existsSync(file));
    assert.ok((await readFile(file)).equals(BODY));
    // The second request asked for the rest only.
    assert.equal(server.ranges.length, 2);
    assert.equal(server.ranges[0], 0);
    assert.ok(server.ranges[1] > 0);
  });

  test('search keeps the matching titles; clearing empties the list', { timeout: STEP_TIMEOUT_MS }, async () => {
    const search = page.getByPlaceholder('Search downloads...');
    await search.fill('show');
    await page.getByRole('article').first().waitFor();
    assert.deepEqual(await page.getByRole('article').evaluateAll((cards) => cards.map((c) => c.getAttribute('aria-label'))), [
      'Show - S01E02 - Pilot',
    ]);
    await page.screenshot({ path: join(shots, 'search.png') });
    await page.getByRole('button', { name: 'Clear search' }).click();
    assert.equal(await page.getByRole('article').count(), 3);

    await page.getByRole('button', { name: 'Clear Completed/Failed' }).click();
    await page.getByText('No downloads').waitFor();
    assert.ok(await page.getByText('0 downloads').isVisible());
    await page.screenshot({ path: join(shots, 'empty.png') });
    assert.deepEqual(pageErrors, []);
  });
});
