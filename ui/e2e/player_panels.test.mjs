// The panels over the live picture in the real desktop (test bridge, real
// mpv without picture or sound): a synced Xtream account of the fake
// provider, whose player_api.php answers the account's connections and
// expiry. A channel is played from the Live TV page; over the full-window
// picture the channel-info overlay names it, the widget strip holds the
// failover streams dropdown of its group (switch, reorder), and the "O" key
// opens the connection-info panel, which shows the stored account, marked as
// cached, once the provider is gone.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startFakeProvider } from './fake_provider.mjs';
import { launchBrowser, openLibrary, openPageWithScript, pageBundle, saveAndSyncSource, settingsFile, startDesktop, stopAll } from './harness.mjs';

const STEP_TIMEOUT_MS = 180_000;
const shots = process.env.ZELMO_E2E_SHOTS ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'test-results', 'player_panels');
// 5 March 2027, 10:00 UTC, as the provider writes an expiry.
const EXPIRY = String(Date.UTC(2027, 2, 5, 10) / 1000);
const HOUR_MS = 3_600_000;

// 16x16 pixels, 25 frames a second, every byte a printable letter (see playback.test.mjs).
function textVideo(seconds) {
  const frame = `FRAME\n${'P'.repeat(16 * 16 * 1.5)}`;
  return `YUV4MPEG2 W16 H16 F25:1 Ip A1:1 C420jpeg\n${frame.repeat(25 * seconds)}`;
}

const CHANNELS = [
  { id: 100, name: 'Sport One' },
  { id: 101, name: 'Sport One HD' },
  { id: 102, name: 'Sport One Backup' },
  { id: 103, name: 'Solo News' },
];

const xmltvTime = (ms) => `${new Date(ms).toISOString().replace(/[-:T]/g, '').slice(0, 14)} +0000`;
function guide(now) {
  const start = Math.floor(now / HOUR_MS) * HOUR_MS;
  const lines = ['<?xml version="1.0" encoding="UTF-8"?>', '<tv>'];
  for (const c of CHANNELS) lines.push(`  <channel id="c${c.id}.test"><display-name>${c.name}</display-name></channel>`);
  for (const c of CHANNELS) {
    lines.push(`  <programme start="${xmltvTime(start)}" stop="${xmltvTime(start + HOUR_MS)}" channel="c${c.id}.test"><title>Cup Final Live</title><desc>Both teams at full strength.</desc></programme>`);
  }
  lines.push('</tv>');
  return `${lines.join('\n')}\n`;
}

