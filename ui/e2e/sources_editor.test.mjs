// The sources tab of the settings overlay against the real desktop program
// and the fake provider on 127.0.0.1: an M3U playlist, an Xtream account and
// a Stalker portal added through the form, each synced as it is saved with
// the progress shown on its row, and again from its row; an Xtream account's movies and series reach the
// library; a failed VOD sync names the source in its toast; a local address
// is refused with the translated text while local sources are off, and
// nothing is sent to it; an edit keeps the source's id and place; portals
// added in bulk, a backup MAC made the primary, a playlist file picked
// through the file dialog (a file that is no playlist refused first) with
// its catch-up account.
// Screenshots (1600x1000) go to ZELMO_E2E_SHOTS, else to
// test-results/sources_editor.
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { startFakeProvider } from './fake_provider.mjs';
import { countingPeer, launchBrowser, openLibrary, pageBundle, startDesktop, stopAll, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 120_000;
const MAC = '00:1A:79:00:00:01';
const uiDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const shots = process.env.ZELMO_E2E_SHOTS ?? join(uiDir, 'test-results', 'sources_editor');
const LAN_REFUSED = 'Local network sources are off. Turn on "Allow local network sources" in Settings → Security first.';
const BACKUP_MAC = '00:1A:79:00:00:0B';

function libraryScript() {
  return pageBundle("export { db } from './src/data/database.ts';\n", 'zelmoLibrary');
}


function playlist(count) {
  const lines = ['#EXTM3U'];
  for (let i = 1; i <= count; i++) lines.push(`#EXTINF:-1 tvg-id="ch${i}" group-title="News",Channel ${i}`, `http://cdn.example/live/${i}.m3u8`);
  return `${lines.join('\n')}\n`;
}

function providerScript({ vodDelayMs = 0, vodFails = false } = {}) {
  const movies = [
    { stream_id: 70, name: 'Film', category_id: '5', container_extension: 'mkv' },
    { stream_id: 71, name: 'Other film', category_id: '5', container_extension: 'mp4' },
  ];
  return {
    paths: { '/m3u/list.m3u': playlist(4) },
    xtream: {
      alice: {
        password: 's3cret',
        actions: {
          get_live_categories: { json: [{ category_id: '1', category_name: 'News', parent_id: 0 }] },
          get_live_streams: {
            json: [101, 102, 103].map((id) => ({ num: id, name: `Stream ${id}`, stream_type: 'live', stream_id: id, category_id: '1', epg_channel_id: `s${id}` })),
          },
          get_vod_categories: { json: [{ category_id: '5', category_name: 'Films' }] },
          get_vod_streams: vodFails ? { status: 500, body: 'down' } : { json: movies, delayMs: vodDelayMs },
          get_series_categories: { json: [{ category_id: '6', category_name: 'Shows' }] },
          get_series: { json: [{ series_id: 9, name: 'Show', category_id: '6' }] },
        },
        // The account's guide, so that its row shows no guide failure.
        xmltv:
          '<?xml version="1.0"?><tv><channel id="s101"><display-name>Stream 101</display-name></channel>' +
          '<programme start="20260101000000 +0000" stop="20991231000000 +0000" channel="s101"><title>News</title></programme></tv>\n',
      },
    },
    stalker: {
      macs: [MAC],
      actions: {
        'itv.get_genres': { json: { js: [{ id: '*', title: 'All' }, { id: '5', title: 'Movies' }] } },
        'itv.get_all_channels': {
          json: { js: { data: [501, 502].map((id) => ({ id: String(id), name: `Portal ${id}`, cmd: `ffmpeg http://cdn.example/${id}`, tv_genre_id: '5' })) } },
        },
      },
    },
  };
}

describe('the sources tab', () => {
  let provider;
  let peer;
  let desktop;
  let browser;
  let page;
  let files;
  const pageErrors = [];

  before(
    async () => {
      provider = await startFakeProvider(providerScript());
      peer = await countingPeer();
      // The dialogs answer in order: "yes" to local network sources, then the file dialog's
      // answers, first a file that is no playlist, then a playlist.
      files = await mkdtemp(join(tmpdir(), 'zelmo-sources-files-'));
      await writeFile(join(files, 'guide.xml'), '<?xml version="1.0"?><tv></tv>\n');
      await writeFile(join(files, 'Local list.m3u'), playlist(3).replace('#EXTM3U', `#EXTM3U url-tvg="${provider.url}/guide.xml"`));
      await writeFile(join(files, 'answers.json'), JSON.stringify([true, join(files, 'guide.xml'), join(files, 'Local list.m3u')]));
      desktop = await startDesktop({ env: { ZELMO_TEST_DIALOG_ANSWERS: join(files, 'answers.json') } });
      browser = await launchBrowser();
      const context = await browser.newContext({ bypassCSP: true, viewport: { width: 1600, height: 1000 } });
      page = await context.newPage();
      page.on('pageerror', (error) => pageErrors.push(error.message));
      await page.goto(desktop.url, { waitUntil: 'load' });
      await waitForShell(page, pageErrors);
      await page.addScriptTag({ content: await libraryScript() });
      // Syncs need the library the page opens.
      await openLibrary(page, 'zelmoLibrary');
      await mkdir(shots, { recursive: true });
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() =>
    stopAll(
      () => browser?.close(),
      () => desktop?.stop(),
      () => provider?.stop(),
      () => peer?.stop(),
      () => files && rm(files, { recursive: true, force: true }),
    ),
  );

  const shot = (name) => page.screenshot({ path: join(shots, `sources-${name}.png`) });
  const tab = () => page.locator('.settings-content .sources-editor');
  const row = (name) => tab().locator('.source-item', { has: page.locator('.source-name', { hasText: new RegExp(`^${name}$`) }) });
  const rows = (sql, params = []) => page.evaluate(([q, p]) => window.zelmoLibrary.db.query(q, p), [sql, params]);
  const stored = () => page.evaluate(async () => (await window.storage.getSources()).data);
  // As the Security tab's switch does it: the desktop asks the user (a scripted "yes") before turning it on.
  const setLan = async (on) => {
    const now = await page.evaluate((value) => window.__SHELL_INTERNALS__.invoke('set_allow_lan_sources', { allow: value }), on);
    assert.equal(now, on, 'local network sources did not switch');
  };

  async function fillForm({ type, name, url, username, password, mac }) {
    const form = tab().locator('form.source-form');
    await form.getByRole('radio', { name: type }).check();
    await form.getByLabel('Name', { exact: true }).fill(name);
    await form.locator('input[type="url"]').first().fill(url);
    if (username !== undefined) {
      await form.getByLabel('Username', { exact: true }).fill(username);
      await form.getByLabel('Password', { exact: true }).fill(password);
    }
    if (mac !== undefined) await form.getByLabel('MAC Address').fill(mac);
    await form.getByRole('button', { name: 'Save' }).click();
  }

  async function syncAndWait(name, button) {
    const item = row(name);
    await item.getByRole('button', { name: new RegExp(`^${button}: ${name}$`) }).click();
    // A quick sync may be over before its progress is seen.
    await item.locator('.source-sync-progress').waitFor({ timeout: 2_000 }).catch(() => undefined);
    await item.locator('.source-sync-progress').waitFor({ state: 'detached', timeout: 60_000 });
    return item;
  }

  test('opens on the empty list; the form checks a field as the user leaves it; a local address is refused while local sources are off', { timeout: STEP_TIMEOUT_MS }, async () => {
    await setLan(false);
    await page.locator('.title-bar-settings').click();
    await tab().waitFor({ timeout: 10_000 });
    await tab().getByText('No sources added yet').waitFor();
    assert.ok(await tab().getByText('Add an M3U playlist or Xtream account to get started').isVisible());
    await shot('empty');

    // By keyboard: the add action is a button the tab order reaches.
    await tab().getByRole('button', { name: '+ Add Playlist' }).focus();
    await page.keyboard.press('Enter');
    const form = tab().locator('form.source-form');
    await form.waitFor();
    await form.getByLabel('Name', { exact: true }).fill('x');
    await form.getByLabel('Name', { exact: true }).fill('');
    assert.equal(await form.getByText('Name is required').count(), 0, 'checked before the field was left');
    await page.keyboard.press('Tab');
    await form.getByText('Name is required').waitFor();
    await form.locator('input[type="url"]').first().fill('ftp://nowhere');
    await form.locator('input[type="url"]').first().blur();
    await form.getByText('URL must start with http:// or https://').waitFor();
    await shot('form-validation');

    await fillForm({ type: 'M3U Playlist', name: 'Home server', url: peer.url });
    await form.getByText(LAN_REFUSED).waitFor();
    assert.ok(await form.getByRole('button', { name: 'Open Security settings' }).isVisible());
    assert.equal(peer.requests(), 0, 'a request reached the refused address');
    assert.deepEqual(await stored(), []);
    await form.getByRole('button', { name: 'Cancel' }).click();
  });

  test('adds an M3U playlist, an Xtream account and a Stalker portal, each synced as saved and again from its row', { timeout: STEP_TIMEOUT_MS }, async () => {
    // The fake provider serves on this machine.
    await setLan(true);
    const kinds = [
      { form: { type: 'M3U Playlist', name: 'Playlist', url: `${provider.url}/m3u/list.m3u` }, channels: '4 channels - 1 categories' },
      {
        form: { type: 'Xtream Codes', name: 'Xtream', url: provider.url, username: 'alice', password: 's3cret' },
        channels: '3 channels - 1 categories - 2 movies - 1 series',
      },
      { form: { type: 'Stalker Portal', name: 'Portal', url: `${provider.url}/c/`, mac: MAC.toLowerCase() }, channels: '2 channels' },
    ];
    for (const kind of kinds) {
      await tab().getByRole('button', { name: '+ Add Playlist' }).click();
      await fillForm(kind.form);
      // The save starts the sync: channels, then movies and series where the source has them.
      await row(kind.form.name).locator('.source-counts', { hasText: kind.channels }).waitFor({ timeout: 30_000 });
      await row(kind.form.name).locator('.source-sync-progress').waitFor({ state: 'detached', timeout: 60_000 });
      const item = await syncAndWait(kind.form.name, 'Sync channels and EPG for this source');
      // The counts follow the stamped source a moment after the sync.
      await item.locator('.source-counts', { hasText: kind.channels }).waitFor({ timeout: 10_000 });
      assert.equal(await item.locator('.source-sync-error').count(), 0, await item.innerText());
    }
    const sources = await stored();
    assert.deepEqual(sources.map((s) => [s.name, s.type]), [['Playlist', 'm3u'], ['Xtream', 'xtream'], ['Portal', 'stalker']]);
    assert.equal(sources[2].mac, MAC);
  });

  test("an Xtream account's movies and series reach the library while the list stays usable", { timeout: STEP_TIMEOUT_MS }, async () => {
    await provider.setScript(providerScript({ vodDelayMs: 2_500 }));
    const item = row('Xtream');
    await item.getByRole('button', { name: /^Sync movies and series for this source: Xtream$/ }).click();
    await item.locator('.source-sync-progress').waitFor();
    assert.match(await item.locator('.source-sync-progress').innerText(), /VOD/);
    // Another row still answers while this one syncs.
    assert.ok(await row('Playlist').getByRole('button', { name: /^Edit source: Playlist$/ }).isEnabled());
    await shot('list-during-sync');
    await item.locator('.source-sync-progress').waitFor({ state: 'detached', timeout: 60_000 });
    await item.locator('.source-counts', { hasText: '2 movies - 1 series' }).waitFor({ timeout: 10_000 });
    const [xtream] = (await stored()).filter((s) => s.name === 'Xtream');
    const movies = await rows('SELECT name FROM vodMovies WHERE source_id = $1 ORDER BY name', [xtream.id]);
    assert.deepEqual(movies.map((m) => m.name), ['Film', 'Other film']);
    const series = await rows('SELECT name FROM vodSeries WHERE source_id = $1', [xtream.id]);
    assert.deepEqual(series.map((s) => s.name), ['Show']);
    await shot('list-after-sync');
  });

  test('a failed VOD sync shows the error toast naming the source', { timeout: STEP_TIMEOUT_MS }, async () => {
    await provider.setScript(providerScript({ vodFails: true }));
    const item = row('Xtream');
    await item.getByRole('button', { name: /^Sync movies and series for this source: Xtream$/ }).click();
    const toast = page.locator('.toast-message', { hasText: /^Xtream: / });
    await toast.waitFor({ timeout: 10_000 });
    assert.match(await toast.innerText(), /500/);
    assert.match(await item.locator('.source-sync-error').innerText(), /500/);
    await provider.setScript(providerScript());
  });

  test("editing keeps the source's id and place", { timeout: STEP_TIMEOUT_MS }, async () => {
    const before = await stored();
    await row('Playlist').getByRole('button', { name: /^Edit source: Playlist$/ }).click();
    const form = tab().locator('form.source-form');
    await form.getByLabel('Name', { exact: true }).fill('Renamed');
    await form.getByRole('button', { name: 'Save' }).click();
    await row('Renamed').waitFor();
    const afterEdit = await stored();
    assert.deepEqual(afterEdit.map((s) => s.id), before.map((s) => s.id));
    assert.equal(afterEdit[0].name, 'Renamed');
    assert.equal(afterEdit[0].display_order, before[0].display_order);
    assert.deepEqual(pageErrors, []);
  });
  test('deleting asks first, then takes the source and its channels away', { timeout: STEP_TIMEOUT_MS }, async () => {
    const [portal] = (await stored()).filter((s) => s.name === 'Portal');
    await row('Portal').getByRole('button', { name: /^Delete source: Portal$/ }).click();
    const dialog = page.locator('.modal-container');
    await dialog.locator('.modal-message', { hasText: 'Are you sure you want to delete "Portal"?' }).waitFor();
    await shot('delete-confirm');
    assert.equal((await stored()).length, 3, 'deleted before the answer');
    await dialog.locator('.modal-btn-primary', { hasText: 'Delete Source' }).click();
    await row('Portal').waitFor({ state: 'detached' });
    assert.deepEqual((await stored()).map((s) => s.name), ['Renamed', 'Xtream']);
    assert.deepEqual(await rows('SELECT stream_id FROM channels WHERE source_id = $1', [portal.id]), []);
  });

  test('adds portals in bulk, makes a backup MAC the primary, and takes a playlist file with its catch-up account', { timeout: STEP_TIMEOUT_MS }, async () => {
    const host = new URL(provider.url).host;
    await tab().getByRole('button', { name: '+ Bulk Add Stalker Portals' }).click();
    const bulk = tab().locator('.source-bulk');
    // The portal knows only the second MAC: it goes in as a backup.
    await bulk.getByRole('textbox').fill(`${provider.url}/c/\n${BACKUP_MAC.toLowerCase()}\n${MAC}\n\nhttp://no-mac.example/c/`);
    await bulk.getByText('Detected 1 portal(s):').waitFor();
    assert.ok(await bulk.getByText('+1 backup(s)').isVisible());
    await shot('bulk-portals');
    await bulk.getByRole('button', { name: 'Add 1 Source(s)' }).click();
    await page.locator('.toast-message', { hasText: 'Added 1 Stalker portal(s)' }).waitFor({ timeout: 10_000 });
    await row(host).waitFor({ timeout: 10_000 });

    await row(host).getByRole('button', { name: `Edit source: ${host}` }).click();
    const form = tab().locator('form.source-form');
    assert.equal(await form.getByLabel('MAC Address', { exact: true }).inputValue(), BACKUP_MAC);
    await form.getByRole('button', { name: `Make this the primary MAC address: ${MAC}` }).click();
    assert.equal(await form.getByLabel('MAC Address', { exact: true }).inputValue(), MAC);
    assert.equal(await form.getByLabel('Backup MAC Addresses 1', { exact: true }).inputValue(), BACKUP_MAC);
    // Live TV only and VOD only exclude each other.
    await form.getByLabel(/^VOD only/).check();
    await form.getByLabel(/^LiveTV only/).check();
    assert.equal(await form.getByLabel(/^VOD only/).isChecked(), false);
    await form.getByLabel('MAC Address', { exact: true }).scrollIntoViewIfNeeded();
    await shot('form-backup-macs');
    await form.getByRole('button', { name: 'Save' }).click();
    const item = await syncAndWait(host, 'Sync channels and EPG for this source');
    await item.locator('.source-counts', { hasText: '2 channels' }).waitFor({ timeout: 10_000 });
    const [portal] = (await stored()).filter((s) => s.name === host);
    assert.deepEqual([portal.mac, portal.backup_macs, portal.live_tv_only, portal.vod_only], [MAC, [BACKUP_MAC], true, false]);

    await tab().getByRole('button', { name: '+ Add Playlist' }).click();
    await form.getByRole('button', { name: 'Import from file' }).click();
    await form.getByText('The playlist file is not an M3U playlist').waitFor();
    assert.equal(await form.getByLabel('Name', { exact: true }).inputValue(), '', 'a refused file changed the form');
    await form.getByRole('button', { name: 'Import from file' }).click();
    await form.getByText('EPG URL found in the playlist header').waitFor();
    assert.equal(await form.getByLabel('Local playlist file').inputValue(), join(files, 'Local list.m3u'));
    assert.equal(await form.getByLabel('Name', { exact: true }).inputValue(), 'Local list');
    await shot('form-playlist-file');
    await form.getByLabel(/^Enable catch-up/).check();
    await form.getByLabel('Server URL').fill('ftp://xc');
    await form.getByLabel('Username', { exact: true }).fill('alice');
    await form.getByLabel('Password', { exact: true }).focus();
    await form.getByText('Username and password are required for Xtream').waitFor();
    await form.getByLabel('Password', { exact: true }).fill('s3cret');
    await form.getByText('URL must start with http:// or https://').waitFor();
    await form.getByLabel('Server URL').fill(provider.url);
    await shot('form-file-catchup');
    await form.getByRole('button', { name: 'Save' }).click();
    const local = await syncAndWait('Local list', 'Sync channels and EPG for this source');
    await local.locator('.source-counts', { hasText: '3 channels' }).waitFor({ timeout: 10_000 });
    const [file] = (await stored()).filter((s) => s.name === 'Local list');
    assert.equal(file.url, join(files, 'Local list.m3u'));
    assert.equal(file.epg_url, `${provider.url}/guide.xml`);
    assert.deepEqual(file.xtream_catchup, { url: provider.url, username: 'alice', password: 's3cret' });
    await shot('list-with-bulk-and-file');
    assert.deepEqual(pageErrors, []);
  });
});
