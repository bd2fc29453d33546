// The game centre through the real program: the sports hub's live list
// drawn from a fake of the sports service on this machine, a card opened
// with Enter, each layout (a team game, rugby, a fight card, a race, golf
// and tennis) with its tabs or sections, and a player's card whose news
// hands only its web link to open_external_url. The page's commands are
// traced by the desktop, and the page's own opener is replaced by a
// recorder, so no link ever reaches a browser.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { after, test } from 'node:test';
import { startFakeSports } from './fakeSports.mjs';
import { launchBrowser, pageBundle, settingsFile, startDesktop, stopAll, waitForShell } from './harness.mjs';

const STEP_TIMEOUT_MS = 180_000;
const SHOTS = process.env.ZELMO_SCREENSHOTS ?? '/tmp/zelmo-e2e-shots';
const LEAGUES = ['nba', 'ufc', 'f1', 'pga', 'atp', 'rugby-180659'];
const cleanups = [];
after(() => stopAll(...cleanups.reverse()));

async function openHub() {
  const fake = await startFakeSports();
  cleanups.push(() => fake.stop());
  const desktop = await startDesktop({
    env: { ZELMO_TEST_ENDPOINTS: await fake.endpointsFile(), ZELMO_TRACE_BRIDGE: '1' },
    prepareHome: settingsFile({ allowLanSources: true }),
  });
  cleanups.push(() => desktop.stop());
  const browser = await launchBrowser();
  cleanups.push(() => browser.close());
  const context = await browser.newContext({ bypassCSP: true, viewport: { width: 1600, height: 1000 } });
  // Only this machine is reached: the fixtures' logos on other hosts are refused before any lookup.
  await context.route((url) => url.protocol.startsWith('http') && url.hostname !== '127.0.0.1', (route) => route.abort());
  const page = await context.newPage();
  const pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(error.message));
  await page.goto(desktop.url, { waitUntil: 'load' });
  await waitForShell(page, pageErrors);

  // The leagues of the fixture boards are followed, then the page starts again to read them.
  const prefs = await pageBundle(
    "export { writePref } from './src/sports/preferences/prefsRows.ts';\nexport { ENABLED_LEAGUES_KEY } from './src/sports/preferences/sportsPrefsStore.ts';\n",
    'sportsPrefs',
  );
  await page.addScriptTag({ content: prefs });
  await page.evaluate((leagues) => window.sportsPrefs.writePref(window.sportsPrefs.ENABLED_LEAGUES_KEY, leagues), LEAGUES);
  await page.reload({ waitUntil: 'load' });
  await waitForShell(page, pageErrors);

  // The page's link opener is recorded instead of reaching the desktop.
  await page.evaluate(() => {
    const internals = window.__SHELL_INTERNALS__;
    const invoke = internals.invoke.bind(internals);
    window.openedLinks = [];
    internals.invoke = (command, args) => {
      if (command !== 'open_external_url') return invoke(command, args);
      window.openedLinks.push(args);
      return Promise.resolve(null);
    };
  });
  await page.locator('[data-view="sports"]').click();
  await page.locator('.gc-card[data-event-id="9004"]').first().waitFor({ timeout: 30_000 });
  return { page, desktop, pageErrors };
}

async function shot(page, name) {
  await mkdir(SHOTS, { recursive: true });
  await page.screenshot({ path: `${SHOTS}/sports_game_detail_${name}.png` });
}

/** Focuses the event's card, presses Enter and answers the game centre that opens. */
async function openWithEnter(page, eventId) {
  const card = page.locator(`.gc-card[data-event-id="${eventId}"]`).first();
  await card.scrollIntoViewIfNeeded();
  await card.focus();
  await page.keyboard.press('Enter');
  const dialog = page.locator('.gd-dialog[role="dialog"]');
  await dialog.waitFor();
  return dialog;
}

async function closeDialog(page) {
  await page.keyboard.press('Escape');
  await page.locator('.gd-dialog[role="dialog"]').waitFor({ state: 'detached' });
}

const tabNames = (dialog) => dialog.getByRole('tab').allTextContents();

