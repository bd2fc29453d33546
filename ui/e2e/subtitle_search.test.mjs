// The subtitle dialog of an on-demand title in the real desktop (test bridge)
// with real mpv: an ffmpeg-made MKV with an English subtitle track plays from
// a peer of this test, the fake SubSource service (ZELMO_TEST_ENDPOINTS) is
// searched for the cleaned title, a downloaded archive with two subtitles asks
// which one to load and one with a single subtitle loads at once, a file of
// the disk comes in through the open dialog (ZELMO_TEST_DIALOG_ANSWERS), and
// the diagnostics dialog shows the player's log and copies a support bundle
// without the account's password. Screenshots at 1600x1000 are kept.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';
import { startFakeSubtitles } from './fake_subtitles.mjs';
import { launchBrowser, openPage, settingsFile, startDesktop, stopAll, testEndpointsFile, untilTrue, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'subtitle_search');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const run = promisify(execFile);
const srt = (line) => `1\n00:00:01,000 --> 00:00:30,000\n${line}\n`;

/** A 60 s MKV with one picture, one sound and an English subtitle track. */
async function subtitledMkv(dir) {
  const subtitle = join(dir, 'inner.srt');
  await writeFile(subtitle, srt('Inside the file.'));
  const file = join(dir, 'film.mkv');
  await run('ffmpeg', [
    '-v', 'error', '-f', 'lavfi', '-i', 'testsrc=size=160x90:rate=25', '-f', 'lavfi', '-i', 'sine=frequency=440', '-i', subtitle,
    '-map', '0', '-map', '1', '-map', '2', '-t', '60', '-c:v', 'mpeg4', '-c:a', 'mp2', '-c:s', 'srt',
    '-metadata:s:s:0', 'language=eng', '-metadata:s:s:0', 'title=Director Notes', file,
  ]);
  return readFile(file);
}

/** A ZIP archive holding these subtitle files (name to text). */
async function archiveOf(dir, name, files) {
  const folder = join(dir, name);
  await mkdir(folder, { recursive: true });
  for (const [file, text] of Object.entries(files)) await writeFile(join(folder, file), text);
  const archive = join(dir, `${name}.zip`);
  await run('zip', ['-q', '-j', archive, ...Object.keys(files).map((file) => join(folder, file))]);
  return new Uint8Array(await readFile(archive));
}