describe('the panels over the live picture', () => {
  let provider;
  let desktop;
  let browser;
  let page;
  const pageErrors = [];
  const streamIds = new Map();

  before(
    async () => {
      provider = await startFakeProvider({});
      const video = { headers: { 'Content-Type': 'video/mp2t' }, body: textVideo(8) };
      await provider.setScript({
        xtream: {
          lena: {
            password: 'live',
            login: {
              json: {
                user_info: { auth: 1, status: 'Active', username: 'lena', active_cons: '1', max_connections: '2', exp_date: EXPIRY },
                server_info: { url: '127.0.0.1', timestamp_now: Math.floor(Date.now() / 1000) },
              },
            },
            actions: {
              get_live_categories: { json: [{ category_id: '1', category_name: 'Sport', parent_id: 0 }] },
              get_live_streams: {
                json: CHANNELS.map((c, i) => ({ num: i + 1, name: c.name, stream_type: 'live', stream_id: c.id, category_id: '1', epg_channel_id: `c${c.id}.test` })),
              },
            },
            xmltv: guide(Date.now()),
          },
        },
        paths: Object.fromEntries(CHANNELS.map((c) => [`/live/lena/live/${c.id}.ts`, video])),
      });
      desktop = await startDesktop({
        prepareHome: settingsFile({ allowLanSources: true, categoriesHidden: false, channelSortOrder: 'alphabetical', channelInfoOverlayEnabled: true }),
      });
      browser = await launchBrowser();
      const script = await pageBundle(
        "export * as sources from './src/sources/syncEngine.ts';\nexport { db } from './src/data/database.ts';\n" +
          "export { createFailoverGroup, addFailoverMembers } from './src/failover/groups.ts';\n",
        'zelmoPanels',
      );
      page = await openPageWithScript(browser, desktop, script, { viewport: { width: 1600, height: 1000 }, pageErrors });
      await openLibrary(page, 'zelmoPanels');
      await mkdir(shots, { recursive: true });
      const source = { id: 'lv', name: 'Lena TV', type: 'xtream', url: provider.url, username: 'lena', password: 'live', enabled: true, max_connections: 2 };
      assert.deepEqual(await saveAndSyncSource(page, 'zelmoPanels', source), { success: true });
      for (const row of await page.evaluate(() => window.zelmoPanels.db.query('SELECT stream_id, name FROM channels'))) streamIds.set(row.name, row.stream_id);
      assert.equal(streamIds.size, CHANNELS.length);
      // The groups as the failover manager makes them: three equivalent streams, and one whose partner is gone.
      await page.evaluate(async ([three, solo]) => {
        const { createFailoverGroup, addFailoverMembers } = window.zelmoPanels;
        await addFailoverMembers(await createFailoverGroup('Sport One'), three);
        await addFailoverMembers(await createFailoverGroup('Solo'), [solo, 'lv_gone']);
      }, [['Sport One', 'Sport One HD', 'Sport One Backup'].map((n) => streamIds.get(n)), streamIds.get('Solo News')]);
    },
    { timeout: STEP_TIMEOUT_MS },
  );

  after(() => stopAll(() => browser?.close(), () => desktop?.stop(), () => provider?.stop()));

  const trigger = () => page.locator('.player-widget-strip .failover-streams-trigger');
  const list = () => page.locator('.failover-streams-list');
  const panel = () => page.getByRole('dialog', { name: 'Connection Info' });

  /** Plays the channel from the Live TV page, then closes the page so that the picture fills the window. */
  async function playFromLiveTv(name) {
    await page.locator('.nav-button[data-view="guide"]').click();
    const sidebar = page.locator('.category-sidebar');
    const sourceRow = sidebar.locator('.sidebar-source', { hasText: 'Lena TV' });
    await sourceRow.waitFor();
    if ((await sourceRow.getAttribute('aria-expanded')) !== 'true') await sourceRow.click();
    await sidebar.locator('.sidebar-category', { hasText: /^Sport\d+$/ }).click();
    await page.locator('.guide-grid .guide-channel-cell', { hasText: name }).first().click();
    await page.locator('.player-chrome-title', { hasText: name }).waitFor({ timeout: 30_000 });
    await page.locator('.nav-button[data-view="guide"]').click();
    await page.locator('.app.active-view-none').waitFor();
  }

  test('a group of one usable stream draws no dropdown; the overlay names the channel and its programme', { timeout: STEP_TIMEOUT_MS }, async () => {
    await playFromLiveTv('Solo News');
    const overlay = page.getByRole('complementary', { name: 'Channel information' });
    await overlay.locator('.channel-info-title', { hasText: 'Cup Final Live' }).waitFor();
    assert.match(await overlay.textContent(), /Solo News.*Cup Final Live.*m left.*Both teams at full strength\./);
    assert.equal(await trigger().count(), 0);
    await page.screenshot({ path: join(shots, 'channel-info-overlay.png') });
  });

  test('three streams: the trigger shows 3, the list "3 streams"; moving the third to the top stores 0, 1, 2', { timeout: STEP_TIMEOUT_MS }, async () => {
    await playFromLiveTv('Sport One');
    await trigger().waitFor();
    assert.equal(await trigger().locator('.failover-streams-count').textContent(), '3');
    assert.equal(await trigger().getAttribute('title'), 'Failover Group: Sport One (3 available)');
    await trigger().click();
    await list().waitFor();
    assert.equal(await list().locator('.failover-streams-total').textContent(), '3 streams');
    assert.deepEqual(await list().locator('.fco-name').allTextContents(), ['Sport One', 'Sport One HD', 'Sport One Backup']);
    assert.equal(await list().locator('.fco-select[aria-current="true"] .fco-name').textContent(), 'Sport One');
    await page.screenshot({ path: join(shots, 'failover-streams.png') });

    // By keyboard: Alt+Up twice on the third row.
    const third = list().locator('.fco-item[data-stream-id="' + streamIds.get('Sport One Backup') + '"]');
    await third.focus();
    await page.keyboard.press('Alt+ArrowUp');
    await page.waitForFunction(() => document.querySelectorAll('.failover-streams-list .fco-item')[1]?.textContent?.includes('Backup'));
    await list().locator('.fco-item').nth(1).focus();
    await page.keyboard.press('Alt+ArrowUp');
    await page.waitForFunction(() => document.querySelector('.failover-streams-list .fco-name')?.textContent === 'Sport One Backup');
    const stored = async () =>
      page.evaluate(() => window.zelmoPanels.db.query(
        "SELECT m.stream_id, m.priority FROM failover_group_members m JOIN failover_groups g ON g.group_id = m.group_id WHERE g.name = 'Sport One' ORDER BY m.priority",
      ));
    for (let i = 0; i < 100; i++) {
      const rows = await stored();
      if (rows[0]?.stream_id === streamIds.get('Sport One Backup')) break;
      await new Promise((r) => setTimeout(r, 100));
    }
    assert.deepEqual(await stored(), [
      { stream_id: streamIds.get('Sport One Backup'), priority: 0 },
      { stream_id: streamIds.get('Sport One'), priority: 1 },
      { stream_id: streamIds.get('Sport One HD'), priority: 2 },
    ]);
    assert.equal(await list().locator('.fco-pill').first().textContent(), 'Primary');

    // Choosing another stream plays that very one, not the new primary, and closes the list.
    await list().locator('.fco-select', { hasText: 'Sport One HD' }).click();
    await page.locator('.player-chrome-title', { hasText: 'Sport One HD' }).waitFor({ timeout: 30_000 });
    assert.equal(await list().count(), 0);
    // Escape closes an open list.
    await trigger().click();
    await list().waitFor();
    await page.keyboard.press('Escape');
    await list().waitFor({ state: 'detached' });
  });

  test('"O" shows the account: connections, expiry, account; without the provider the bar\'s button shows the stored values "(cached)"', { timeout: STEP_TIMEOUT_MS }, async () => {
    await page.keyboard.press('o');
    await panel().waitFor();
    await panel().locator('.connection-info-count').waitFor();
    // The pointer on the panel holds its countdown while the test reads it.
    await panel().hover();
    assert.equal(await panel().locator('.connection-info-provider').textContent(), 'Lena TV');
    assert.equal((await panel().locator('.connection-info-count').textContent()).replace(/\s+/g, ' '), '1 / 2');
    assert.equal(await panel().getByRole('meter').getAttribute('title'), '50% used');
    assert.equal(await panel().locator('[data-row="expiry"] dd').textContent(), 'March 5, 2027');
    assert.equal(await panel().locator('[data-row="account"] dd').textContent(), 'lena');
    assert.equal(await panel().locator('[data-row="status"] dd').textContent(), 'Active');
    assert.equal(await panel().locator('[data-row="server"] dd').textContent(), new URL(provider.url).host);
    assert.match(await panel().locator('.connection-info-footer').textContent(), /^Auto-dismisses in \ds · Press Esc or O to close$/);
    await page.screenshot({ path: join(shots, 'connection-info.png') });
    // Once the pointer leaves, it closes by itself.
    await page.mouse.move(20, 980);
    await panel().waitFor({ state: 'detached', timeout: 15_000 });

    await provider.stop();
    // The bar's button opens it as the key does.
    await page.mouse.move(800, 960);
    await page.getByRole('button', { name: 'Toggle connection info (O)' }).click();
    await panel().hover();
    await panel().locator('[data-row="status"] dd', { hasText: '(cached)' }).waitFor({ timeout: 30_000 });
    assert.equal(await panel().locator('[data-row="status"] dd').textContent(), 'Active (cached)');
    assert.equal(await panel().locator('[data-row="expiry"] dd').textContent(), 'March 5, 2027');
    assert.equal((await panel().locator('.connection-info-count').textContent()).replace(/\s+/g, ' '), '1 / 2');
    await page.screenshot({ path: join(shots, 'connection-info-cached.png') });
    await page.keyboard.press('Escape');
    await panel().waitFor({ state: 'detached' });
    assert.deepEqual(pageErrors, []);
  });
});