test('Enter opens the game centre of each kind of event with its tabs or sections; news leaves only over the web', { timeout: STEP_TIMEOUT_MS }, async () => {
  const { page, desktop, pageErrors } = await openHub();

  // A team game: the scoreboard over four tabs, the players falling back to the home side.
  let dialog = await openWithEnter(page, '9004');
  assert.equal(await dialog.getAttribute('data-tab'), 'team');
  assert.equal(await dialog.locator('.dialog-title').textContent(), 'Ridge Foxes at Valley Hawks');
  assert.deepEqual(await tabNames(dialog), ['Team Stats', 'Players', 'Scoring Plays', 'Game Info']);
  await dialog.getByRole('cell', { name: '48.1' }).waitFor();
  await shot(page, 'team_stats');
  await dialog.getByRole('tab', { name: 'Players' }).click();
  assert.equal(await dialog.getByRole('radio', { checked: true }).textContent(), 'Valley Hawks');
  assert.equal(await dialog.getByRole('radio', { name: 'Ridge Foxes' }).isDisabled(), true);
  await shot(page, 'team_players');
  await dialog.getByRole('tab', { name: 'Game Info' }).click();
  await dialog.getByText('Valley Dome, Riverton').waitFor();
  await dialog.getByRole('region', { name: 'Watch on' }).getByRole('button', { name: 'List streams here' }).waitFor();
  await shot(page, 'team_info');
  await dialog.getByRole('tab', { name: 'Players' }).click();

  // The leading player's card: its news opens only when the link is a web address.
  await dialog.getByRole('button', { name: /Cam Ford/ }).click();
  const card = page.getByRole('dialog', { name: 'Cam Ford' });
  await card.getByRole('heading', { name: 'Related News' }).waitFor();
  assert.deepEqual(await card.getByRole('tab').allTextContents(), ['Overview', 'Season Stats', 'Game Log (2)']);
  const news = card.locator('.gd-news li');
  assert.deepEqual(await news.allTextContents(), ['Ford scores 40', "Ford's night in pictures", 'Ford on the mend']);
  await card.getByText("Ford's night in pictures").click();
  await card.getByText('Ford on the mend').click();
  await shot(page, 'athlete');
  assert.deepEqual(await page.evaluate(() => window.openedLinks), []);
  await card.getByRole('button', { name: 'Ford scores 40' }).click();
  assert.deepEqual(await page.evaluate(() => window.openedLinks), [{ url: 'https://news.test/n1' }]);
  assert.doesNotMatch(desktop.stderr(), /\[Bridge\] main: open_external_url/);
  await page.keyboard.press('Escape');
  await card.waitFor({ state: 'detached' });
  await closeDialog(page);

  // Rugby: the scoreboard over the timeline, the line-ups and the facts.
  dialog = await openWithEnter(page, '6001');
  assert.equal(await dialog.getAttribute('data-tab'), 'rugby');
  assert.deepEqual(await tabNames(dialog), ['Timeline', 'Lineups', 'Info']);
  await dialog.getByText('Try — A. Kerr').waitFor();
  await shot(page, 'rugby');
  await dialog.getByRole('tab', { name: 'Lineups' }).click();
  await dialog.getByText('(C) [FH] Ari Kerr').waitFor();
  await closeDialog(page);

  // The individual sports: no tabs, their sections instead.
  for (const [eventId, variant, heading, name] of [
    ['7001', 'fight', 'Fight Card', 'fight'],
    ['5001', 'race', 'Race Results', 'race'],
    ['3001', 'golf', null, 'golf'],
    ['4001', 'tennis', "Men's Singles", 'tennis'],
  ]) {
    dialog = await openWithEnter(page, eventId);
    assert.equal(await dialog.getAttribute('data-tab'), variant);
    assert.equal(await dialog.getByRole('tab').count(), 0);
    if (heading !== null) await dialog.getByRole('heading', { name: heading }).waitFor();
    else assert.deepEqual(await dialog.locator('.gd-leaderboard thead th').allTextContents(), ['POS', 'Player', 'R1', 'R2', 'R3', 'Total']);
    await shot(page, name);
    await closeDialog(page);
  }
  assert.deepEqual(pageErrors, []);
});