describe('the subtitle dialog of a movie', () => {
  let fake;
  let media;
  let endpoints;
  let desktop;
  let browser;
  let page;
  let work;
  let localSubtitle;
  let pageErrors = [];

  before(
    async () => {
      work = await mkdtemp(join(tmpdir(), 'zelmo-subsearch-'));
      const mkv = await subtitledMkv(work);
      media = createServer((request, response) => {
        response.writeHead(200, { 'Content-Type': 'video/x-matroska', 'Content-Length': mkv.length });
        response.end(mkv);
      });
      await new Promise((r) => media.listen(0, '127.0.0.1', r));
      fake = await startFakeSubtitles();
      endpoints = await testEndpointsFile(fake.endpoints);
      localSubtitle = join(work, 'My_Own.srt');
      await writeFile(localSubtitle, srt('From the disk.'));
      await writeFile(join(work, 'answers.json'), JSON.stringify([localSubtitle]));
      desktop = await startDesktop({
        prepareHome: settingsFile({ allowLanSources: true, subtitleSettings: { subsourceApiKey: fake.subsourceKey, defaultLanguage: 'en' } }),
        env: { ZELMO_TEST_ENDPOINTS: endpoints.file, ZELMO_TEST_DIALOG_ANSWERS: join(work, 'answers.json') },
      });
      browser = await launchBrowser();
      let context;
      ({ page, context, pageErrors } = await openPage(browser, desktop));
      await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(page.url()).origin });
      await page.setViewportSize({ width: 1600, height: 1000 });
      await waitForShell(page, pageErrors);
      await mkdir(shots, { recursive: true });
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() =>
    stopAll(
      () => browser?.close(),
      () => desktop?.stop(),
      () => fake?.stop(),
      () => media && new Promise((r) => media.close(r)),
      () => endpoints?.remove(),
      () => work && rm(work, { recursive: true, force: true }),
    ),
  );

  const shot = (name) => page.screenshot({ path: join(shots, `${name}.png`) });
  const bar = () => page.locator('.now-playing-bar');
  const dialog = () => page.getByRole('dialog', { name: 'Subtitles', exact: true });
  const invoke = (command, args) => page.evaluate(([c, a]) => window.__SHELL_INTERNALS__.invoke(c, a), [command, args]);
  const searches = () => fake.requests.filter((r) => r.path === '/subsource/api/v1/movies/search');
  async function selectedSubtitle() {
    const tracks = await invoke('mpv_get_property', { name: 'track-list' });
    return tracks.find((track) => track.type === 'sub' && track.selected === true) ?? null;
  }
  async function waitForSelected(wanted) {
    for (let i = 0; i < 200; i++) {
      const track = await selectedSubtitle().catch(() => null);
      if (track !== null && wanted(track)) return track;
      await sleep(100);
    }
    throw new Error(`the selected subtitle stayed ${JSON.stringify(await selectedSubtitle().catch(String))}`);
  }
  async function openDialog() {
    await page.mouse.move(800, 980);
    await bar().getByRole('button', { name: 'Subtitles / Tracks (J)' }).click();
    await dialog().waitFor({ timeout: 20_000 });
  }

  test('the dialog lists the loaded track by language and searches SubSource for the cleaned title', { timeout: STEP_TIMEOUT_MS }, async () => {
    // A movie address that carries an account, as provider links do.
    const url = `http://127.0.0.1:${media.address().port}/movie/usr/pw9/film.mkv`;
    // Asked once: the page holds the load until it has started the player,
    // so a request this early is not dropped with a player the start replaces
    // (a second one would load the file again under the dialog).
    await page.evaluate((u) => window.dispatchEvent(new CustomEvent('zelmo:play-url', { detail: { url: u, title: 'EN - Lantern Bay (2022) [HDR] - 1080p', targetMode: 'embedded' } })), url);
    await untilTrue('the movie to start', async () => String(await invoke('mpv_get_property', { name: 'path' }).catch(() => '')).includes('film.mkv'), 60_000);
    await bar().and(page.locator('[data-playing="true"]')).waitFor({ timeout: 30_000 });
    // The dialog reads the tracks when it opens; the file's own subtitle track
    // is listed once the player has opened the file, which a busy machine
    // may take longer for than the bar takes to say it plays.
    await untilTrue('the player to list the file\'s subtitle track', async () => {
      const tracks = await invoke('mpv_get_property', { name: 'track-list' }).catch(() => []);
      return Array.isArray(tracks) && tracks.some((track) => track.type === 'sub' && track.external !== true);
    }, 30_000);
    await openDialog();
    const languages = dialog().getByRole('region', { name: 'Subtitles Languages' });
    await languages.getByRole('button', { name: 'English' }).waitFor({ timeout: 20_000 });
    const loaded = dialog().getByRole('region', { name: 'Loaded Subtitles' });
    await loaded.getByRole('button', { name: /Director Notes.*Embedded · EN/ }).waitFor();
    const results = dialog().getByRole('region', { name: 'Search' });
    await results.getByText('Lantern.Bay.2022.1080p').waitFor({ timeout: 20_000 });
    assert.equal(searches().length, 1);
    assert.equal(searches()[0].query.q, 'Lantern Bay');
    assert.equal(await dialog().getByRole('searchbox', { name: 'Search…' }).inputValue(), 'Lantern Bay');
    await shot('subtitle-search-results');
  });

  test('an archive with two subtitles asks which one; the chosen one becomes the selected track', { timeout: STEP_TIMEOUT_MS }, async () => {
    fake.archive = await archiveOf(work, 'two', { 'Lantern.Bay.Part1.srt': srt('Part one.'), 'Lantern.Bay.Part2.srt': srt('Part two.') });
    const results = dialog().getByRole('region', { name: 'Search' });
    await results.getByRole('button', { name: 'Load' }).click();
    const entries = results.getByRole('list', { name: 'Select subtitle file from ZIP archive:' }).getByRole('listitem');
    await entries.nth(1).waitFor({ timeout: 20_000 });
    assert.deepEqual((await entries.allTextContents()).map((text) => text.replace(/\d+\.\d KB/, 'KB')), ['Lantern.Bay.Part1.srtKBLoad', 'Lantern.Bay.Part2.srtKBLoad']);
    await shot('subtitle-search-zip');
    await entries.nth(1).getByRole('button', { name: 'Load' }).click();
    const track = await waitForSelected((t) => t.external === true);
    const name = basename(track['external-filename']);
    assert.match(name, /^subsource__LanternBay20221080p__LanternBayPart2__en__9001\.srt$/);
    assert.equal(basename(dirname(track['external-filename'])), 'subtitles');
    assert.equal(await readFile(track['external-filename'], 'utf8'), srt('Part two.'));
    await dialog().getByRole('region', { name: 'Loaded Subtitles' }).getByRole('button', { name: /LanternBay20221080p.*SubSource · EN/, pressed: true }).waitFor({ timeout: 10_000 });
  });

  test('reopening shows the earlier results without asking again, and a single subtitle loads at once', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.keyboard.press('Escape');
    await dialog().waitFor({ state: 'detached', timeout: 10_000 });
    await openDialog();
    const results = dialog().getByRole('region', { name: 'Search' });
    await results.getByRole('button', { name: 'Show 1 result →' }).click();
    assert.equal(searches().length, 1);
    fake.archive = await archiveOf(work, 'one', { 'Lantern.Bay.Single.srt': srt('Only one.') });
    const before = (await selectedSubtitle()).id;
    await results.getByRole('button', { name: 'Load' }).click();
    const track = await waitForSelected((t) => t.id !== before && t.external === true);
    assert.match(basename(track['external-filename']), /__LanternBaySingle__en__9001\.srt$/);
    assert.equal(await results.getByRole('list', { name: 'Select subtitle file from ZIP archive:' }).count(), 0);
  });

  test('"Load File" takes a subtitle file from the disk and selects it', { timeout: STEP_TIMEOUT_MS }, async () => {
    const loaded = dialog().getByRole('region', { name: 'Loaded Subtitles' });
    await loaded.getByRole('button', { name: /Load File/ }).click();
    const track = await waitForSelected((t) => t['external-filename'] === localSubtitle);
    assert.equal(track.external, true);
    await loaded.getByRole('button', { name: /My Own.*Local File/, pressed: true }).waitFor({ timeout: 10_000 });
    await shot('subtitle-search-loaded');
  });

  test('diagnostics shows the player log and copies a support bundle without the password', { timeout: STEP_TIMEOUT_MS }, async () => {
    await dialog().getByRole('button', { name: 'Diagnostics' }).click();
    const diagnostics = page.getByRole('dialog', { name: 'Subtitle Diagnostics' });
    await diagnostics.waitFor({ timeout: 10_000 });
    const { log } = await invoke('mpv_get_log', { tail: 600 });
    const mpvArea = diagnostics.getByRole('textbox', { name: /^MPV log/ });
    await page.waitForFunction(
      ([expected]) => document.querySelectorAll('.subtitle-diagnostics textarea')[1]?.value.length > 0 && (expected === '' || document.querySelectorAll('.subtitle-diagnostics textarea')[1].value.includes(expected.split('\n')[0])),
      [log],
    );
    if (log !== '') assert.ok((await mpvArea.inputValue()).includes(log.split('\n')[0]));
    const appArea = diagnostics.getByRole('textbox', { name: /^App \/ JS log/ });
    assert.match(await appArea.inputValue(), /\(subsource-download\) saved: .*subsource__/);
    await shot('subtitle-diagnostics');
    await diagnostics.getByRole('button', { name: 'Copy Support Bundle' }).click();
    await diagnostics.getByRole('button', { name: 'Copied!' }).waitFor({ timeout: 20_000 });
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    assert.match(copied, /^Zelmo support bundle — app .+ on linux\n\n=== Engine command line \(\d+ args\) ===/);
    assert.ok(copied.includes('=== App / JS log (this session) ===\n['));
    assert.ok(copied.includes('(load) adding '));
    for (const secret of ['pw9', fake.subsourceKey]) assert.ok(!copied.includes(secret), `the bundle holds ${secret}`);
    await page.keyboard.press('Escape');
    await diagnostics.waitFor({ state: 'detached', timeout: 10_000 });
    assert.deepEqual(pageErrors, []);
  });
});
